/*
 * Drives the suppression audit end to end over fixture trees written to temporary directories.
 * write_tree turns each tree into SourceInputs, and these go to run_suppression_status,
 * audit_suppressions and audit_scan_suppressions; check_suppression_status_options is checked on
 * its own. The tests compare the resulting text, JSON, exit status and errors with literals. Each
 * case builds its own TempTree, so cases share no files. The fixtures place '# dovo: disable' and
 * '# dovo: enable' comments around copies of kBlock, which default settings report as a duplicate,
 * so a region around a copy is active and a region around other code is stale.
 */
#include "audit/suppression_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_tree.h"

namespace dovo {
namespace {

namespace fs = std::filesystem;

// Four lines, each using the one before; a copy of this block in a second file is the duplicate
// that makes a surrounding region active.
const std::string kBlock =
    "alpha = 1\n"
    "beta = alpha + 2\n"
    "gamma = beta * 3\n"
    "delta = gamma - 4\n";

// Relative path and text of each file of a fixture tree.
using Tree = std::vector<std::pair<std::string, std::string>>;

// Writes each (relative path, text) pair under dir in tree order and hands the resulting paths to
// build_source_inputs, with no value for its second argument.
std::vector<SourceInput> write_tree(const TempTree& dir, const Tree& tree) {
    std::vector<fs::path> paths;
    for (const auto& [relative, text] : tree)
        paths.push_back(dir.add(relative, text));
    return build_source_inputs(std::move(paths), std::nullopt);
}

// One active region (around a copy of a block found in b.py) and one stale one.
const Tree kActiveAndStale = {
    {"pkg/a.py", "x = 0\n# dovo: disable\n" + kBlock + "# dovo: enable\n# dovo: disable\ny = 1\n"},
    {"pkg/b.py", kBlock},
};
const Tree kOnlyActive = {
    {"a.py", "# dovo: disable\n" + kBlock + "# dovo: enable\n"},
    {"b.py", kBlock},
};
// No disable comments anywhere, so the audit reports two files but zero regions.
const Tree kNoComments = {{"a.py", kBlock}, {"b.py", "x = 1\n"}};

TEST(SuppressionStatusMode, TextOutputAndExitStatus) {
    struct Case {
        const char* name;
        Tree tree;
        bool fail_on_stale;
        std::string stdout_text;
        uint8_t exit_status;
    };
    const std::string active_and_stale =
        "Suppression status\nFiles: 2\nTotal suppressions: 2\nActive suppressions: 1\n"
        "Stale suppressions: 1\n"
        "active: pkg/a.py:2-7 (enable)\n"
        "stale: pkg/a.py:8-EOF (eof)\n";
    const std::string no_regions =
        "Suppression status\nFiles: 2\nTotal suppressions: 0\nActive suppressions: 0\n"
        "Stale suppressions: 0\n";
    // Stale regions change the exit status only when fail_on_stale is set: the same
    // kActiveAndStale output exits 0 without it and 1 with it.
    const std::vector<Case> cases = {
        {"a stale region passes without --fail-on-stale", kActiveAndStale, false, active_and_stale,
         0},
        {"a stale region fails with --fail-on-stale", kActiveAndStale, true, active_and_stale, 1},
        {"active regions alone pass with --fail-on-stale", kOnlyActive, true,
         "Suppression status\nFiles: 2\nTotal suppressions: 1\nActive suppressions: 1\n"
         "Stale suppressions: 0\nactive: a.py:1-6 (enable)\n",
         0},
        {"no regions pass with --fail-on-stale", kNoComments, true, no_regions, 0},
    };
    for (const Case& c : cases) {
        const TempTree dir("audit");
        const auto inputs = write_tree(dir, c.tree);
        const Settings settings;
        // The request is inputs, settings, project root and a worker count of 2. The options are
        // format, fail_on_stale and a third flag left false, so a text run carries no JSON
        // document.
        auto output = run_suppression_status({inputs, settings, dir.root(), 2},
                                             {OutputFormat::Text, c.fail_on_stale, false});
        ASSERT_TRUE(output) << c.name << ": " << output.error().message();
        EXPECT_EQ(output->stdout_text, c.stdout_text) << c.name;
        EXPECT_EQ(output->exit_status, c.exit_status) << c.name;
        EXPECT_FALSE(output->json_document) << c.name;
    }
}

TEST(SuppressionStatusMode, JsonDocumentForJsonOutputAndReportTargets) {
    const TempTree dir("audit");
    const auto inputs = write_tree(dir, kActiveAndStale);
    Settings settings;
    settings.exclude = {"build/"};
    // IgnoreFiles::Disregard surfaces as "ignore_files": false in the echoed analysis, and the
    // exclude pattern is echoed unchanged.
    const SuppressionAuditRequest request{inputs, settings, dir.root(), 1, IgnoreFiles::Disregard};

    auto json = run_suppression_status(request, {OutputFormat::Json, true, false});
    ASSERT_TRUE(json) << json.error().message();
    ASSERT_TRUE(json->json_document);
    // For JSON output the printed text is the document itself.
    EXPECT_EQ(json->stdout_text, *json->json_document);
    EXPECT_EQ(json->exit_status, 1);
    EXPECT_TRUE(json->stdout_text.starts_with("{\n  \"schema_version\": 1,\n  \"tool_version\": "))
        << json->stdout_text;
    for (const char* fragment :
         {"\"files\": 2,", "\"exclude\": [\n      \"build/\"\n    ],\n    \"ignore_files\": false",
          "\"total\": 2,\n    \"active\": 1,\n    \"stale\": 1",
          "\"path\": \"pkg/a.py\",\n      \"start_line\": 8,\n      \"end_line\": null,"}) {
        EXPECT_NE(json->stdout_text.find(fragment), std::string::npos) << fragment;
    }

    // With the third option flag set, a text run still builds the same JSON document while
    // printing text. Without fail_on_stale, the stale region leaves the exit status at 0.
    auto text = run_suppression_status(request, {OutputFormat::Text, false, true});
    ASSERT_TRUE(text) << text.error().message();
    EXPECT_TRUE(text->stdout_text.starts_with("Suppression status\n"));
    EXPECT_EQ(text->json_document, json->json_document);
    EXPECT_EQ(text->exit_status, 0);
}

// Ten files f0..f9 with a region each; f2 and f5 do not parse when `broken`.
Tree ten_files(bool broken) {
    Tree tree;
    for (int i = 0; i < 10; ++i) {
        // f2 and f5 get an unterminated triple-quoted string, which fails preparation.
        const bool bad = broken && (i == 2 || i == 5);
        // Files whose index is not a multiple of 3 get a distinct assignment after the enable
        // line; f0, f3, f6 and f9 end at the enable line.
        tree.push_back({"f" + std::to_string(i) + ".py",
                        bad ? "x = \"\"\"never closed\n"
                            : "# dovo: disable\n" + kBlock + "# dovo: enable\n" +
                                  (i % 3 == 0 ? "" : "v" + std::to_string(i) + " = 0\n")});
    }
    return tree;
}

TEST(SuppressionAuditPreparation, SameResultForAnyWorkerCount) {
    const TempTree dir("audit");
    const auto inputs = write_tree(dir, ten_files(false));
    const Settings settings;
    auto sequential = audit_suppressions({inputs, settings, dir.root(), 1});
    ASSERT_TRUE(sequential) << sequential.error().message();
    EXPECT_EQ(sequential->files, 10u);
    // All ten regions surround the same block, so each is active: total 10, active 10, stale 0.
    EXPECT_EQ(sequential->summary, (SuppressionSummary{10, 10, 0}));
    // Every worker count must give a result equal, field by field, to the single-worker run.
    for (size_t workers : std::initializer_list<size_t>{2, 3, 8, 16}) {
        auto parallel = audit_suppressions({inputs, settings, dir.root(), workers});
        ASSERT_TRUE(parallel) << workers << ": " << parallel.error().message();
        EXPECT_EQ(*parallel, *sequential) << workers;
    }
}

TEST(SuppressionAuditPreparation, FirstFailureInInputOrderEndsTheAudit) {
    const TempTree dir("audit");
    const auto inputs = write_tree(dir, ten_files(true));
    const Settings settings;
    for (size_t workers : std::initializer_list<size_t>{1, 2, 3, 8}) {
        auto status = audit_suppressions({inputs, settings, dir.root(), workers});
        ASSERT_FALSE(status) << workers;
        EXPECT_EQ(status.error().kind, OperationalErrorKind::Parse) << workers;
        // Although f5 also fails, the error names f2, the earlier of the two in input order, with
        // every worker count tried.
        EXPECT_EQ(status.error().path, "f2.py") << workers;
        EXPECT_TRUE(status.error().message().starts_with("failed to prepare Python source: "))
            << status.error().message();
    }

    const TempTree other("audit");
    // a.py holds a 0xFF byte; reading it fails, giving a Read error rather than a Parse error.
    const auto invalid = write_tree(other, {{"a.py", "x = '\xff'\n"}, {"b.py", kBlock}});
    auto read = audit_suppressions({invalid, settings, other.root(), 2});
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, OperationalErrorKind::Read);
    EXPECT_EQ(read.error().path, "a.py");

    // Zero workers is refused as a Configuration error even though a.py would fail to read, so the
    // worker-count check wins over the read failure.
    auto no_workers = audit_suppressions({invalid, settings, other.root(), 0});
    ASSERT_FALSE(no_workers);
    EXPECT_EQ(no_workers.error(), make_operational_error(OperationalErrorKind::Configuration,
                                                         "worker count must be at least 1"));
}

TEST(SuppressionStatusOptionChecks, FirstRefusedOptionThenTheFormat) {
    using enum GivenOption;
    struct Case {
        GivenOptions given;
        OutputFormat format;
        std::string message;  // empty: accepted
    };
    // Builds a case where one given option with text output is refused, with the message taken
    // from given_option_name.
    const auto refused = [](GivenOption option) {
        return Case{
            {option},
            OutputFormat::Text,
            std::string(given_option_name(option)) + " is not valid with --suppression-status"};
    };
    // The first three cases are accepted: text or JSON with no options, and JSON with
    // SuppressionStatus and FailOnStale given.
    const std::vector<Case> cases = {
        {{}, OutputFormat::Text, ""},
        {{}, OutputFormat::Json, ""},
        {{SuppressionStatus, FailOnStale}, OutputFormat::Json, ""},
        {{}, OutputFormat::Markdown, "--suppression-status supports only text or JSON output"},
        {{}, OutputFormat::Sarif, "--suppression-status supports only text or JSON output"},
        {{Capabilities, Color},
         OutputFormat::Text,
         "--capabilities is not valid with --suppression-status"},
        refused(ShowConfig),
        refused(ListFiles),
        refused(SuppressionSummary),
        refused(StdinPath),
        {{KeepGoing, Focus},
         OutputFormat::Sarif,
         "--keep-going is not valid with --suppression-status"},
        refused(Focus),
        refused(NoFailOnFindings),
        {{Baseline, ShowSource},
         OutputFormat::Text,
         "--baseline is not valid with --suppression-status"},
        refused(BaselineStatus),
        refused(PruneBaseline),
        refused(WriteBaseline),
        refused(ShowSource),
        refused(Color),
    };
    // When several refused options are given, the message names --capabilities over --color and
    // --baseline over --show-source. A refused option is reported ahead of an unsupported format:
    // {KeepGoing, Focus} with SARIF reports --keep-going.
    for (const Case& c : cases) {
        auto error = check_suppression_status_options(c.given, c.format);
        if (c.message.empty()) {
            EXPECT_FALSE(error) << error->message();
            continue;
        }
        ASSERT_TRUE(error) << c.message;
        EXPECT_EQ(*error, make_operational_error(OperationalErrorKind::Configuration, c.message));
    }
}

TEST(SuppressionScanAudit, BoxAfterTheScanTextAndStaleStatus) {
    const TempTree dir("audit");
    const auto inputs = write_tree(dir, kActiveAndStale);
    const Settings settings;
    // The scan over kActiveAndStale counts two regions, one active and one stale.
    auto summary = audit_scan_suppressions({inputs, settings, dir.root(), 2});
    ASSERT_TRUE(summary) << summary.error().message();
    EXPECT_EQ(*summary, (SuppressionSummary{2, 1, 1}));

    const std::string box =
        "Suppressions\n\n"
        "┌────────┬───┐\n"
        "│ Total  │ 2 │\n"
        "│ Active │ 1 │\n"
        "│ Stale  │ 1 │\n"
        "└────────┴───┘\n";
    // append_suppression_summary makes the text end in a newline, then adds one empty line before
    // the box. 'report' gains both newlines, 'report\n' gains one, and an empty report becomes two
    // newlines followed by the box.
    EXPECT_EQ(append_suppression_summary("report\n", *summary), "report\n\n" + box);
    EXPECT_EQ(append_suppression_summary("report", *summary), "report\n\n" + box);
    EXPECT_EQ(append_suppression_summary("", *summary), "\n\n" + box);

    struct Case {
        uint8_t status;
        uint64_t stale;
        bool fail_on_stale;
        uint8_t expected;
    };
    // A nonzero scan status is kept unchanged; a zero status becomes 1 only when at least one
    // region is stale and fail_on_stale is set.
    const std::vector<Case> cases = {
        {0, 1, true, 1}, {0, 1, false, 0}, {0, 0, true, 0},
        {1, 0, true, 1}, {1, 3, true, 1},  {2, 1, true, 2},
    };
    for (const Case& c : cases) {
        // Total equals stale and active is 0, so only the stale count varies between cases.
        const SuppressionSummary counts{c.stale, 0, c.stale};
        EXPECT_EQ(scan_status_with_stale(c.status, counts, c.fail_on_stale), c.expected)
            << int(c.status) << " " << c.stale << " " << c.fail_on_stale;
    }
}

}  // namespace
}  // namespace dovo
