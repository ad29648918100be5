/*
 * Compares a scan's duplicate groups with a stored baseline and derives the baseline that remains
 * once vanished debt is removed. compare_baseline rebuilds each scan group in baseline form with
 * build_baseline and finds the stored group by fingerprint. It passes the pair to
 * compare_group_status for per-path accepted, active and stale counts, and to prune_group for the
 * shrunk stored entry. Stored groups that no scan group matched are then compared against nothing,
 * so they come out wholly stale. filter_active_groups keeps only the scan groups with new
 * occurrences, and write_pruned_baseline rewrites the file only when its serialized text would
 * change.
 */
#include "baseline/baseline_filter.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

namespace dovo {
namespace {

// Used twice: to sum a group's path rows into its summary, and to sum every group's summary into
// the comparison's.
void add(DebtCounts& total, const DebtCounts& part) {
    total.accepted += part.accepted;
    total.active += part.active;
    total.stale += part.stale;
}

}  // namespace

Result<BaselineStatusGroup, BaselineError> compare_group_status(const BaselineGroup* current,
                                                                const BaselineGroup* stored) {
    // Only the case with both sides null fails; a group on one side only is valid and yields
    // all-active or all-stale rows.
    if (current == nullptr && stored == nullptr) {
        return fail(BaselineError{BaselineErrorKind::MissingGroup,
                                  "baseline comparison group must exist in current or baseline "
                                  "state"});
    }
    // Path to (current count, stored count); ordered, so paths come out sorted.
    std::map<std::string_view, std::pair<uint64_t, uint64_t>> counts;
    // A path listed on one side only keeps 0 for the other side, because the map value-initializes
    // new pairs; for example, a.py only in the scan with 3 becomes (3, 0). A path listed twice in
    // one group keeps its last count, since the count is assigned rather than added.
    if (current != nullptr) {
        for (const BaselinePathCount& entry : current->occurrences)
            counts[entry.path].first = entry.count;
    }
    if (stored != nullptr) {
        for (const BaselinePathCount& entry : stored->occurrences)
            counts[entry.path].second = entry.count;
    }
    // The scan's fingerprint and lines win over the stored group's, even if the two groups differ.
    const BaselineGroup& named = current != nullptr ? *current : *stored;
    BaselineStatusGroup status;
    status.fingerprint = named.fingerprint;
    status.lines = named.lines;
    status.paths.reserve(counts.size());
    // With now 3 and before 2, the row is accepted 2, active 1, stale 0. In every row accepted
    // plus active equals now and accepted plus stale equals before, so at most one of active and
    // stale is nonzero.
    for (const auto& [path, pair] : counts) {
        const auto [now, before] = pair;
        BaselineStatusPath row{
            .path = std::string(path),
            .accepted = std::min(now, before),
            .active = now > before ? now - before : 0,
            .stale = before > now ? before - now : 0,
        };
        add(status.summary, DebtCounts{row.accepted, row.active, row.stale});
        status.paths.push_back(std::move(row));
    }
    return status;
}

// The result keeps the stored fingerprint, lines and path order. Paths that appear only in the
// scan are never added, because the loop runs over the stored paths.
BaselineGroup prune_group(const BaselineGroup& stored, const BaselineGroup& current) {
    std::map<std::string_view, uint32_t> now;
    for (const BaselinePathCount& entry : current.occurrences)
        now[entry.path] = entry.count;
    BaselineGroup pruned;
    pruned.fingerprint = stored.fingerprint;
    pruned.lines = stored.lines;
    for (const BaselinePathCount& entry : stored.occurrences) {
        const auto found = now.find(entry.path);
        // With stored 2 and now 1, kept is 1; with stored 3 and now 7, it stays 3; a path the scan
        // lacks gives 0 and is dropped.
        const uint32_t kept = found == now.end() ? 0 : std::min(entry.count, found->second);
        if (kept > 0) pruned.occurrences.push_back(BaselinePathCount{entry.path, kept});
    }
    return pruned;
}

Result<BaselineComparison, BaselineError> compare_baseline(
    std::span<const PreparedFile> files, std::vector<DuplicateGroup> groups,
    const Baseline& baseline, const BaselineNormalization& normalization,
    const std::filesystem::path& project_root) {
    // Fingerprint to position in the baseline's group list.
    std::map<std::string_view, size_t> stored_at;
    // If a fingerprint appears twice in the baseline, emplace keeps its first index. The later
    // copy is never matched and is reported as stale by the loop over unseen groups.
    for (size_t i = 0; i < baseline.groups.size(); ++i)
        stored_at.emplace(baseline.groups[i].fingerprint, i);
    std::vector<bool> seen(baseline.groups.size(), false);

    BaselineComparison comparison;
    // The version and normalization come from the baseline as read, not from the run's settings,
    // so a pruned baseline with no groups left still carries the file's settings.
    comparison.pruned.version = baseline.version;
    comparison.pruned.normalization = baseline.normalization;
    for (DuplicateGroup& group : groups) {
        // Building one group at a time through a one-element span makes front() that group's
        // entry. Any build failure ends the whole comparison without a partial result.
        auto built = build_baseline(files, std::span(&group, 1), normalization, project_root);
        if (!built) return fail(std::move(built).error());
        const BaselineGroup& current = built->groups.front();
        const auto found = stored_at.find(current.fingerprint);
        const BaselineGroup* stored =
            found == stored_at.end() ? nullptr : &baseline.groups[found->second];

        auto status = compare_group_status(&current, stored);
        if (!status) return fail(std::move(status).error());
        // The whole scan group is kept, every occurrence included, as soon as any single path has
        // more copies than the baseline accepts.
        if (status->summary.active > 0) comparison.active.push_back(std::move(group));
        if (stored != nullptr) {
            BaselineGroup pruned = prune_group(*stored, current);
            // A stored group whose paths all vanished is omitted rather than kept empty.
            if (!pruned.occurrences.empty()) comparison.pruned.groups.push_back(std::move(pruned));
            seen[found->second] = true;
        }
        comparison.groups.push_back(std::move(*status));
    }
    // Stored groups that no scan group claimed are compared against nothing, so all their counts
    // are stale.
    for (size_t i = 0; i < baseline.groups.size(); ++i) {
        if (seen[i]) continue;
        auto status = compare_group_status(nullptr, &baseline.groups[i]);
        if (!status) return fail(std::move(status).error());
        comparison.groups.push_back(std::move(*status));
    }

    // The sort is stable, so groups with equal fingerprints keep their relative order: scan groups
    // first, in scan order, then leftover stored ones.
    std::stable_sort(comparison.groups.begin(), comparison.groups.end(),
                     [](const BaselineStatusGroup& a, const BaselineStatusGroup& b) {
                         return a.fingerprint < b.fingerprint;
                     });
    // The pruned groups are ordered by BaselineGroup's own ordering.
    std::sort(comparison.pruned.groups.begin(), comparison.pruned.groups.end());
    for (const BaselineStatusGroup& status : comparison.groups)
        add(comparison.summary, status.summary);
    return comparison;
}

Result<std::vector<DuplicateGroup>, BaselineError> filter_active_groups(
    std::span<const PreparedFile> files, std::vector<DuplicateGroup> groups,
    const Baseline& baseline, const BaselineNormalization& normalization,
    const std::filesystem::path& project_root) {
    // The scan groups are moved in, and only the active list is returned; the status rows and the
    // pruned baseline are discarded.
    auto comparison =
        compare_baseline(files, std::move(groups), baseline, normalization, project_root);
    if (!comparison) return fail(std::move(comparison).error());
    return std::move(comparison->active);
}

Result<bool, PruneError> write_pruned_baseline(const std::filesystem::path& path,
                                               const Baseline& as_read, const Baseline& pruned) {
    // Each serialization can fail on its own input, for example an unsupported version or a zero
    // count. The failure is tagged with its stage so the caller can name which baseline failed.
    auto before = serialize_baseline(as_read);
    if (!before) {
        return fail(PruneError{BaselineStage::SerializeBeforePruning, std::move(before).error()});
    }
    auto after = serialize_baseline(pruned);
    if (!after) return fail(PruneError{BaselineStage::SerializePruned, std::move(after).error()});
    // Equal texts mean pruning removed nothing, so the file is left alone and its inode and
    // modification time are kept.
    if (*before == *after) return false;
    if (auto written = write_baseline(path, pruned); !written) {
        return fail(PruneError{BaselineStage::Prune, std::move(written).error()});
    }
    return true;
}

}  // namespace dovo
