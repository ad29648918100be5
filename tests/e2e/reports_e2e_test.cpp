// End-to-end checks of the Markdown and SARIF reports and of the --report
// files, run on the shop project of the scan tests: the documents byte for
// byte with their exit statuses, and what every refused or failed report file
// leaves behind.
//
// The golden files live in tests/e2e/golden/reports/; the report files are
// also compared with the scan's own golden outputs in tests/e2e/golden/scan/.
// To regenerate them after an intended change of output, run
//   DOVO_UPDATE_GOLDEN=1 dovo_tests --gtest_filter='*Report*E2e*'
// then the same filter again without the variable, and read the diff before
// committing. The fixture root is written as "{root}".

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2e/golden.h"
#include "e2e/harness.h"
#include "e2e/shop_fixture.h"

namespace dovo::e2e {
namespace {

namespace fs = std::filesystem;

enum class Tree { Shop, ShopWithFailures, Clean };

std::vector<FixtureFile> tree_files(Tree tree) {
    switch (tree) {
        case Tree::Shop:
            return shop_files();
        case Tree::ShopWithFailures:
            return with_files(shop_files(), {broken_file, latin1_file});
        case Tree::Clean:
            return clean_files();
    }
    return {};
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

ProcessOutput run_in(const FixtureTree& tree, std::vector<std::string> args) {
    RunOptions options;
    options.args = std::move(args);
    options.working_directory = tree.root();
    return run_dovo(options);
}

// The stored form of an output: the fixture root replaced by "{root}".
std::string golden_form(std::string text, const fs::path& root) {
    const std::string root_text = root.string();
    for (size_t at = text.find(root_text); at != std::string::npos; at = text.find(root_text, at)) {
        text.replace(at, root_text.size(), "{root}");
    }
    return text;
}

// The golden file at `relative` with the fixture root put back.
std::string golden_text(const std::string& relative, const fs::path& root) {
    return with_root(read_text(golden_path(relative)), root);
}

// Rewrites the golden file from `actual` when updating, then compares;
// "{elapsed}" in the file matches an elapsed time.
void expect_golden_text(const std::string& actual, const std::string& relative,
                        const fs::path& root) {
    const fs::path path = golden_path(relative);
    if (updating_golden()) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << golden_form(actual, root);
    }
    ASSERT_TRUE(fs::exists(path)) << path << " is missing";
    expect_text(actual, golden_text(relative, root), relative.c_str());
}

// A report file holds the document as rendered; standard output gets a line
// feed after a JSON or SARIF document, so the file is the golden output
// without its last line feed.
std::string without_final_line_feed(std::string text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Markdown and SARIF as the primary output.

struct GoldenCase {
    std::string name;
    Tree tree;
    std::vector<std::string> args;
    std::string golden;  // under tests/e2e/golden/reports/; empty: nothing on standard output
    int status;
    std::string stderr_text = "";  // "{root}" stands for the fixture root
};

void PrintTo(const GoldenCase& test_case, std::ostream* out) {
    *out << test_case.name;
}

class ReportGoldenE2e : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(ReportGoldenE2e, MatchesGoldenFile) {
    const GoldenCase& test_case = GetParam();
    const FixtureTree tree(tree_files(test_case.tree));
    const ProcessOutput output = run_in(tree, test_case.args);
    ASSERT_FALSE(output.timed_out);

    if (test_case.golden.empty()) {
        EXPECT_EQ(output.stdout_text, "");
    } else {
        expect_golden_text(output.stdout_text, "reports/" + test_case.golden, tree.root());
    }
    EXPECT_EQ(output.stderr_text, with_root(test_case.stderr_text, tree.root()));
    EXPECT_EQ(output.exit_status, test_case.status);
}

const std::vector<std::string> markdown = {"--format", "markdown"};
const std::vector<std::string> sarif = {"--format", "sarif"};
const std::vector<std::string> show_source = {"--show-source"};
const std::vector<std::string> keep_going = {"--keep-going"};
const std::vector<std::string> no_fail = {"--no-fail-on-findings"};

const GoldenCase golden_cases[] = {
    {"markdown", Tree::Shop, markdown, "report.md", 1},
    {"markdown_no_fail_on_findings", Tree::Shop, markdown + no_fail, "report.md", 0},
    {"markdown_source", Tree::Shop, markdown + show_source, "report_source.md", 1},
    {"markdown_clean", Tree::Clean, markdown, "clean.md", 0},
    // An incomplete report names its failed files itself, so nothing goes
    // to standard error; the run exits 2 whatever findings would say.
    {"markdown_incomplete", Tree::ShopWithFailures, markdown + keep_going, "report_incomplete.md",
     2},
    {"markdown_incomplete_no_fail_on_findings", Tree::ShopWithFailures,
     markdown + keep_going + no_fail, "report_incomplete.md", 2},
    {"sarif", Tree::Shop, sarif, "report.sarif", 1},
    {"sarif_no_fail_on_findings", Tree::Shop, sarif + no_fail, "report.sarif", 0},
    {"sarif_source", Tree::Shop, sarif + show_source, "report_source.sarif", 1},
    {"sarif_clean", Tree::Clean, sarif, "clean.sarif", 0},
    // SARIF has no place for failed files: an incomplete report is refused.
    {"sarif_incomplete", Tree::ShopWithFailures, sarif + keep_going, "", 2,
     "error: failed to render SARIF report: cannot render SARIF for an incomplete report\n"},
    {"sarif_incomplete_source", Tree::ShopWithFailures, sarif + keep_going + show_source, "", 2,
     "error: failed to render SARIF report: cannot render SARIF for an incomplete report\n"},
};

INSTANTIATE_TEST_SUITE_P(E2e, ReportGoldenE2e, ::testing::ValuesIn(golden_cases), CaseName());

// What a run left in the fixture: each entry by relative path, with a file's
// bytes, a link's target, or "dir".
using Snapshot = std::map<std::string, std::string>;

Snapshot snapshot(const fs::path& root) {
    Snapshot entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = entry.path().lexically_relative(root).generic_string();
        if (entry.is_symlink()) {
            entries[name] = "link to " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            entries[name] = "dir";
        } else {
            entries[name] = "file: " + read_text(entry.path());
        }
    }
    return entries;
}

// The entries added, removed or changed between two snapshots, one line each.
std::vector<std::string> changes(const Snapshot& before, const Snapshot& after) {
    std::vector<std::string> lines;
    for (const auto& [name, content] : before) {
        const auto found = after.find(name);
        if (found == after.end()) {
            lines.push_back("removed " + name);
        } else if (found->second != content) {
            lines.push_back("changed " + name);
        }
    }
    for (const auto& [name, content] : after) {
        if (!before.contains(name)) lines.push_back("added " + name);
    }
    return lines;
}

// --report values refused before the scan or failing when written: each
// ends the run with status 2, prints nothing on standard output, and leaves
// every file as it was, without a temporary file beside the destination.

struct TargetFailureCase {
    std::string name;
    std::vector<std::string> args;
    std::string stderr_text;
    std::vector<FixtureFile> files = {};  // written over the shop before the run
    std::vector<std::pair<std::string, std::string>> links = {};  // link, target
    bool baseline = false;  // base.json written by a first run with --write-baseline
    std::string stdout_text = "";
};

void PrintTo(const TargetFailureCase& test_case, std::ostream* out) {
    *out << test_case.name;
}

class ReportTargetFailureE2e : public ::testing::TestWithParam<TargetFailureCase> {};

TEST_P(ReportTargetFailureE2e, LeavesEveryFileAsItWas) {
    const TargetFailureCase& test_case = GetParam();
    const FixtureTree tree(with_files(shop_files(), test_case.files));
    for (const auto& [link, target] : test_case.links)
        fs::create_symlink(target, tree.root() / link);
    if (test_case.baseline) {
        const ProcessOutput written = run_in(tree, {"--write-baseline", "base.json"});
        ASSERT_EQ(written.exit_status, 0) << written.stderr_text;
        ASSERT_TRUE(fs::exists(tree.root() / "base.json"));
    }
    const Snapshot before = snapshot(tree.root());

    std::vector<std::string> args;
    for (const std::string& arg : test_case.args)
        args.push_back(with_root(arg, tree.root()));
    const ProcessOutput output = run_in(tree, args);
    ASSERT_FALSE(output.timed_out);
    EXPECT_EQ(output.stdout_text, test_case.stdout_text);
    EXPECT_EQ(output.stderr_text, with_root(test_case.stderr_text, tree.root()));
    EXPECT_EQ(output.exit_status, 2);
    EXPECT_EQ(changes(before, snapshot(tree.root())), std::vector<std::string>{});
}

const FixtureFile old_report = {"out.json", "old report\n"};

// The shop's configuration with a baseline in effect.
const FixtureFile configured_baseline = {"pyproject.toml",
                                         "[tool.dovo]\n"
                                         "min-lines = 4\n"
                                         "exclude = [\"tests/\"]\n"
                                         "baseline = \"base.json\"\n"};

const TargetFailureCase target_failure_cases[] = {
    // The value itself.
    {.name = "no_equals_sign",
     .args = {"--report", "json"},
     .stderr_text = "error: invalid --report \"json\"; expected FORMAT=PATH\n"},
    {.name = "unknown_format",
     .args = {"--report", "xml=out.xml"},
     .stderr_text =
         "error: invalid --report format \"xml\"; expected text, json, markdown, or sarif\n"},
    {.name = "upper_case_format",
     .args = {"--report", "JSON=out.json"},
     .stderr_text =
         "error: invalid --report format \"JSON\"; expected text, json, markdown, or sarif\n",
     .files = {old_report}},
    {.name = "empty_destination",
     .args = {"--report", "json="},
     .stderr_text = "error: --report destination path must not be empty\n"},
    // The same file under two names: existing, and new in an existing folder.
    {.name = "same_file_through_dot",
     .args = {"--report", "json=out.json", "--report", "text=./out.json"},
     .stderr_text = "error: duplicate --report destination: ./out.json\n",
     .files = {old_report}},
    {.name = "same_new_file_through_dot_dot",
     .args = {"--report", "json=new.json", "--report", "markdown=shop/../new.json"},
     .stderr_text = "error: duplicate --report destination: shop/../new.json\n"},
    // A file the scan reads. tests/ is excluded, so the link is no source
    // itself; a ".." after a missing folder is resolved by name.
    {.name = "source_through_link",
     .args = {"--report", "json=tests/alias.py"},
     .stderr_text = "error: --report destination overlaps a source file: tests/alias.py\n",
     .links = {{"tests/alias.py", "../shop/orders.py"}}},
    {.name = "source_through_dot_dot",
     .args = {"--report", "text=tests/../shop/orders.py"},
     .stderr_text =
         "error: --report destination overlaps a source file: tests/../shop/orders.py\n"},
    {.name = "source_through_missing_folder_and_dot_dot",
     .args = {"--report", "text=nowhere/../shop/orders.py"},
     .stderr_text =
         "error: --report destination overlaps a source file: nowhere/../shop/orders.py\n"},
    {.name = "source_named_absolute",
     .args = {"--report", "sarif={root}/shop/models.py"},
     .stderr_text = "error: --report destination overlaps a source file: {root}/shop/models.py\n"},
    // The baseline the scan reads, from the option and from the configuration.
    {.name = "baseline_from_option",
     .args = {"--baseline", "base.json", "--report", "json=./base.json"},
     .stderr_text = "error: --report destination overlaps the active baseline: ./base.json\n",
     .baseline = true},
    {.name = "baseline_from_configuration",
     .args = {"--report", "sarif=shop/../base.json"},
     .stderr_text = "error: --report destination overlaps the active baseline: shop/../base.json\n",
     .files = {configured_baseline},
     .baseline = true},
    // Writing fails after the primary output was rendered; nothing of it is
    // printed.
    {.name = "missing_folder",
     .args = {"--report", "json=missing/out.json"},
     .stderr_text = "error: failed to open report destination missing/out.json: No such file or "
                    "directory\n"},
    {.name = "folder_as_destination",
     .args = {"--report", "markdown=shop"},
     .stderr_text = "error: failed to replace report destination shop: Is a directory\n"},
    {.name = "folder_with_slash_as_destination",
     .args = {"--report", "markdown=shop/"},
     .stderr_text = "error: failed to open report destination shop/: Is a directory\n"},
    // With JSON output the error is the JSON error document, with the
    // destination as a project path.
    {.name = "missing_folder_json",
     .args = {"--json", "--report", "text=missing/out.txt"},
     .stderr_text = "",
     .stdout_text = error_document("output",
                                   "failed to open report destination missing/out.txt: No such "
                                   "file or directory",
                                   "missing/out.txt")},
};

INSTANTIATE_TEST_SUITE_P(E2e, ReportTargetFailureE2e, ::testing::ValuesIn(target_failure_cases),
                         CaseName());

// Report files that are written.

class ReportFilesE2e : public ::testing::Test {
  protected:
    // Runs dovo in the fixture and keeps what the run changed there.
    ProcessOutput run(std::vector<std::string> args) {
        const Snapshot before = snapshot(tree_->root());
        ProcessOutput output = run_in(*tree_, std::move(args));
        EXPECT_FALSE(output.timed_out);
        changes_ = changes(before, snapshot(tree_->root()));
        return output;
    }

    void use(Tree tree) { tree_.emplace(tree_files(tree)); }
    std::string file(const std::string& name) const { return read_text(tree_->root() / name); }
    const fs::path& root() const { return tree_->root(); }

    std::optional<FixtureTree> tree_{std::in_place, shop_files()};
    // The entries the last run added or changed: no temporary file among them.
    std::vector<std::string> changes_;
};

TEST_F(ReportFilesE2e, AllFourFormatsBesideAnUnchangedPrimaryOutput) {
    const ProcessOutput output =
        run({"--color", "never", "--report", "text=r.txt", "--report", "json=r.json", "--report",
             "markdown=r.md", "--report", "sarif=r.sarif"});
    expect_text(output.stdout_text, golden_text("scan/text.txt", root()), "stdout");
    EXPECT_EQ(output.stderr_text, "");
    EXPECT_EQ(output.exit_status, 1);
    EXPECT_EQ(changes_, (std::vector<std::string>{"added r.json", "added r.md", "added r.sarif",
                                                  "added r.txt"}));

    expect_golden_text(file("r.txt"), "reports/report.txt", root());
    EXPECT_EQ(file("r.json"), without_final_line_feed(golden_text("scan/report.json", root())));
    EXPECT_EQ(file("r.md"), golden_text("reports/report.md", root()));
    EXPECT_EQ(file("r.sarif"),
              without_final_line_feed(golden_text("reports/report.sarif", root())));
}

// A text file is the plain report and a JSON file the whole report, whatever
// colour and summary-only make of the primary output.
TEST_F(ReportFilesE2e, FilesIgnoreColourAndSummaryOnly) {
    const ProcessOutput output = run({"--color", "always", "--summary-only", "--report",
                                      "text=r.txt", "--report", "json=r.json"});
    expect_text(output.stdout_text, golden_text("scan/summary_colour.txt", root()), "stdout");
    EXPECT_EQ(output.exit_status, 1);
    EXPECT_EQ(file("r.txt"), golden_text("reports/report.txt", root()));
    EXPECT_EQ(file("r.json"), without_final_line_feed(golden_text("scan/report.json", root())));
}

TEST_F(ReportFilesE2e, JsonFileIsTheWholeReportBesideSummaryJson) {
    const ProcessOutput output = run({"--json", "--summary-only", "--report", "json=r.json"});
    EXPECT_EQ(output.stdout_text, golden_text("scan/summary.json", root()));
    EXPECT_EQ(output.exit_status, 1);
    EXPECT_EQ(file("r.json"), without_final_line_feed(golden_text("scan/report.json", root())));
}

// Only the first "=" separates the format from the path.
TEST_F(ReportFilesE2e, PathMayHoldAnEqualsSign) {
    const ProcessOutput output = run({"--report", "json=a=b.json"});
    EXPECT_EQ(output.exit_status, 1);
    EXPECT_EQ(changes_, std::vector<std::string>{"added a=b.json"});
    EXPECT_EQ(file("a=b.json"), without_final_line_feed(golden_text("scan/report.json", root())));
}

// An existing destination is replaced whole.
TEST_F(ReportFilesE2e, ReplacesAnOldFile) {
    tree_->write({"out.md", std::string(100'000, 'x')});
    const ProcessOutput output = run({"--report", "markdown=out.md"});
    EXPECT_EQ(output.exit_status, 1);
    EXPECT_EQ(changes_, std::vector<std::string>{"changed out.md"});
    EXPECT_EQ(file("out.md"), golden_text("reports/report.md", root()));
}

// Files are written in order: a failing one ends the run, and those before
// it stay written.
TEST_F(ReportFilesE2e, EarlierFilesStayWhenALaterOneFails) {
    const ProcessOutput output =
        run({"--report", "json=out.json", "--report", "text=missing/out.txt"});
    EXPECT_EQ(output.stdout_text, "");
    EXPECT_EQ(output.stderr_text,
              "error: failed to open report destination missing/out.txt: No such file or "
              "directory\n");
    EXPECT_EQ(output.exit_status, 2);
    EXPECT_EQ(changes_, std::vector<std::string>{"added out.json"});
}

// An incomplete scan has no SARIF file: that target is skipped, the others
// are written, and the run exits 2 for the incomplete scan.
TEST_F(ReportFilesE2e, IncompleteScanSkipsOnlyTheSarifFile) {
    use(Tree::ShopWithFailures);
    const ProcessOutput output = run({"--color", "never", "--keep-going", "--report",
                                      "sarif=out.sarif", "--report", "json=out.json"});
    expect_text(output.stdout_text, golden_text("scan/text_incomplete.txt", root()), "stdout");
    EXPECT_EQ(output.stderr_text,
              with_root("error: failed to prepare Python source: {root}/./shop/broken.py: invalid "
                        "Python syntax: invalid syntax at line 1, column 12\n"
                        "error: failed to read {root}/./shop/latin.py: stream did not contain "
                        "valid UTF-8\n",
                        root()));
    EXPECT_EQ(output.exit_status, 2);
    EXPECT_EQ(changes_, std::vector<std::string>{"added out.json"});
    EXPECT_EQ(file("out.json"),
              without_final_line_feed(golden_text("scan/report_incomplete.json", root())));
}

}  // namespace
}  // namespace dovo::e2e
