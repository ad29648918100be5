/*
 * Tests the summary builders. build_summary is run on hand-made Reports; build_summary_from_groups
 * is checked against the summary of a full report built from the same groups. The tests pin how
 * hotspots are counted: a group counts once per path, and an occurrence counts once per location.
 * Hotspots are ordered by groups, then occurrences, then path, and capped at five. The tests also
 * cover an empty report and an occurrence that points at a file index that does not exist.
 */
#include "reports/summary.h"

#include <gtest/gtest.h>

#include "detection/test_files.h"

namespace dovo {
namespace {

// The i-th location spans lines i*10+1 to i*10+4 and carries no source. A repeated path therefore
// becomes a separate location in the same finding. The occurrences field is set to the number of
// paths.
Finding finding_in(std::vector<std::string> paths, FindingContext context, FindingScope scope,
                   FindingDistribution distribution) {
    Finding finding;
    finding.context = context;
    finding.scope = scope;
    finding.distribution = distribution;
    finding.occurrences = static_cast<uint32_t>(paths.size());
    for (size_t i = 0; i < paths.size(); ++i)
        finding.locations.push_back({paths[i], i * 10 + 1, i * 10 + 4, std::nullopt});
    return finding;
}

constexpr auto Exec = FindingContext::Executable;
constexpr auto Decl = FindingContext::Declarative;
constexpr auto Function = FindingScope::Function;
constexpr auto Class = FindingScope::Class;
constexpr auto Cross = FindingDistribution::CrossFile;
constexpr auto Same = FindingDistribution::SameFile;
constexpr auto Hybrid = FindingDistribution::Hybrid;

// b.py appears in all three findings: one location, then one, then two, so it has 3 groups and 4
// occurrences. a.py has 1 group and 2 occurrences; c.py has 1 and 1. The total is 3+2+2 = 7
// occurrences over 3 distinct paths. a.py ranks above c.py on occurrences at equal groups.
TEST(SummaryTest, CountsGroupsOncePerPathAndOccurrencesPerLocation) {
    Report report;
    report.tool_version = "2.2.2";
    report.complete = false;
    report.analysis.exclude = {"x/"};
    report.analysis.virtual_source = "s.py";
    report.errors = {make_operational_error(OperationalErrorKind::Parse, "bad", "c.py")};
    report.files = 9;
    report.source_lines = 100;
    report.analyzed_lines = 90;
    report.duplicate_groups = 3;
    report.duplicate_lines = 12;
    report.duplication_percent = 12.0 / 90.0 * 100.0;
    report.findings = {
        finding_in({"a.py", "a.py", "b.py"}, Exec, Function, Hybrid),
        finding_in({"b.py", "c.py"}, Decl, FindingScope::Mixed, Cross),
        finding_in({"b.py", "b.py"}, FindingContext::Mixed, Class, Same),
    };
    // Disregard gives ignore_files false; the last assertion shows Respect gives true.
    const Summary summary = build_summary(report, IgnoreFiles::Disregard);
    EXPECT_EQ(summary.schema_version, 1);
    EXPECT_EQ(summary.tool_version, "2.2.2");
    EXPECT_FALSE(summary.complete);
    EXPECT_FALSE(summary.analysis.ignore_files);
    EXPECT_EQ(summary.analysis.settings.exclude, report.analysis.exclude);
    EXPECT_EQ(summary.analysis.settings.virtual_source, "s.py");
    EXPECT_EQ(summary.errors, report.errors);
    EXPECT_EQ(summary.files, 9u);
    EXPECT_EQ(summary.files_with_duplicates, 3u);
    EXPECT_EQ(summary.occurrences, 7u);
    // The percent is taken from the report as it is, not recomputed from its lines.
    EXPECT_EQ(summary.duplication_percent, report.duplication_percent);
    // Each finding carries a different context, scope and distribution, so every bucket that is
    // used holds exactly one. Module scope stays at zero.
    EXPECT_EQ(summary.context, (ContextCounts{1, 1, 1}));
    EXPECT_EQ(summary.scope, (ScopeCounts{1, 0, 1, 1}));
    EXPECT_EQ(summary.distribution, (DistributionCounts{1, 1, 1}));
    const std::vector<Hotspot> expected = {
        {"b.py", 3, 4},
        {"a.py", 1, 2},
        {"c.py", 1, 1},
    };
    EXPECT_EQ(summary.hotspots, expected);
    EXPECT_TRUE(build_summary(report, IgnoreFiles::Respect).analysis.ignore_files);
}

// Over the three findings, e.py gets 2 groups and 3 occurrences, c.py and g.py get 2 and 2 each,
// and the four other paths get 1 and 1 each.
TEST(SummaryTest, KeepsFiveHotspotsWithTiesByPath) {
    Report report;
    report.findings = {
        finding_in({"g.py", "f.py", "e.py", "d.py", "c.py", "b.py", "a.py"}, Exec, Function, Cross),
        finding_in({"e.py", "e.py"}, Exec, Function, Same),
        finding_in({"g.py", "c.py"}, Exec, Function, Cross),
    };
    const Summary summary = build_summary(report, IgnoreFiles::Respect);
    // files_with_duplicates counts all seven paths, even though only five survive as hotspots.
    EXPECT_EQ(summary.files_with_duplicates, 7u);
    // e.py has more occurrences than c.py and g.py at equal groups; d.py and
    // f.py tie with a.py and b.py and fall off by path.
    const std::vector<Hotspot> expected = {
        {"e.py", 2, 3}, {"c.py", 2, 2}, {"g.py", 2, 2}, {"a.py", 1, 1}, {"b.py", 1, 1},
    };
    EXPECT_EQ(summary.hotspots, expected);
}

// A report with files but no findings has zero files with duplicates and no hotspot table.
TEST(SummaryTest, NoFindingsNoHotspots) {
    Report report;
    report.files = 4;
    const Summary summary = build_summary(report, IgnoreFiles::Respect);
    EXPECT_EQ(summary.files_with_duplicates, 0u);
    EXPECT_EQ(summary.occurrences, 0u);
    EXPECT_TRUE(summary.hotspots.empty());
}

// Four file indices take part, but two of them display as b.py under the root, so the summary
// shows three files with duplicates. b.py gathers every one of the four groups and 1+2+1+3 = 7
// occurrences.
TEST(SummaryTest, CountedFromGroupsAsFromTheFullReport) {
    using testing::make_file;
    const std::vector<std::string> texts = {"a", "b", "c", "d", "e", "f"};
    // "/p/./b.py" and "/p/b.py" are two files shown under one path.
    std::vector<PreparedFile> files = {make_file("/p/a.py", texts), make_file("/p/./b.py", texts),
                                       make_file("/p/b.py", texts), make_file("/q/c.py", texts)};
    // These two edits give some groups a declarative context and some a class scope. The breakdown
    // counts are then not all in one bucket, so the comparison also covers how both builders
    // classify groups.
    files[0].lines[3].context = LineContext::Declarative;
    files[3].lines[0].scope = LineScope::Class;
    const std::vector<DuplicateGroup> groups = {
        {{{0, 0, 2}, {0, 2, 2}, {1, 0, 2}}, 2, 2},
        {{{1, 0, 3}, {2, 0, 3}}, 3, 3},
        {{{3, 0, 2}, {0, 4, 2}, {2, 3, 2}}, 2, 2},
        {{{2, 0, 2}, {2, 2, 2}, {2, 4, 2}}, 2, 2},
    };
    // The root /p makes a.py and b.py relative paths, while /q/c.py lies outside it.
    const ReportOptions options{.project_root = std::filesystem::path("/p")};
    auto report = build_report(files, groups, options);
    ASSERT_TRUE(report) << report.error().message();
    auto totals = build_report_totals(files, groups, options);
    ASSERT_TRUE(totals) << totals.error().message();
    // The totals-only report has no findings, so any hotspot or breakdown in the counted summary
    // must come from the groups.
    EXPECT_TRUE(totals->findings.empty());
    auto counted = build_summary_from_groups(*totals, files, groups, options.project_root,
                                             IgnoreFiles::Respect);
    ASSERT_TRUE(counted) << counted.error().message();
    const Summary full = build_summary(*report, IgnoreFiles::Respect);
    // Defaulted equality compares every Summary field, including the hotspot order and the
    // breakdown counts.
    EXPECT_EQ(*counted, full);
    EXPECT_EQ(full.files_with_duplicates, 3u);
    EXPECT_EQ(full.hotspots.front(), (Hotspot{"b.py", 4, 7}));
}

// The one group points at file index 1 while only index 0 exists. The builder must fail with the
// same kind and message as the report builder, before it uses the empty totals.
TEST(SummaryTest, CountedFromGroupsFailsAsTheReport) {
    const std::vector<PreparedFile> files = {testing::make_file("/p/a.py", {"a", "b"})};
    const std::vector<DuplicateGroup> groups = {{{{0, 0, 1}, {1, 0, 1}}, 1, 1}};
    auto summary =
        build_summary_from_groups(Report{}, files, groups, std::nullopt, IgnoreFiles::Respect);
    ASSERT_FALSE(summary);
    EXPECT_EQ(summary.error().kind, ReportErrorKind::UnknownFile);
    EXPECT_EQ(summary.error().message(), "duplicate occurrence references unknown file 1");
}

}  // namespace
}  // namespace dovo
