/*
 * These tests cover build_suppression_status. Sources are prepared in audit mode under the root
 * "/proj", built into suppression regions, and each region is rendered as one line of text for
 * comparison. The tests check which regions count as active or stale, how records are ordered, the
 * file counts and the settings echoed back, and that each failing stage reports its own error kind
 * and message.
 */
#include "audit/suppression_status.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "detection/test_files.h"

namespace dovo {
namespace {

// std::filesystem::path's operator/ replaces the left side when the right side is absolute. So
// "/elsewhere/c.py" stays as it is and does not land under this root.
const std::filesystem::path kRoot = "/proj";

// Four lines that form a duplicate wherever they occur twice.
const std::string kBlock =
    "alpha = 1\n"
    "beta = alpha + 2\n"
    "gamma = beta * 3\n"
    "delta = gamma - 4\n";

// Path (relative ones lie below kRoot) and text of each file.
using Sources = std::vector<std::pair<std::string, std::string>>;

// Each file is prepared with default settings in audit mode. A file that fails to prepare records
// a non-fatal failure and is left out, so the remaining files still reach the build.
std::vector<AuditPreparedFile> audit_files(const Sources& sources) {
    std::vector<AuditPreparedFile> files;
    for (const auto& [path, text] : sources) {
        auto prepared = prepare_file_with_mode(kRoot / path, text, {}, SuppressionMode::Audit);
        EXPECT_TRUE(prepared) << path << ": " << prepared.error().message();
        if (prepared) files.push_back(std::move(*prepared));
    }
    return files;
}

// One record as "{status}: {path}:{start}-{end or EOF} ({termination})".
std::string describe(const SuppressionStatusRegion& region) {
    // An empty end line means the region was never closed and runs to the end of the file.
    std::string end = region.end_line ? std::to_string(*region.end_line) : "EOF";
    return std::string(status_kind_name(region.status)) + ": " + region.path + ":" +
           std::to_string(region.start_line) + "-" + end + " (" +
           std::string(termination_name(region.termination)) + ")";
}

std::vector<std::string> describe_all(const SuppressionStatus& status) {
    std::vector<std::string> lines;
    for (const SuppressionStatusRegion& region : status.regions)
        lines.push_back(describe(region));
    return lines;
}

TEST(SuppressionStatusBuild, JudgesEveryRegionByTheLinesItDrops) {
    struct Case {
        const char* name;
        Sources sources;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"a region around one copy of a block found elsewhere is active",
         {{"pkg/a.py", "x = 0\n# dovo: disable\n" + kBlock + "# dovo: enable\n"},
          {"pkg/b.py", kBlock}},
         {"active: pkg/a.py:2-7 (enable)"}},
        {"without the other copy it is stale",
         {{"pkg/a.py", "x = 0\n# dovo: disable\n" + kBlock + "# dovo: enable\n"}},
         {"stale: pkg/a.py:2-7 (enable)"}},
        {"a duplicate that reaches only the disable line leaves it stale",
         {{"a.py",
           "alpha = 1\nbeta = alpha + 2\ngamma = beta * 3\n"
           "delta = gamma - 4  # dovo: disable\nother = 5\n# dovo: enable\n"},
          {"b.py", kBlock + "zzz = 9\n"}},
         {"stale: a.py:4-6 (enable)"}},
        {"a duplicate that starts on the enable line makes it active",
         {{"a.py",
           "# dovo: disable\nalpha = 1  # dovo: enable\n"
           "beta = alpha + 2\ngamma = beta * 3\ndelta = gamma - 4\n"},
          {"b.py", kBlock}},
         {"active: a.py:1-2 (enable)"}},
        {"an eof region is active when a duplicate lies after its disable line",
         {{"a.py", "x = 0\n# dovo: disable\n" + kBlock}, {"b.py", kBlock}},
         {"active: a.py:2-EOF (eof)"}},
        {"an eof region is stale when the duplicate lies before it",
         {{"a.py", kBlock + "# dovo: disable\nlast = 1\n"}, {"b.py", kBlock}},
         {"stale: a.py:5-EOF (eof)"}},
        {"a disable inside a region keeps the first start line",
         {{"a.py", "# dovo: disable\nx = 0\n# dovo: disable\n" + kBlock + "# dovo: enable\n"},
          {"b.py", kBlock}},
         {"active: a.py:1-8 (enable)"}},
        {"an enable outside a region changes nothing",
         {{"a.py", "# dovo: enable\nx = 0\n# dovo: disable\ny = 1\n"}},
         {"stale: a.py:3-EOF (eof)"}},
        {"only the regions a duplicate reaches turn active",
         {{"a.py",
           "# dovo: disable\nx = 0\n# dovo: enable\n"
           "# dovo: disable\n" +
               kBlock + "# dovo: enable\n# dovo: disable\ny = 1\n"},
          {"b.py", kBlock}},
         {"stale: a.py:1-3 (enable)", "active: a.py:4-9 (enable)", "stale: a.py:10-EOF (eof)"}},
        {"records sort by path bytes, then start line",
         {{"pkg/x.py", "# dovo: disable\nx = 0\n# dovo: enable\n"},
          {"pkg.py", "a = 1\n# dovo: disable\nb = 2\n# dovo: enable\n# dovo: disable\n"}},
         {"stale: pkg.py:2-4 (enable)", "stale: pkg.py:5-EOF (eof)",
          "stale: pkg/x.py:1-3 (enable)"}},
        {"a file outside the project root keeps its whole path",
         {{"/elsewhere/c.py", "# dovo: disable\n"}},
         {"stale: /elsewhere/c.py:1-EOF (eof)"}},
    };
    // Every case uses default settings. ASSERT_TRUE stops the whole test at the first case whose
    // build fails, and the case name is printed with it.
    for (const Case& c : cases) {
        auto status =
            build_suppression_status(audit_files(c.sources), {}, kRoot, IgnoreFiles::Respect);
        ASSERT_TRUE(status) << c.name << ": " << status.error().message();
        EXPECT_EQ(describe_all(*status), c.expected) << c.name;
    }
}

TEST(SuppressionStatusBuild, CountsAndEchoesTheSettings) {
    Settings settings;
    settings.min_lines = 3;
    settings.ignore_comments = false;
    settings.same_file = false;
    settings.hidden = true;
    settings.exclude = {"build/", "*.pyi"};
    const Sources sources = {
        {"a.py", "# dovo: disable\n" + kBlock + "# dovo: enable\n# dovo: disable\n"},
        {"b.py", kBlock},
        {"c.py", "plain = 1\n"},
    };
    auto status =
        build_suppression_status(audit_files(sources), settings, kRoot, IgnoreFiles::Disregard);
    ASSERT_TRUE(status) << status.error().message();
    EXPECT_EQ(status->files, 3u);
    EXPECT_EQ(status->summary, (SuppressionSummary{2, 1, 1}));
    EXPECT_EQ(
        status->analysis,
        (SuppressionAnalysis{3, false, true, true, true, false, true, {"build/", "*.pyi"}, false}));
    EXPECT_EQ(status->schema_version, 1u);

    // With no files at all the build still succeeds, with zero files, a default summary and no
    // regions.
    auto empty = build_suppression_status({}, settings, kRoot, IgnoreFiles::Respect);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->files, 0u);
    EXPECT_EQ(empty->summary, SuppressionSummary{});
    EXPECT_TRUE(empty->regions.empty());
}

// These cases skip preparation and build AuditPreparedFile values by hand, so inputs can reach
// each later stage and fail there.
TEST(SuppressionStatusBuild, FailuresCarryTheirStageMessage) {
    const std::vector<std::string> block = {"alpha = 1", "beta = 2", "gamma = 3", "delta = 4"};
    auto files_of = [&](std::vector<PreparedFile> prepared) {
        std::vector<AuditPreparedFile> files;
        for (PreparedFile& file : prepared)
            files.push_back({std::move(file), {{1, std::nullopt, SuppressionTermination::Eof}}});
        return files;
    };
    PreparedFile beyond = testing::make_file("/proj/a.py", block);
    // Setting the last line's source line to the uint32 maximum means a duplicate spanning all
    // four lines cannot be turned into a source-line range. The expected message names file 0 and
    // normalized range 0..4.
    beyond.lines.back().source_line = std::numeric_limits<uint32_t>::max();

    struct Case {
        const char* name;
        std::vector<AuditPreparedFile> files;
        uint32_t min_lines;
        SuppressionAuditErrorKind kind;
        std::string message;
    };
    std::vector<Case> cases;
    cases.push_back({"detection refuses a minimum of zero lines",
                     files_of({testing::make_file("/proj/a.py", block)}), 0,
                     SuppressionAuditErrorKind::Detect, "min-lines must be at least 1"});
    cases.push_back({"the corpus refuses two files at one path",
                     files_of({testing::make_file("/proj/a.py", block),
                               testing::make_file("/proj/a.py", block)}),
                     4, SuppressionAuditErrorKind::Corpus,
                     "duplicate prepared file path: \"/proj/a.py\""});
    cases.push_back({"a source line past the 32-bit range cannot be numbered",
                     files_of({std::move(beyond), testing::make_file("/proj/b.py", block)}), 4,
                     SuppressionAuditErrorKind::Unmappable,
                     "duplicate occurrence for file 0 at normalized range 0..4 cannot be mapped "
                     "to source lines"});
    // The files are moved out of each case, so every case can run only once.
    for (Case& c : cases) {
        Settings settings;
        settings.min_lines = c.min_lines;
        auto status =
            build_suppression_status(std::move(c.files), settings, kRoot, IgnoreFiles::Respect);
        ASSERT_FALSE(status) << c.name;
        EXPECT_EQ(status.error().kind, c.kind) << c.name;
        EXPECT_EQ(status.error().message(), c.message) << c.name;
    }
}

}  // namespace
}  // namespace dovo
