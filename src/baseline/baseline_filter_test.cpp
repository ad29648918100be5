/*
 * Tests the baseline filter at three levels: the per-path split of one group into accepted, active
 * and stale counts; the pruning of a stored group; and the full comparison of scans against
 * baselines built from a three-file fixture project under /p. The fixture builds baselines with
 * build_baseline and turns fingerprints back into the short names "xy" and "uv", so that expected
 * status rows stay readable. Further tests check that write_pruned_baseline leaves the file
 * untouched when nothing was pruned, that a build failure ends the comparison, and that each
 * failed pruning step reports its own stage.
 */
#include "baseline/baseline_filter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "baseline/test_baselines.h"
#include "common/path_text.h"
#include "detection/test_files.h"
#include "support/temp_tree.h"

namespace dovo {
namespace {

namespace fs = std::filesystem;
using testing::make_file;

// Formats a row as "path accepted/active/stale", for example "a.py 2/1/0".
std::string describe(const BaselineStatusPath& path) {
    return path.path + " " + std::to_string(path.accepted) + "/" + std::to_string(path.active) +
           "/" + std::to_string(path.stale);
}

TEST(CompareGroupStatus, SplitsEachPathsCountsIntoAcceptedActiveAndStale) {
    // f and g are two distinct fingerprints, so a case can pair groups with different names and
    // show whose fingerprint and lines the status takes.
    const std::string f = "sha256:" + std::string(64, 'f');
    const std::string g = "sha256:" + std::string(64, 'e');
    struct Case {
        std::string name;
        std::optional<BaselineGroup> current;
        std::optional<BaselineGroup> stored;
        std::string named;               // fingerprint and lines of the status
        std::vector<std::string> paths;  // "path accepted/active/stale"
        DebtCounts summary;
    };
    // In the third case a.py is 1 on both sides (1/0/0), b.py exists only in the scan (0/2/0) and
    // c.py only in the baseline (0/0/4), for a summary of 1, 2, 4. The stored side lists b.py
    // before a.py in the fourth case, yet the rows come out sorted by path.
    const Case cases[] = {
        {"one more now",
         BaselineGroup{f, 4, {{"a.py", 3}}},
         BaselineGroup{f, 4, {{"a.py", 2}}},
         f + " 4",
         {"a.py 2/1/0"},
         {2, 1, 0}},
        {"one fewer now",
         BaselineGroup{f, 4, {{"a.py", 1}}},
         BaselineGroup{f, 4, {{"a.py", 2}}},
         f + " 4",
         {"a.py 1/0/1"},
         {1, 0, 1}},
        {"paths on one side only, lines from the scan",
         BaselineGroup{f, 3, {{"a.py", 1}, {"b.py", 2}}},
         BaselineGroup{g, 5, {{"a.py", 1}, {"c.py", 4}}},
         f + " 3",
         {"a.py 1/0/0", "b.py 0/2/0", "c.py 0/0/4"},
         {1, 2, 4}},
        {"gone from the scan",
         std::nullopt,
         BaselineGroup{g, 5, {{"b.py", 2}, {"a.py", 1}}},
         g + " 5",
         {"a.py 0/0/1", "b.py 0/0/2"},
         {0, 0, 3}},
        {"new in the scan",
         BaselineGroup{f, 3, {{"a.py", 2}}},
         std::nullopt,
         f + " 3",
         {"a.py 0/2/0"},
         {0, 2, 0}},
    };
    for (const Case& c : cases) {
        // Each optional is turned into the nullable pointer the function takes; an absent side
        // becomes null.
        auto status = compare_group_status(c.current ? &*c.current : nullptr,
                                           c.stored ? &*c.stored : nullptr);
        ASSERT_TRUE(status) << c.name;
        EXPECT_EQ(status->fingerprint + " " + std::to_string(status->lines), c.named) << c.name;
        std::vector<std::string> paths;
        for (const BaselineStatusPath& path : status->paths)
            paths.push_back(describe(path));
        EXPECT_EQ(paths, c.paths) << c.name;
        EXPECT_EQ(status->summary, c.summary) << c.name;
    }
    // Both sides null is the one input that fails.
    auto neither = compare_group_status(nullptr, nullptr);
    ASSERT_FALSE(neither);
    EXPECT_EQ(neither.error().message(),
              "baseline comparison group must exist in current or baseline state");
}

// a.py drops from 2 to 1 and b.py, absent from the scan, is dropped. c.py, which exists only in
// the scan, is not added. d.py stays at 3 although the scan has 7. The stored lines, 4, are kept
// over the scan's 9.
TEST(PruneGroup, LowersCountsToWhatRemainsAndNeverRaisesThem) {
    const std::string f = "sha256:" + std::string(64, 'f');
    const BaselineGroup stored{f, 4, {{"a.py", 2}, {"b.py", 1}, {"d.py", 3}}};
    const BaselineGroup current{f, 9, {{"a.py", 1}, {"c.py", 5}, {"d.py", 7}}};
    EXPECT_EQ(prune_group(stored, current), (BaselineGroup{f, 4, {{"a.py", 1}, {"d.py", 3}}}));
}

// A project under /p where the lines "x = 1", "y = 2" occur in a.py, b.py
// and c.py, and "u = 1", "v = 2" in b.py and c.py.
class CompareBaseline : public ::testing::Test {
  protected:
    // File indices 0, 1 and 2 in the groups below refer to a.py, b.py and c.py in this order.
    const std::vector<PreparedFile> files = {
        make_file("/p/a.py", {"x = 1", "y = 2"}),
        make_file("/p/b.py", {"x = 1", "y = 2", "u = 1", "v = 2"}),
        make_file("/p/c.py", {"u = 1", "v = 2", "x = 1", "y = 2"}),
    };
    // xy_in_ab and xy_in_abc cover the same text. The tests rely on them having one fingerprint,
    // which is why both show up as "xy".
    const DuplicateGroup xy_in_ab{{{0, 0, 2}, {1, 0, 2}}, 2, 2};
    const DuplicateGroup xy_in_abc{{{0, 0, 2}, {1, 0, 2}, {2, 2, 2}}, 2, 2};
    const DuplicateGroup uv{{{1, 2, 2}, {2, 0, 2}}, 2, 2};
    // A fixed normalization, used for every baseline built here and for every comparison.
    const BaselineNormalization normalization{.ignore_comments = false,
                                              .ignore_docstrings = true,
                                              .ignore_imports = true,
                                              .ignore_signatures = false};

    // Builds baselines rooted at "/p", the same root the comparisons use, so the stored paths
    // match the scan's.
    Baseline baseline_of(std::vector<DuplicateGroup> groups) const {
        auto baseline = build_baseline(files, groups, normalization, "/p");
        EXPECT_TRUE(baseline) << baseline.error().message();
        return *baseline;
    }

    std::string name_of(const std::string& fingerprint) const {
        for (const auto& [name, group] : {std::pair{"xy", xy_in_ab}, std::pair{"uv", uv}}) {
            // xy_in_ab stands for both xy groups, because they share a fingerprint; any other
            // fingerprint is returned unchanged.
            if (*group_fingerprint(files, group) == fingerprint) return name;
        }
        return fingerprint;
    }

    // Every status group as "name path accepted/active/stale" lines.
    std::vector<std::string> status_rows(const BaselineComparison& comparison) const {
        // Rows follow comparison.groups, so the expected row order also checks the sort by
        // fingerprint.
        std::vector<std::string> rows;
        for (const BaselineStatusGroup& group : comparison.groups) {
            for (const BaselineStatusPath& path : group.paths)
                rows.push_back(name_of(group.fingerprint) + " " + describe(path));
        }
        return rows;
    }
};

TEST_F(CompareBaseline, KeepsGroupsWithNewOccurrencesAndPrunesVanishedDebt) {
    struct Case {
        std::string name;
        std::vector<DuplicateGroup> stored;  // what the baseline was built from
        std::vector<DuplicateGroup> scan;
        std::vector<DuplicateGroup> active;
        std::vector<std::string> rows;
        DebtCounts summary;
        std::vector<DuplicateGroup> pruned;  // what the pruned baseline equals a build of
    };
    // In "a third copy" the new c.py copy is 0/1/0, so the whole xy_in_abc group becomes active,
    // while the pruned baseline stays at xy_in_ab because pruning never raises counts. In "a
    // vanished group" the leftover uv rows come before xy, which shows that the sort by
    // fingerprint, not scan order, decides the order. "No groups left" expects a pruned baseline
    // equal to an empty build, with the normalization kept.
    const Case cases[] = {
        {"all debt still there",
         {xy_in_abc, uv},
         {uv, xy_in_abc},
         {},
         {"uv b.py 1/0/0", "uv c.py 1/0/0", "xy a.py 1/0/0", "xy b.py 1/0/0", "xy c.py 1/0/0"},
         {5, 0, 0},
         {xy_in_abc, uv}},
        {"a third copy reports the group whole",
         {xy_in_ab, uv},
         {xy_in_abc, uv},
         {xy_in_abc},
         {"uv b.py 1/0/0", "uv c.py 1/0/0", "xy a.py 1/0/0", "xy b.py 1/0/0", "xy c.py 0/1/0"},
         {4, 1, 0},
         {xy_in_ab, uv}},
        {"a removed copy is stale",
         {xy_in_abc},
         {xy_in_ab},
         {},
         {"xy a.py 1/0/0", "xy b.py 1/0/0", "xy c.py 0/0/1"},
         {2, 0, 1},
         {xy_in_ab}},
        {"a vanished group is stale everywhere",
         {xy_in_ab, uv},
         {xy_in_ab},
         {},
         {"uv b.py 0/0/1", "uv c.py 0/0/1", "xy a.py 1/0/0", "xy b.py 1/0/0"},
         {2, 0, 2},
         {xy_in_ab}},
        {"an unknown group is reported",
         {xy_in_ab},
         {uv, xy_in_ab},
         {uv},
         {"uv b.py 0/1/0", "uv c.py 0/1/0", "xy a.py 1/0/0", "xy b.py 1/0/0"},
         {2, 2, 0},
         {xy_in_ab}},
        {"no groups left keeps the file's settings",
         {xy_in_ab, uv},
         {},
         {},
         {"uv b.py 0/0/1", "uv c.py 0/0/1", "xy a.py 0/0/1", "xy b.py 0/0/1"},
         {0, 0, 4},
         {}},
    };
    for (const Case& c : cases) {
        const Baseline baseline = baseline_of(c.stored);
        auto comparison = compare_baseline(files, c.scan, baseline, normalization, "/p");
        ASSERT_TRUE(comparison) << c.name << ": " << comparison.error().message();
        EXPECT_EQ(comparison->active, c.active) << c.name;
        EXPECT_EQ(status_rows(*comparison), c.rows) << c.name;
        EXPECT_EQ(comparison->summary, c.summary) << c.name;
        EXPECT_EQ(comparison->schema_version, 1) << c.name;
        // Comparing with a fresh build of the expected groups checks the version, the
        // normalization, the groups and their order all at once.
        EXPECT_EQ(comparison->pruned, baseline_of(c.pruned)) << c.name;

        // filter_active_groups must agree with the comparison's active list for every case.
        auto active = filter_active_groups(files, c.scan, baseline, normalization, "/p");
        ASSERT_TRUE(active) << c.name;
        EXPECT_EQ(*active, c.active) << c.name;
    }
}

// With the root set to /p/sub, /p/a.py lies outside it, so the build fails. Its message is passed
// through unchanged.
TEST_F(CompareBaseline, EndsOnAGroupThatCannotBeBuilt) {
    const Baseline baseline = baseline_of({xy_in_ab});
    auto comparison = compare_baseline(files, {xy_in_ab, uv}, baseline, normalization, "/p/sub");
    ASSERT_FALSE(comparison);
    EXPECT_EQ(comparison.error().message(),
              "source path \"/p/a.py\" is outside project root \"/p/sub\"");
}

TEST_F(CompareBaseline, RewritesTheFileOnlyWhenPruningChangesIt) {
    TempTree tree("prune");
    const fs::path path = tree.path("b.json");
    const Baseline full = baseline_of({xy_in_abc, uv});
    ASSERT_TRUE(write_baseline(path, full));
    // An old time, so that any rewrite would show.
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(48));
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    // Scanning exactly what the baseline holds prunes nothing, so the two serialized texts are
    // equal and nothing is written.
    auto unchanged = compare_baseline(files, {xy_in_abc, uv}, full, normalization, "/p");
    ASSERT_TRUE(unchanged);
    auto written = write_pruned_baseline(path, full, unchanged->pruned);
    ASSERT_TRUE(written) << written.error().error.message();
    EXPECT_FALSE(*written);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // The same inode and the same modification time, down to the nanosecond, show the file was
    // neither replaced nor rewritten.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    // Here uv is gone and the c.py copy of xy was removed, so the pruned baseline equals a build
    // of xy_in_ab and the file is rewritten.
    auto shrunk = compare_baseline(files, {xy_in_ab}, full, normalization, "/p");
    ASSERT_TRUE(shrunk);
    written = write_pruned_baseline(path, full, shrunk->pruned);
    ASSERT_TRUE(written) << written.error().error.message();
    EXPECT_TRUE(*written);
    EXPECT_EQ(slurp(path), *serialize_baseline(baseline_of({xy_in_ab})));
}

TEST_F(CompareBaseline, NamesThePruningStepThatFailed) {
    TempTree tree("prune");
    const Baseline full = baseline_of({xy_in_abc});
    const Baseline pruned = baseline_of({xy_in_ab});
    // Version 7 makes the baseline as read fail to serialize, and a zero count makes the pruned
    // one fail; a path in a directory that does not exist makes the write fail.
    Baseline wrong_version = full;
    wrong_version.version = 7;
    Baseline bad_group = pruned;
    bad_group.groups.front().occurrences.front().count = 0;
    struct Case {
        std::string name;
        Baseline as_read;
        Baseline pruned;
        fs::path path;
        PruneError expected;
    };
    const std::string version_7 = "unsupported baseline schema version 7; supported version is 1";
    const fs::path missing = tree.path("missing/b.json");
    const Case cases[] = {
        {"the baseline as read",
         wrong_version,
         pruned,
         tree.path("b.json"),
         {BaselineStage::SerializeBeforePruning, {BaselineErrorKind::Version, version_7}}},
        {"the pruned baseline",
         full,
         bad_group,
         tree.path("b.json"),
         {BaselineStage::SerializePruned,
          {BaselineErrorKind::ZeroCount, "baseline occurrence count for \"a.py\" in group " +
                                             full.groups.front().fingerprint +
                                             " must be at least 1"}}},
        {"writing",
         full,
         pruned,
         missing,
         {BaselineStage::Prune,
          {BaselineErrorKind::Write,
           "failed to write baseline " + quote_path(missing) + ": No such file or directory"}}},
    };
    for (const Case& c : cases) {
        auto written = write_pruned_baseline(c.path, c.as_read, c.pruned);
        ASSERT_FALSE(written) << c.name;
        EXPECT_EQ(written.error(), c.expected) << c.name;
    }
    // No case creates b.json: the first two fail before any write, and the third tries to write
    // into the missing directory.
    EXPECT_FALSE(fs::exists(tree.path("b.json")));
}

}  // namespace
}  // namespace dovo
