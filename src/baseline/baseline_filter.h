#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "baseline/baseline.h"
#include "common/result.h"
#include "common/version.h"
#include "preparation/model.h"

namespace dovo {

// Occurrences the baseline accepts, new ones (active) and ones it still lists
// although they are gone (stale).
struct DebtCounts {
    uint64_t accepted = 0;
    uint64_t active = 0;
    uint64_t stale = 0;

    bool operator==(const DebtCounts&) const = default;
};

// The comparison for one path of one group.
struct BaselineStatusPath {
    std::string path;  // project-relative, as in the baseline
    uint64_t accepted = 0;
    uint64_t active = 0;
    uint64_t stale = 0;

    bool operator==(const BaselineStatusPath&) const = default;
};

// The comparison for one group of the scan, the baseline or both.
struct BaselineStatusGroup {
    std::string fingerprint;
    uint32_t lines = 0;
    std::vector<BaselineStatusPath> paths;  // sorted by path
    DebtCounts summary;                     // sums over `paths`

    bool operator==(const BaselineStatusGroup&) const = default;
};

struct BaselineComparison {
    // The scan's groups with at least one active occurrence, whole and in
    // scan order: what a report must still show.
    std::vector<DuplicateGroup> active;
    // One per scan group and per baseline group the scan no longer has,
    // sorted by fingerprint (stable).
    std::vector<BaselineStatusGroup> groups;
    DebtCounts summary;  // sums over `groups`
    uint8_t schema_version = static_cast<uint8_t>(baseline_status_schema_version);
    // The baseline as read, less the debt that no longer exists.
    Baseline pruned;
};

// The matching rule for one group, path by path: accepted is the smaller of
// the two counts, the excess of the scan is active, the excess of the
// baseline stale. Either group may be absent (null), not both.
Result<BaselineStatusGroup, BaselineError> compare_group_status(const BaselineGroup* current,
                                                                const BaselineGroup* stored);

// The stored group with each path's count lowered to what the scan still has
// there and paths the scan no longer has dropped; never raises a count, so
// new duplication cannot enter the baseline by pruning.
BaselineGroup prune_group(const BaselineGroup& stored, const BaselineGroup& current);

// Compares the scan's groups (taken over) with a baseline as read. Groups
// match by fingerprint alone. `files` is the path-sorted list the groups
// point into; `normalization` and `project_root` are the run's.
Result<BaselineComparison, BaselineError> compare_baseline(
    std::span<const PreparedFile> files, std::vector<DuplicateGroup> groups,
    const Baseline& baseline, const BaselineNormalization& normalization,
    const std::filesystem::path& project_root);

// The groups a report with this baseline must still show.
Result<std::vector<DuplicateGroup>, BaselineError> filter_active_groups(
    std::span<const PreparedFile> files, std::vector<DuplicateGroup> groups,
    const Baseline& baseline, const BaselineNormalization& normalization,
    const std::filesystem::path& project_root);

// A failed pruning step: which one (for the run's words) and why.
struct PruneError {
    BaselineStage stage = BaselineStage::Prune;
    BaselineError error;

    bool operator==(const PruneError&) const = default;
};

// Serializes the baseline as read and the pruned one and replaces the file
// only when the two texts differ, so a baseline without stale debt is left
// untouched, not rewritten. True when the file was written.
Result<bool, PruneError> write_pruned_baseline(const std::filesystem::path& path,
                                               const Baseline& as_read, const Baseline& pruned);

}  // namespace dovo
