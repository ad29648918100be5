/*
 * Tests the --report pipeline: parsing FORMAT=PATH values, the comparison paths behind overlap
 * checks, the refusal of duplicate, source- and baseline-overlapping targets, the json-only
 * administrative variant, and atomic writes. Each filesystem test builds its own TempTree, and
 * where relative paths matter it switches the working directory into that tree with
 * WorkingDirectory for the test's lifetime. Write tests check both the returned Output error,
 * project path included, and the files left behind. On failure the old content must survive with
 * no temporary file left over, and on success each file must match its rendered text exactly.
 */
#include "run/output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "reports/markdown.h"
#include "reports/sarif.h"
#include "reports/text.h"
#include "support/temp_tree.h"

namespace dovo {
namespace {

namespace fs = std::filesystem;

// Relative destinations are relative to the working directory; the tests
// that use them run inside their tree and go back afterwards.
class WorkingDirectory {
  public:
    // The previous directory is read before the change and restored by the destructor, so an
    // ASSERT that returns early still leaves later tests in the original directory.
    explicit WorkingDirectory(const fs::path& directory) : previous_(fs::current_path()) {
        fs::current_path(directory);
    }
    ~WorkingDirectory() { fs::current_path(previous_); }
    // A copy would restore the directory a second time.
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

  private:
    fs::path previous_;
};

// Matches the write signature and always fails with EIO, which the atomic-write test expects to
// read as "Input/output error".
ssize_t failing_write(int, const void*, size_t) {
    errno = EIO;
    return -1;
}

// The counts agree with each other: 4 duplicate lines out of 16 analyzed gives the 25.0 percent,
// and the single finding spans the two files.
Report sample_report() {
    Report report;
    report.files = 2;
    report.source_lines = 20;
    report.analyzed_lines = 16;
    report.duplicate_groups = 1;
    report.duplicate_lines = 4;
    report.duplication_percent = 25.0;
    Finding finding;
    finding.fingerprint = "dovo-finding-v1:sha256:" + std::string(64, '0');
    finding.lines = 4;
    finding.occurrences = 2;
    finding.files = 2;
    finding.distribution = FindingDistribution::CrossFile;
    finding.locations = {{"a.py", 1, 4, std::nullopt}, {"b.py", 1, 4, std::nullopt}};
    report.findings = {finding};
    return report;
}

// Errors must equal whole Configuration errors, and successes must equal the exact target with the
// path kept as written.
TEST(ReportTargetParse, FormatsDestinationsAndMessages) {
    struct Case {
        std::string value;
        std::string error;  // empty when the value parses
        OutputFormat format = OutputFormat::Text;
        std::string path{};
    };
    // Quotes and a newline in the value are escaped inside the message. Format names are
    // case-sensitive, and an empty name is shown as "".
    const Case cases[] = {
        {"json", "invalid --report \"json\"; expected FORMAT=PATH"},
        {"say \"hi\"\n", "invalid --report \"say \\\"hi\\\"\\n\"; expected FORMAT=PATH"},
        {"xml=out.xml", "invalid --report format \"xml\"; expected text, json, markdown, or sarif"},
        {"JSON=out.json",
         "invalid --report format \"JSON\"; expected text, json, markdown, or sarif"},
        {"=out.json", "invalid --report format \"\"; expected text, json, markdown, or sarif"},
        {"json=", "--report destination path must not be empty"},
        {"json=a=b.json", "", OutputFormat::Json, "a=b.json"},
        {"text=out.txt", "", OutputFormat::Text, "out.txt"},
        {"markdown=../r.md", "", OutputFormat::Markdown, "../r.md"},
        {"sarif=/tmp/r.sarif", "", OutputFormat::Sarif, "/tmp/r.sarif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        auto target = parse_report_target(c.value);
        if (!c.error.empty()) {
            ASSERT_FALSE(target.ok());
            EXPECT_EQ(target.error(),
                      make_operational_error(OperationalErrorKind::Configuration, c.error));
            continue;
        }
        ASSERT_TRUE(target.ok()) << target.error().message();
        EXPECT_EQ(*target, (ReportTarget{c.path, c.format}));
    }
}

// Each case exercises one branch of comparison_path: an existing path, a missing file under an
// existing parent, or a lexical fallback.
TEST(ComparisonPath, CanonicalThenCanonicalParentThenLexical) {
    TempTree tree("output");
    tree.add("dir/file.py");
    // "link" points at "dir", so paths through it must canonicalize to paths under "dir".
    tree.link("link", tree.path("dir"));
    const WorkingDirectory inside(tree.root());
    struct Case {
        std::string path;
        fs::path expected;
    };
    // "./missing/./x/../new.json" cannot use the parent branch because "missing/x" does not exist,
    // so only lexical normalization applies. The last case shows ".." stopping at the root.
    const Case cases[] = {
        {"link/file.py", tree.path("dir/file.py")},
        {"./dir/../link", tree.path("dir")},
        {"link/new.json", tree.path("dir/new.json")},
        {"new.json", tree.path("new.json")},
        {"./missing/./x/../new.json", tree.path("missing/new.json")},
        {"missing//deeper/", tree.path("missing/deeper")},
        {"/../../missing-at-root", "/missing-at-root"},
    };
    for (const Case& c : cases) {
        auto resolved = comparison_path(c.path);
        ASSERT_TRUE(resolved.ok()) << resolved.error().message();
        EXPECT_EQ(*resolved, c.expected) << c.path;
    }
}

// The baseline and the inputs are passed separately, so the same file is refused only when it is
// the active baseline.
TEST(ReportTargetResolution, DuplicatesSourcesAndBaselineAreRefused) {
    TempTree tree("output");
    tree.add("src/a.py", "x = 1\n");
    tree.add("src/b.py", "y = 2\n");
    tree.add("out/");
    tree.add("base.json", "{}");
    tree.link("link.py", tree.path("src/a.py"));
    // The third input is virtual and names no file on disk, yet a destination at its path must
    // still be refused.
    const std::vector<SourceInput> inputs = {
        {tree.path("src/a.py")},
        {tree.path("src/b.py")},
        {VirtualSource{tree.path("typed.py"), "typed.py", "z = 3\n"}},
    };
    // Entered after the tree is filled, so the relative values below resolve inside it.
    const WorkingDirectory inside(tree.root());
    const std::string absolute_b = tree.path("src/b.py").string();

    struct Case {
        const char* name;
        std::vector<std::string> values;
        std::optional<fs::path> baseline;
        std::string error;  // empty when the targets resolve
    };
    // A directory destination passes resolution and fails only when written. With no values, even
    // a baseline path returns an empty list.
    const Case cases[] = {
        {"the same file through ./",
         {"json=out.json", "text=./out.json"},
         {},
         "duplicate --report destination: ./out.json"},
        {"the same missing file through ..",
         {"json=missing/../r.json", "sarif=r.json"},
         {},
         "duplicate --report destination: r.json"},
        {"a source through a symbolic link",
         {"json=link.py"},
         {},
         "--report destination overlaps a source file: link.py"},
        {"a source through ../",
         {"json=out/../src/a.py"},
         {},
         "--report destination overlaps a source file: out/../src/a.py"},
        {"a source by its absolute path",
         {"markdown=" + absolute_b},
         {},
         "--report destination overlaps a source file: " + absolute_b},
        {"the path standard input stands for",
         {"text=./typed.py"},
         {},
         "--report destination overlaps a source file: ./typed.py"},
        {"the baseline",
         {"json=r.json", "json=base.json"},
         tree.path("base.json"),
         "--report destination overlaps the active baseline: base.json"},
        {"a baseline not written yet",
         {"json=out/../next.json"},
         tree.path("./next.json"),
         "--report destination overlaps the active baseline: out/../next.json"},
        {"a bad value after good ones",
         {"json=r.json", "sarif"},
         {},
         "invalid --report \"sarif\"; expected FORMAT=PATH"},
        {"the baseline's file without a baseline", {"json=base.json"}, {}, ""},
        {"a directory is refused only when written", {"json=out"}, {}, ""},
        {"distinct files", {"json=r.json", "sarif=out/r.sarif", "text=a=b.txt"}, {}, ""},
        {"no values", {}, tree.path("base.json"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto targets = resolve_report_targets(c.values, inputs, c.baseline);
        if (!c.error.empty()) {
            ASSERT_FALSE(targets.ok());
            EXPECT_EQ(targets.error(),
                      make_operational_error(OperationalErrorKind::Configuration, c.error));
            continue;
        }
        ASSERT_TRUE(targets.ok()) << targets.error().message();
        ASSERT_EQ(targets->size(), c.values.size());
        // Accepted targets come back in order and exactly as parse_report_target gives them.
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_EQ((*targets)[i], parse_report_target(c.values[i]).value());
    }
}

// Administrative modes accept only json targets and refuse any destination that resolves to one of
// their input paths.
TEST(ReportTargetResolution, AdministrativeModesTakeOnlyJsonAwayFromTheirInputs) {
    TempTree tree("output");
    tree.add("pkg/mod.py");
    const WorkingDirectory inside(tree.root());
    // The directory input means "json=pkg/" is refused, while a new file inside it,
    // "pkg/other.json", is allowed.
    const std::vector<fs::path> inputs = {tree.path("pkg/mod.py"), tree.path("pkg")};
    struct Case {
        std::vector<std::string> values;
        std::string error;
    };
    const Case cases[] = {
        {{"markdown=x.md"}, "--suppression-status supports only json=PATH supplemental reports"},
        {{"json=x.json", "text=y.txt"},
         "--suppression-status supports only json=PATH supplemental reports"},
        {{"json=pkg/./mod.py"}, "--report destination overlaps an input path: pkg/./mod.py"},
        {{"json=pkg/"}, "--report destination overlaps an input path: pkg/"},
        {{"json=x.json", "json=./x.json"}, "duplicate --report destination: ./x.json"},
        {{"xml=x"}, "invalid --report format \"xml\"; expected text, json, markdown, or sarif"},
        {{"json=x.json", "json=pkg/other.json"}, ""},
    };
    for (const Case& c : cases) {
        auto targets =
            resolve_administrative_json_targets(c.values, inputs, "--suppression-status");
        if (!c.error.empty()) {
            ASSERT_FALSE(targets.ok()) << c.error;
            EXPECT_EQ(targets.error(),
                      make_operational_error(OperationalErrorKind::Configuration, c.error));
            continue;
        }
        ASSERT_TRUE(targets.ok()) << targets.error().message();
        EXPECT_EQ(targets->size(), c.values.size());
    }
}

// Each case fails at a different step: open for a missing directory, replace for a directory
// destination, and write through failing_write.
TEST(AtomicOutput, FailuresKeepTheOldContentAndLeaveNoTemporaryFile) {
    struct Case {
        const char* name;
        std::string destination;
        WriteFunction write;
        std::string message;
        std::optional<std::string> path;
    };
    // The expected path is project-relative and lexically resolved, so "./out.json" is reported as
    // "out.json".
    const Case cases[] = {
        {"missing directory", "missing/out.json", nullptr,
         "failed to open report destination missing/out.json: No such file or directory",
         "missing/out.json"},
        {"directory as destination", "dir", nullptr,
         "failed to replace report destination dir: Is a directory", "dir"},
        {"failing write", "./out.json", failing_write,
         "failed to write report destination ./out.json: Input/output error", "out.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh tree per case keeps one case's leftovers from hiding another's.
        TempTree tree("output");
        tree.add("out.json", "old");
        tree.add("dir/inside.txt", "kept");
        const WorkingDirectory inside(tree.root());
        auto written = write_atomic_output(c.destination, "new", tree.root(), c.write);
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(written.error(),
                  make_operational_error(OperationalErrorKind::Output, c.message, c.path));
        EXPECT_EQ(slurp(tree.path("out.json")), "old");
        // The exact listings prove that no temporary file survived and that "dir" was neither
        // replaced nor emptied.
        EXPECT_EQ(entries(tree.root()), (std::vector<std::string>{"dir", "out.json"}));
        EXPECT_EQ(entries(tree.path("dir")), std::vector<std::string>{"inside.txt"});
    }
}

// A destination outside the project root: success must replace even longer old content entirely,
// and failure must carry no project path.
TEST(AtomicOutput, ReplacesTheWholeContentAndNamesOutsideDestinationsWithoutPath) {
    TempTree project("output");
    TempTree elsewhere("output");
    elsewhere.add("out.txt", "a longer old content");
    // The error's path is relative to project.root(), which holds neither destination.
    ASSERT_TRUE(write_atomic_output(elsewhere.path("out.txt"), "new", project.root()).ok());
    EXPECT_EQ(slurp(elsewhere.path("out.txt")), "new");
    EXPECT_EQ(entries(elsewhere.root()), std::vector<std::string>{"out.txt"});

    auto failed = write_atomic_output(elsewhere.path("gone/out.txt"), "new", project.root());
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().path, std::nullopt);
    EXPECT_EQ(failed.error().kind, OperationalErrorKind::Output);
}

// Each file must equal the output of its format's own renderer for the same report, and no other
// files may appear.
TEST(ReportTargetWriting, EveryFormatIsWrittenAsRendered) {
    TempTree tree("output");
    const Report report = sample_report();
    const std::vector<ReportTarget> targets = {
        {tree.path("r.txt"), OutputFormat::Text},
        {tree.path("r.json"), OutputFormat::Json},
        {tree.path("r.md"), OutputFormat::Markdown},
        {tree.path("r.sarif"), OutputFormat::Sarif},
    };
    auto written = write_report_targets(targets, report, Summary{}, tree.root());
    ASSERT_TRUE(written.ok()) << written.error().message();
    EXPECT_EQ(slurp(tree.path("r.txt")), render_text_plain(report));
    EXPECT_EQ(slurp(tree.path("r.json")), render_json(report).value());
    EXPECT_EQ(slurp(tree.path("r.md")), render_markdown(report));
    EXPECT_EQ(slurp(tree.path("r.sarif")), render_sarif(report).value());
    EXPECT_EQ(entries(tree.root()),
              (std::vector<std::string>{"r.json", "r.md", "r.sarif", "r.txt"}));
}

// An incomplete report with a parse error: the SARIF target is dropped without an error while the
// JSON one is still written.
TEST(ReportTargetWriting, IncompleteReportSkipsSarifAndWritesTheRest) {
    TempTree tree("output");
    Report report = sample_report();
    report.complete = false;
    report.errors = {make_operational_error(OperationalErrorKind::Parse, "bad", "c.py")};
    const std::vector<ReportTarget> targets = {
        {tree.path("out.sarif"), OutputFormat::Sarif},
        {tree.path("out.json"), OutputFormat::Json},
    };
    auto written = write_report_targets(targets, report, Summary{}, tree.root());
    ASSERT_TRUE(written.ok()) << written.error().message();
    EXPECT_EQ(entries(tree.root()), std::vector<std::string>{"out.json"});
    EXPECT_EQ(slurp(tree.path("out.json")), render_json(report).value());
}

TEST(ReportTargetWriting, ARenderingFailureWritesNothing) {
    TempTree tree("output");
    Report report = sample_report();
    // A NaN percentage cannot be rendered, so the call fails before anything is written, even the
    // markdown target that comes first.
    report.duplication_percent = std::numeric_limits<double>::quiet_NaN();
    const std::vector<ReportTarget> targets = {
        {tree.path("first.md"), OutputFormat::Markdown},
        {tree.path("second.json"), OutputFormat::Json},
    };
    auto written = write_report_targets(targets, report, Summary{}, tree.root());
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().kind, OperationalErrorKind::Output);
    EXPECT_TRUE(
        written.error().message().starts_with("failed to render supplemental JSON report: "))
        << written.error().message();
    // Rendering failures carry no destination path.
    EXPECT_EQ(written.error().path, std::nullopt);
    EXPECT_TRUE(entries(tree.root()).empty());
}

// The second target's directory is missing: the first file is already replaced, and the third is
// never created.
TEST(ReportTargetWriting, AFailedWriteStopsTheTargetsAfterIt) {
    TempTree tree("output");
    tree.add("first.txt", "old first");
    const std::vector<ReportTarget> targets = {
        {tree.path("first.txt"), OutputFormat::Text},
        {tree.path("missing/second.json"), OutputFormat::Json},
        {tree.path("third.md"), OutputFormat::Markdown},
    };
    auto written = write_report_targets(targets, sample_report(), Summary{}, tree.root());
    ASSERT_FALSE(written.ok());
    // The failed destination is reported relative to the tree root passed as project_root.
    EXPECT_EQ(written.error().path, "missing/second.json");
    EXPECT_TRUE(written.error().message().starts_with("failed to open report destination "));
    EXPECT_EQ(slurp(tree.path("first.txt")), render_text_plain(sample_report()));
    EXPECT_EQ(entries(tree.root()), std::vector<std::string>{"first.txt"});
}

}  // namespace
}  // namespace dovo
