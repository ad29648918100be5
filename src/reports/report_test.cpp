/*
 * Checks the report layer from both ends: building one finding from a duplicate group against
 * prepared files, assembling a whole report with its metrics, sorting findings, and rendering a
 * report as JSON and as plain text. Most cases build small PreparedFile lists with make_file, set
 * contexts, scopes or physical lines by hand, and pass DuplicateGroup values whose occurrences
 * read as {file index, start, length} over normalized lines. Expected values are traced by hand
 * from those inputs, so a change to a classification or ordering rule means retracing the tables.
 * The renderer checks start from sample_report and vary one field at a time.
 */
#include "reports/report.h"

#include <gtest/gtest.h>

#include <limits>

#include "detection/test_files.h"
#include "reports/fingerprint.h"
#include "reports/text.h"

namespace dovo {
namespace {

using testing::make_file;

// Single-letter aliases keep each per-line context table in the cases below on one row.
constexpr auto D = LineContext::Declarative;
constexpr auto E = LineContext::Executable;
constexpr auto M = LineContext::Mixed;

// A file of `count` significant lines "x0".."xN" whose contexts and scopes
// are given line by line (missing entries stay executable / function).
PreparedFile classified_file(const std::string& path, size_t count,
                             const std::vector<LineContext>& contexts = {},
                             const std::vector<LineScope>& scopes = {}) {
    // The texts "x0", "x1", ... are all distinct, so no two lines of a built file share a text.
    std::vector<std::string> texts;
    for (size_t i = 0; i < count; ++i)
        texts.push_back("x" + std::to_string(i));
    PreparedFile file = make_file(path, texts);
    // Contexts and scopes are written after make_file, overriding what it set; with empty vectors
    // every line stays executable code in a function.
    for (size_t i = 0; i < count; ++i) {
        file.lines[i].context = i < contexts.size() ? contexts[i] : E;
        file.lines[i].scope = i < scopes.size() ? scopes[i] : LineScope::Function;
    }
    return file;
}

TEST(ReportFindingTest, ClassifiesContextScopeAndDistribution) {
    const std::vector<PreparedFile> files = {
        classified_file(
            "/p/a.py", 8, {E, E, E, E, D, D, M, E},
            {LineScope::Function, LineScope::Function, LineScope::Class, LineScope::Function}),
        classified_file(
            "/p/b.py", 8, {E, E, D, D},
            {LineScope::Function, LineScope::Function, LineScope::Module, LineScope::Module}),
        classified_file("/p/c.py", 8),
    };
    struct Case {
        std::string name;
        DuplicateGroup group;
        FindingContext context;
        FindingScope scope;
        uint32_t files;
        FindingDistribution distribution;
    };
    const Case cases[] = {
        {"two occurrences in one file",
         {{{2, 0, 2}, {2, 4, 2}}, 2, 2},
         FindingContext::Executable,
         FindingScope::Function,
         1,
         FindingDistribution::SameFile},
        {"one occurrence in each of two files",
         {{{1, 0, 2}, {2, 0, 2}}, 2, 2},
         FindingContext::Executable,
         FindingScope::Function,
         2,
         FindingDistribution::CrossFile},
        {"three occurrences in two files",
         {{{2, 0, 2}, {1, 0, 2}, {2, 4, 2}}, 2, 2},
         FindingContext::Executable,
         FindingScope::Function,
         2,
         FindingDistribution::Hybrid},
        {"uniform occurrences of different contexts and scopes",
         {{{1, 0, 2}, {1, 2, 2}}, 2, 2},
         FindingContext::Mixed,
         FindingScope::Mixed,
         1,
         FindingDistribution::SameFile},
        {"a line classified mixed",
         {{{0, 6, 2}, {2, 0, 2}}, 2, 2},
         FindingContext::Mixed,
         FindingScope::Function,
         2,
         FindingDistribution::CrossFile},
        {"scopes differ inside one occurrence",
         {{{0, 1, 2}, {2, 0, 2}}, 2, 2},
         FindingContext::Executable,
         FindingScope::Mixed,
         2,
         FindingDistribution::CrossFile},
        {"declarative module code",
         {{{1, 2, 2}}, 2, 2},
         FindingContext::Declarative,
         FindingScope::Module,
         1,
         FindingDistribution::SameFile},
        {"occurrences ending where their runs end",
         {{{0, 4, 2}, {1, 2, 2}}, 2, 2},
         FindingContext::Declarative,
         FindingScope::Mixed,
         2,
         FindingDistribution::CrossFile},
    };
    for (const Case& c : cases) {
        auto finding = build_finding(c.group, files, {});
        ASSERT_TRUE(finding) << c.name << ": " << finding.error().message();
        EXPECT_EQ(finding->code, "DUP001");
        // The fingerprint must be exactly what finding_fingerprint gives for the same files and
        // group.
        EXPECT_EQ(finding->fingerprint, *finding_fingerprint(files, c.group)) << c.name;
        EXPECT_EQ(finding->lines, 2u);
        EXPECT_EQ(finding->context, c.context) << c.name;
        EXPECT_EQ(finding->scope, c.scope) << c.name;
        // The count comes straight from the group, including the single-occurrence case.
        EXPECT_EQ(finding->occurrences, c.group.occurrences.size()) << c.name;
        EXPECT_EQ(finding->files, c.files) << c.name;
        EXPECT_EQ(finding->distribution, c.distribution) << c.name;
        // The summary's reading of the group, without the finding, agrees.
        auto traits = finding_traits(files, std::span(&c.group, 1));
        ASSERT_TRUE(traits) << c.name << ": " << traits.error().message();
        // Occurrences is taken from the finding, which was already checked against the group's
        // size above.
        EXPECT_EQ(traits->front(), (FindingTraits{c.context, c.scope, c.distribution,
                                                  finding->occurrences, c.files}))
            << c.name;
    }
}

TEST(ReportFindingTest, ClassifiesLongOccurrencesLineByLine) {
    // Lines 0-39 executable and 40-79 declarative; line 70 alone in a class.
    // Short and long occurrences are classified by different means.
    std::vector<LineContext> contexts(80, E);
    std::fill(contexts.begin() + 40, contexts.end(), D);
    std::vector<LineScope> scopes(80, LineScope::Function);
    scopes[70] = LineScope::Class;
    const std::vector<PreparedFile> files = {classified_file("/p/a.py", 80, contexts, scopes)};
    struct Case {
        Occurrence place;
        FindingContext context;
        FindingScope scope;
    };
    const Case cases[] = {
        {{0, 0, 40}, FindingContext::Executable, FindingScope::Function},
        {{0, 1, 40}, FindingContext::Mixed, FindingScope::Function},
        {{0, 40, 30}, FindingContext::Declarative, FindingScope::Function},
        {{0, 40, 40}, FindingContext::Declarative, FindingScope::Mixed},
        {{0, 39, 41}, FindingContext::Mixed, FindingScope::Mixed},
        {{0, 71, 9}, FindingContext::Declarative, FindingScope::Function},
    };
    for (const Case& c : cases) {
        // A one-occurrence group whose two trailing values both equal the occurrence length.
        const DuplicateGroup group{{c.place}, c.place.length, c.place.length};
        auto finding = build_finding(group, files, {});
        ASSERT_TRUE(finding) << c.place.start << "+" << c.place.length;
        EXPECT_EQ(finding->context, c.context) << c.place.start << "+" << c.place.length;
        EXPECT_EQ(finding->scope, c.scope) << c.place.start << "+" << c.place.length;
    }
}

TEST(ReportLocationTest, CopiesOutliveTheOriginalAndCompareByText) {
    // Plain C strings go through the converting constructors of SharedPath and ShownSource.
    auto original = std::make_unique<Location>(Location{"pkg/a.py", 1, 2, "x = 1"});
    const Location copy = *original;
    Location assigned;
    // Copy assignment takes its argument by value and swaps, for both members.
    assigned = copy;
    // After the original is gone, the copies must still read their path and source: the path text
    // counts the copy among its holders, and the source text was copied into a new string.
    original.reset();
    EXPECT_EQ(copy.path.view(), "pkg/a.py");
    EXPECT_EQ(*copy.source, "x = 1");
    // Assigning from a copy shares the one path text instead of making another.
    EXPECT_TRUE(assigned.path.same_text(copy.path));
    EXPECT_EQ(assigned, copy);
    // Equal texts held apart are equal; a source shown empty is not an
    // absent one, which the JSON report leaves out.
    EXPECT_EQ(copy, (Location{std::string("pkg/a.py"), 1, 2, std::string("x = 1")}));
    EXPECT_NE((Location{"a.py", 1, 1, std::nullopt}), (Location{"a.py", 1, 1, ""}));
}

TEST(ReportFindingTest, LocationsCarryLineRangesAndSortedPaths) {
    // Normalized lines come from physical lines 2, 4, 5 and 9 (zero-based).
    PreparedFile spread = make_file("/p/z.py", {"a", "b", "c", "d"});
    const uint32_t physical[] = {2, 4, 5, 9};
    for (size_t i = 0; i < 4; ++i)
        spread.lines[i].source_line = physical[i];
    const std::vector<PreparedFile> files = {make_file("/p/b.py", {"a", "b", "c", "d"}),
                                             make_file("/p/b.py.py", {"a", "b", "c", "d"}), spread};
    // Occurrences are listed in file order; locations come out in path order,
    // where "/p/b.py" (a proper prefix) precedes "/p/b.py.py".
    auto finding = build_finding({{{2, 0, 4}, {1, 0, 4}, {0, 0, 4}}, 4, 4}, files, {});
    ASSERT_TRUE(finding) << finding.error().message();
    // The two b files keep their default physical lines and read 1-4; with no project root every
    // path is shown as stored.
    const std::vector<Location> expected = {
        {"/p/b.py", 1, 4, std::nullopt},
        {"/p/b.py.py", 1, 4, std::nullopt},
        {"/p/z.py", 3, 10, std::nullopt},
    };
    EXPECT_EQ(finding->locations, expected);
}

TEST(ReportFindingTest, PathsRelativeToTheRootWhenUnderIt) {
    struct Case {
        std::string path;
        std::optional<std::filesystem::path> root;
        std::string expected;
    };
    // A trailing slash on the root changes nothing; "/project" shares the text prefix "/proj" but
    // is not below it, so it keeps its full path; a name byte that is not valid UTF-8 comes out as
    // the UTF-8 replacement character.
    const Case cases[] = {
        {"/proj/pkg/a.py", "/proj", "pkg/a.py"},
        {"/proj/pkg/a.py", "/proj/", "pkg/a.py"},
        {"/proj/a.py", std::nullopt, "/proj/a.py"},
        {"/other/a.py", "/proj", "/other/a.py"},
        {"/project/a.py", "/proj", "/project/a.py"},
        {"/proj/caf\xff.py", "/proj", "caf\xef\xbf\xbd.py"},
    };
    for (const Case& c : cases) {
        const std::vector<PreparedFile> files = {make_file(c.path, {"a", "b"})};
        ReportOptions options;
        options.project_root = c.root;
        // Two one-line occurrences in the single file; only the first location's path is checked.
        auto finding = build_finding({{{0, 0, 1}, {0, 1, 1}}, 1, 1}, files, options);
        ASSERT_TRUE(finding) << finding.error().message();
        EXPECT_EQ(finding->locations[0].path, c.expected) << c.path;
    }
}

TEST(ReportFindingTest, ShowSourceSlicesPhysicalLines) {
    struct Case {
        std::string name;
        std::string source;
        uint32_t first_line;  // zero-based physical lines of the two normalized lines
        uint32_t last_line;
        std::string expected;
    };
    const Case cases[] = {
        {"CRLF line ends are dropped", "l1\r\nl2\r\nl3\r\nl4\r\nl5\r\nl6\r\n", 2, 4, "l3\nl4\nl5"},
        {"a last line without line end", "l1\nl2\nl3", 1, 2, "l2\nl3"},
        {"blank lines between are kept", "a\n\n\nb\n", 0, 3, "a\n\n\nb"},
        {"text ends before the range", "a\nb\n", 1, 4, "b"},
        {"a lone CR inside a line stays", "a\rb\nc\n", 0, 1, "a\rb\nc"},
    };
    for (const Case& c : cases) {
        PreparedFile file = make_file("/p/a.py", {"x", "y", "z", "w"});
        file.source = c.source;
        file.lines[0].source_line = c.first_line;
        file.lines[1].source_line = c.last_line;
        // The later normalized lines sit past the range, so physical lines keep increasing through
        // the file.
        file.lines[2].source_line = c.last_line + 1;
        file.lines[3].source_line = c.last_line + 2;
        // b.py keeps what make_file gave it; its shown source is expected to be its two line texts
        // joined by a newline.
        const std::vector<PreparedFile> files = {file, make_file("/p/b.py", {"x", "y"})};
        ReportOptions options;
        options.show_source = true;
        auto finding = build_finding({{{0, 0, 2}, {1, 0, 2}}, 2, 2}, files, options);
        ASSERT_TRUE(finding) << finding.error().message();
        EXPECT_EQ(finding->locations[0].source, c.expected) << c.name;
        EXPECT_EQ(finding->locations[1].source, "x\ny") << c.name;
    }
}

TEST(ReportFindingTest, InconsistentGroupsAreErrors) {
    const std::vector<PreparedFile> files = {make_file("/p/a.py", {"a", "b", "c"}),
                                             make_file("/p/b.py", {"a", "b", "c"})};
    struct Case {
        DuplicateGroup group;
        ReportErrorKind kind;
        std::string message;
    };
    // File 9 in the first occurrence is reported by the fingerprint step under its prefix, while
    // file 7 in the second occurrence is reported as UnknownFile. Range messages print
    // start..start+length: {1,2,2} gives 2..4, past b.py's three lines, and {1,1,0} gives 1..1, an
    // empty range that is rejected although it lies inside the file.
    const Case cases[] = {
        {{{{9, 0, 1}}, 1, 1},
         ReportErrorKind::Fingerprint,
         "failed to fingerprint duplicate finding: duplicate group references unknown file id 9"},
        {{{{0, 0, 1}, {7, 0, 1}}, 1, 1},
         ReportErrorKind::UnknownFile,
         "duplicate occurrence references unknown file 7"},
        {{{{0, 0, 2}, {1, 2, 2}}, 2, 2},
         ReportErrorKind::InvalidRange,
         "duplicate occurrence in file 1 has invalid normalized range 2..4"},
        {{{{0, 0, 1}, {1, 1, 0}}, 1, 1},
         ReportErrorKind::InvalidRange,
         "duplicate occurrence in file 1 has invalid normalized range 1..1"},
    };
    for (const Case& c : cases) {
        auto finding = build_finding(c.group, files, {});
        ASSERT_FALSE(finding) << c.message;
        EXPECT_EQ(finding.error().kind, c.kind);
        EXPECT_EQ(finding.error().message(), c.message);
    }
}

// The tag is stored in fingerprint only so that the order can be read back after sorting.
Finding finding_at(std::vector<Location> locations, uint32_t lines, std::string tag) {
    Finding finding;
    finding.lines = lines;
    finding.fingerprint = std::move(tag);
    finding.locations = std::move(locations);
    return finding;
}

TEST(ReportOrderTest, SortsByFirstLocationThenLengthThenLocations) {
    // Given in scrambled order; the tag names the expected position.
    std::vector<Finding> findings = {
        finding_at({{"b.py", 1, 4, {}}}, 4, "6"),
        finding_at({{"a.py", 10, 14, {}}, {"b.py", 1, 5, {}}}, 5, "3"),
        finding_at({{"a.py", 10, 13, {}}, {"c.py", 1, 4, {}}}, 4, "5"),
        finding_at({{"a.py", 10, 13, {}}, {"b.py", 1, 4, {}}, {"c.py", 1, 4, {}}}, 4, "4b"),
        finding_at({{"a.py", 10, 13, {}}, {"b.py", 1, 4, {}}}, 4, "4a"),
        finding_at({{"a.py", 2, 5, {}}}, 4, "2"),
        finding_at({{"a", 50, 53, {}}}, 4, "1"),
        finding_at({{"a.py", 10, 13, {}}, {"b.py", 1, 4, {}}}, 4, "4a-tie"),
        finding_at({}, 4, "0"),
    };
    // Expected order: the empty list first; path "a" before "a.py"; at a.py:10 the five-line
    // finding before the four-line ones; among those, [a, b] before its extension [a, b, c], and
    // both before [a, c]; 4a and 4a-tie compare equal and keep their input order because the sort
    // is stable; b.py last.
    sort_findings(findings);
    std::vector<std::string> order;
    for (const Finding& finding : findings)
        order.push_back(finding.fingerprint);
    const std::vector<std::string> expected = {"0", "1", "2", "3", "4a", "4a-tie", "4b", "5", "6"};
    EXPECT_EQ(order, expected);
}

TEST(ReportBuildTest, AssemblesMetricsOptionsAndSortedFindings) {
    const std::vector<PreparedFile> files = {
        make_file("/p/a.py", {"a", "b", "c", "d", "e", "f"}),
        make_file("/p/b.py", {"c", "d", "a", "b"}),
    };
    // Group order is not report order: the finding at a.py:1 comes first.
    const std::vector<DuplicateGroup> groups = {{{{0, 2, 2}, {1, 0, 2}}, 2, 2},
                                                {{{0, 0, 2}, {1, 2, 2}}, 2, 2}};
    ReportOptions options;
    options.analysis.min_lines = 2;
    options.analysis.virtual_source = "stdin.py";
    options.errors = {make_operational_error(OperationalErrorKind::Read, "failed to read", "x.py")};
    options.complete = false;
    options.project_root = "/p";
    // The analysis settings, errors and complete flag are expected back unchanged in the report.
    auto report = build_report(files, groups, options);
    ASSERT_TRUE(report) << report.error().message();
    EXPECT_EQ(report->schema_version, 4);
    EXPECT_EQ(report->tool_version, "2.2.2");
    EXPECT_FALSE(report->complete);
    EXPECT_EQ(report->analysis, options.analysis);
    EXPECT_EQ(report->errors, options.errors);
    // Six plus four lines; with neither line count given in the options, the report counts both
    // from the files, and every line here is significant.
    EXPECT_EQ(report->files, 2u);
    EXPECT_EQ(report->source_lines, 10u);
    EXPECT_EQ(report->analyzed_lines, 10u);
    EXPECT_EQ(report->duplicate_groups, 2u);
    EXPECT_EQ(report->duplicate_lines, 4u);
    // 4 duplicate lines out of 10 analyzed lines gives 40 percent; sample_report below keeps the
    // same ratio, 4 of 80 for 5 percent.
    EXPECT_DOUBLE_EQ(report->duplication_percent, 40.0);
    ASSERT_EQ(report->findings.size(), 2u);
    EXPECT_EQ(report->findings[0].locations[0], (Location{"a.py", 1, 2, std::nullopt}));
    EXPECT_EQ(report->findings[1].locations[0], (Location{"a.py", 3, 4, std::nullopt}));
}

TEST(ReportBuildTest, NoGroupsStillCarriesMetrics) {
    const std::vector<PreparedFile> files = {make_file("/p/a.py", {"a", "(", "b"})};
    auto report = build_report(files, {}, {});
    ASSERT_TRUE(report) << report.error().message();
    EXPECT_TRUE(report->findings.empty());
    EXPECT_EQ(report->files, 1u);
    EXPECT_EQ(report->source_lines, 3u);
    // The "(" line counts among source lines but not among analyzed ones, hence 3 against 2.
    EXPECT_EQ(report->analyzed_lines, 2u);
    EXPECT_EQ(report->duplicate_groups, 0u);
}

TEST(ReportBuildTest, MetricsErrorsComeFirst) {
    const std::vector<PreparedFile> files = {make_file("/p/a.py", {"a", "b"})};
    // Group 0 is valid, but group 1 has no occurrences; the metrics pass rejects it by index
    // before any finding is built, so the Metrics error is the one returned.
    const std::vector<DuplicateGroup> groups = {{{{0, 0, 1}, {0, 1, 1}}, 1, 1}, {{}, 1, 1}};
    auto report = build_report(files, groups, {});
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error().kind, ReportErrorKind::Metrics);
    EXPECT_EQ(report.error().message(), "duplicate group 1 has no occurrences");
}

// Thousands of groups over a few files, enough for the findings to be built
// on several threads.
TEST(ReportBuildTest, AnyNumberOfThreadsMakesTheSameReport) {
    constexpr uint32_t kFiles = 8;
    constexpr uint32_t kLines = 400;
    std::vector<std::string> texts;
    for (uint32_t i = 0; i < kLines; ++i)
        texts.push_back("x" + std::to_string(i));
    std::vector<PreparedFile> files;
    for (uint32_t f = 0; f < kFiles; ++f)
        files.push_back(make_file("/p/f" + std::to_string(f) + ".py", texts));
    std::vector<DuplicateGroup> groups;
    for (uint32_t i = 0; i < 3000; ++i) {
        // a cycles through the eight files and b adds an offset from 1 to 7 that changes every
        // eight groups, so b never equals a. For i = 9: a = 1, the offset is 1 + (9/8)%7 = 2, b =
        // 3, and start = 117 % 396 = 117.
        const uint32_t a = i % kFiles;
        const uint32_t b = (a + 1 + (i / kFiles) % (kFiles - 1)) % kFiles;
        // Taking the value modulo 396 keeps start + 4 within the 400 lines.
        const uint32_t start = (i * 13) % (kLines - 4);
        // b is listed first whichever index is smaller, so each finding has to put its locations
        // in path order itself.
        groups.push_back({{{b, start, 4}, {a, start, 4}}, 4, 4});
    }
    for (const bool show_source : {false, true}) {
        ReportOptions options;
        options.project_root = "/p";
        options.show_source = show_source;
        // The one-worker report is the reference; every multi-worker report must equal it field by
        // field, findings and shown sources included.
        auto expected = build_report(files, groups, options);
        ASSERT_TRUE(expected) << expected.error().message();
        for (const size_t workers : {2u, 3u, 4u}) {
            options.workers = workers;
            auto report = build_report(files, groups, options);
            ASSERT_TRUE(report) << report.error().message();
            EXPECT_EQ(*report, *expected) << workers << " workers";
        }
    }
}

// Its first path holds a quote and a backslash that JSON must escape, its second is non-ASCII
// UTF-8, and 4 duplicate lines out of 80 analyzed give the 5 percent.
Report sample_report() {
    Report report;
    report.tool_version = "2.2.2";
    report.analysis.exclude = {"build/", "*.pyi"};
    report.files = 3;
    report.source_lines = 120;
    report.analyzed_lines = 80;
    report.duplicate_groups = 1;
    report.duplicate_lines = 4;
    report.duplication_percent = 5.0;
    Finding finding;
    finding.fingerprint = "dovo-finding-v1:sha256:ab";
    finding.lines = 4;
    finding.context = FindingContext::Executable;
    finding.scope = FindingScope::Function;
    finding.occurrences = 2;
    finding.files = 2;
    finding.distribution = FindingDistribution::CrossFile;
    finding.locations = {{"pkg/a \"q\"\\.py", 10, 13, std::nullopt},
                         {"pkg/\xc3\xa9t\xc3\xa9.py", 3, 6, std::nullopt}};
    report.findings.push_back(finding);
    return report;
}

TEST(ReportJsonTest, WritesTheWholeDocument) {
    // Pins the field order, two-space indent, empty arrays as [], an absent virtual_source as
    // null, absent sources left out, non-ASCII path bytes written unescaped, and no line end after
    // the closing brace.
    const std::string expected = R"({
  "schema_version": 4,
  "tool_version": "2.2.2",
  "complete": true,
  "analysis": {
    "min_lines": 4,
    "ignore_comments": true,
    "ignore_docstrings": true,
    "ignore_imports": true,
    "ignore_signatures": true,
    "same_file": true,
    "hidden": false,
    "exclude": [
      "build/",
      "*.pyi"
    ],
    "baseline_enabled": false,
    "focus": [],
    "virtual_source": null,
    "keep_going": false
  },
  "errors": [],
  "files": 3,
  "source_lines": 120,
  "analyzed_lines": 80,
  "duplicate_groups": 1,
  "duplicate_lines": 4,
  "duplication_percent": 5.0,
  "findings": [
    {
      "code": "DUP001",
      "fingerprint": "dovo-finding-v1:sha256:ab",
      "lines": 4,
      "context": "executable",
      "scope": "function",
      "occurrences": 2,
      "files": 2,
      "distribution": "cross-file",
      "locations": [
        {
          "path": "pkg/a \"q\"\\.py",
          "start_line": 10,
          "end_line": 13
        },
        {
          "path": "pkg/été.py",
          "start_line": 3,
          "end_line": 6
        }
      ]
    }
  ]
})";
    auto json = render_json(sample_report());
    ASSERT_TRUE(json) << json.error().message();
    EXPECT_EQ(*json, expected);
}

TEST(ReportJsonTest, WritesErrorsSourceAndVirtualSource) {
    Report report = sample_report();
    report.complete = false;
    report.analysis.keep_going = true;
    report.analysis.baseline_enabled = true;
    report.analysis.focus = {"pkg"};
    report.analysis.virtual_source = "pkg/stdin.py";
    report.errors = {make_operational_error(OperationalErrorKind::Parse, "bad", "pkg/x.py")};
    // A tab and a newline in the source must come out as \t and \n escapes, and the source key
    // follows end_line in its location.
    report.findings[0].locations[0].source = "\tx = 1\ny = 2";
    auto json = render_json(report);
    ASSERT_TRUE(json) << json.error().message();
    // Fragments are matched with their indentation and line ends, so they also pin nesting depth
    // and comma placement.
    const std::string fragments[] = {
        "  \"complete\": false,\n",
        "    \"focus\": [\n      \"pkg\"\n    ],\n",
        "    \"virtual_source\": \"pkg/stdin.py\",\n    \"keep_going\": true\n",
        "  \"errors\": [\n    {\n      \"kind\": \"parse\",\n      \"message\": \"bad\",\n"
        "      \"path\": \"pkg/x.py\"\n    }\n  ],\n",
        "          \"end_line\": 13,\n          \"source\": \"\\tx = 1\\ny = 2\"\n        },\n",
    };
    for (const std::string& fragment : fragments) {
        EXPECT_NE(json->find(fragment), std::string::npos) << fragment << "\nin\n" << *json;
    }
}

TEST(ReportJsonTest, PercentageInShortestForm) {
    // Each double is printed in the shortest form that reads back to the same value, in exponent
    // form for 1e-6, and whole numbers keep a ".0".
    const std::pair<double, std::string> cases[] = {
        {1.0 / 3.0 * 100.0, "33.33333333333333"},
        {8.0 / 30.0 * 100.0, "26.666666666666668"},
        {1.0 / 100000000.0 * 100.0, "1e-6"},
        {0.0, "0.0"},
        {100.0, "100.0"},
    };
    for (const auto& [percent, text] : cases) {
        Report report;
        report.duplication_percent = percent;
        auto json = render_json(report);
        ASSERT_TRUE(json);
        EXPECT_NE(json->find("\"duplication_percent\": " + text + ",\n"), std::string::npos)
            << text;
        // In a default report, findings is an empty array right before the closing brace.
        EXPECT_NE(json->find("\"findings\": []\n}"), std::string::npos);
    }
}

TEST(ReportJsonTest, NonFiniteNumberIsTheJsonError) {
    Report report;
    // Infinity has no JSON number form, so rendering fails with the Json kind and a fixed message
    // prefix.
    report.duplication_percent = std::numeric_limits<double>::infinity();
    auto json = render_json(report);
    ASSERT_FALSE(json);
    EXPECT_EQ(json.error().kind, ReportErrorKind::Json);
    EXPECT_TRUE(json.error().message().starts_with("failed to serialize JSON report: "));
}

TEST(ReportTextTest, PlainBlocksAndFooter) {
    Report report = sample_report();
    report.findings[0].locations[1].source = "total = 0\r\nprint(total)";
    EXPECT_EQ(render_text_plain(report),
              "DUP001 4 duplicated lines\n"
              "Context: executable\n"
              "Scope: function\n"
              "Occurrences: 2 across 2 files (cross-file)\n"
              "\n"
              "  pkg/a \"q\"\\.py:10-13\n"
              "  pkg/\xc3\xa9t\xc3\xa9.py:3-6\n"
              "       3 | total = 0\n"
              "       4 | print(total)\n"
              "\n"
              "Found 1 duplicate group.\n"
              "4 duplicate lines (5.00%).\n");
}

TEST(ReportTextTest, FooterWords) {
    struct Case {
        uint64_t groups;
        uint64_t lines;
        double percent;
        std::string footer;
    };
    // Percentages are rounded to two decimals, 33.33 and 66.67; a count of one takes the singular
    // and other counts the plural, and zero groups uses the no-duplicates sentence.
    const Case cases[] = {
        {0, 0, 0.0, "No duplicate code found.\n0 duplicate lines (0.00%).\n"},
        {2, 1, 1.0 / 3.0 * 100.0, "Found 2 duplicate groups.\n1 duplicate line (33.33%).\n"},
        {1, 3, 2.0 / 3.0 * 100.0, "Found 1 duplicate group.\n3 duplicate lines (66.67%).\n"},
    };
    for (const Case& c : cases) {
        Report report = sample_report();
        // Findings are cleared only for zero groups, where the whole text must then be the footer
        // alone.
        if (c.groups == 0) report.findings.clear();
        report.duplicate_groups = c.groups;
        report.duplicate_lines = c.lines;
        report.duplication_percent = c.percent;
        const std::string text = render_text_plain(report);
        EXPECT_TRUE(text.ends_with(c.footer)) << text;
        if (c.groups == 0) {
            EXPECT_EQ(text, c.footer);
        }
    }
}

}  // namespace
}  // namespace dovo
