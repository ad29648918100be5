/*
 * Condenses a report into a Summary: totals copied from the report, counts of findings by context,
 * scope and distribution, the sum of occurrences, and the files with the most duplication.
 * build_summary works from finished findings, and build_summary_from_groups works from prepared
 * files and duplicate groups. Both feed each place to one HotspotCounter, then add_hotspots ranks
 * the per-path counts and keeps the top kMaxHotspots.
 */
#include "reports/summary.h"

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace dovo {
namespace {

// Each finding adds exactly one to one bucket of each of the three tallies.
void count_classification(Summary& summary, FindingContext context, FindingScope scope,
                          FindingDistribution distribution) {
    switch (context) {
        case FindingContext::Executable:
            ++summary.context.executable;
            break;
        case FindingContext::Declarative:
            ++summary.context.declarative;
            break;
        case FindingContext::Mixed:
            ++summary.context.mixed;
            break;
    }
    switch (scope) {
        case FindingScope::Function:
            ++summary.scope.function;
            break;
        case FindingScope::Module:
            ++summary.scope.module;
            break;
        case FindingScope::Class:
            ++summary.scope.class_;
            break;
        case FindingScope::Mixed:
            ++summary.scope.mixed;
            break;
    }
    switch (distribution) {
        case FindingDistribution::CrossFile:
            ++summary.distribution.cross_file;
            break;
        case FindingDistribution::SameFile:
            ++summary.distribution.same_file;
            break;
        case FindingDistribution::Hybrid:
            ++summary.distribution.hybrid;
            break;
    }
}

// More findings come first, then more occurrences, then path text ascending. Two paths with 3
// groups each are ranked by occurrences, and a full tie falls back to the path.
bool hotspot_before(const Hotspot& a, const Hotspot& b) {
    if (a.groups != b.groups) return a.groups > b.groups;
    if (a.occurrences != b.occurrences) return a.occurrences > b.occurrences;
    return a.path < b.path;
}

// Per path text: the locations there and the findings with one there. The
// locations of one file share one path text, so most lookups go by an
// identity of that file; only a new identity has its text worked out and
// looked up. `text_of` gives the path text of a new identity.
class HotspotCounter {
  public:
    // Every call adds one occurrence, but groups rises only the first time a finding index reaches
    // that path. Finding 0 with two locations in a.py gives a.py 2 occurrences and 1 group. All
    // places of one finding must be counted before the next finding's.
    template <typename TextOf>
    void count(const void* identity, const TextOf& text_of, size_t finding) {
        const size_t id = id_of(identity, text_of);
        Hotspot& hotspot = hotspots_[id];
        ++hotspot.occurrences;
        // Storing finding + 1 keeps 0 free to mean that no finding has been counted yet, so
        // finding 0 is not taken as already seen.
        if (last_finding_[id] != finding + 1) {
            last_finding_[id] = finding + 1;
            ++hotspot.groups;
        }
    }

    // Consumes the counter, moving the hotspots out in by_text_ order, which is sorted by path
    // text.
    std::vector<Hotspot> in_path_order() && {
        std::vector<Hotspot> ordered;
        ordered.reserve(hotspots_.size());
        for (const auto& [text, id] : by_text_)
            ordered.push_back(std::move(hotspots_[id]));
        return ordered;
    }

  private:
    template <typename TextOf>
    size_t id_of(const void* identity, const TextOf& text_of) {
        // Consecutive places with one identity skip both map lookups. The empty check stops the
        // initial null identity from returning id 0 before any hotspot exists.
        if (identity == last_identity_ && !hotspots_.empty()) return last_id_;
        auto [known, inserted] = by_identity_.try_emplace(identity, 0);
        if (inserted) {
            // Ordered by text, so that the walk in in_path_order is too.
            auto [entry, added] = by_text_.try_emplace(std::string(text_of()), hotspots_.size());
            // A new identity whose text is already known shares that path's existing hotspot
            // instead of adding one.
            if (added) {
                hotspots_.push_back(Hotspot{entry->first, 0, 0});
                last_finding_.push_back(0);
            }
            known->second = entry->second;
        }
        last_identity_ = identity;
        last_id_ = known->second;
        return last_id_;
    }

    std::unordered_map<const void*, size_t> by_identity_;
    std::map<std::string, size_t, std::less<>> by_text_;
    std::vector<Hotspot> hotspots_;
    std::vector<size_t> last_finding_;  // one past the last finding counted
    const void* last_identity_ = nullptr;
    size_t last_id_ = 0;
};

// The summary's settings, errors and totals, before any finding is counted.
Summary summary_totals(const Report& report, IgnoreFiles ignore_files) {
    Summary summary;
    summary.tool_version = report.tool_version;
    summary.complete = report.complete;
    // Records the analysis settings and whether ignore files were respected.
    summary.analysis = SummaryAnalysis{report.analysis, ignore_files == IgnoreFiles::Respect};
    summary.errors = report.errors;
    summary.files = report.files;
    summary.source_lines = report.source_lines;
    summary.analyzed_lines = report.analyzed_lines;
    summary.duplicate_groups = report.duplicate_groups;
    summary.duplicate_lines = report.duplicate_lines;
    summary.duplication_percent = report.duplication_percent;
    return summary;
}

void add_hotspots(Summary& summary, HotspotCounter counter) {
    std::vector<Hotspot> hotspots = std::move(counter).in_path_order();
    // Counted before truncation, so it covers every path that has a place, not just the listed
    // hotspots.
    summary.files_with_duplicates = hotspots.size();
    std::stable_sort(hotspots.begin(), hotspots.end(), hotspot_before);
    // Keeps at most kMaxHotspots entries: the first ones by hotspot_before.
    if (hotspots.size() > kMaxHotspots) hotspots.resize(kMaxHotspots);
    summary.hotspots = std::move(hotspots);
}

}  // namespace

Summary build_summary(const Report& report, IgnoreFiles ignore_files) {
    Summary summary = summary_totals(report, ignore_files);
    HotspotCounter counter;
    for (size_t index = 0; index < report.findings.size(); ++index) {
        const Finding& finding = report.findings[index];
        count_classification(summary, finding.context, finding.scope, finding.distribution);
        summary.occurrences += finding.occurrences;
        for (const Location& location : finding.locations) {
            counter.count(
                location.path.identity(), [&] { return location.path.view(); }, index);
        }
    }
    add_hotspots(summary, std::move(counter));
    return summary;
}

Result<Summary, ReportError> build_summary_from_groups(
    const Report& totals, std::span<const PreparedFile> files,
    std::span<const DuplicateGroup> groups, const std::optional<std::filesystem::path>& root,
    IgnoreFiles ignore_files) {
    // finding_traits gives one classification per group. Its error is returned before any
    // counting.
    auto traits = finding_traits(files, groups);
    if (!traits) return fail(std::move(traits).error());
    Summary summary = summary_totals(totals, ignore_files);
    HotspotCounter counter;
    for (size_t index = 0; index < groups.size(); ++index) {
        const FindingTraits& group = (*traits)[index];
        count_classification(summary, group.context, group.scope, group.distribution);
        summary.occurrences += group.occurrences;
        // finding_traits checked that every place names a file.
        for (const Occurrence& place : groups[index].occurrences) {
            // place.file indexes files. The PreparedFile's address serves as the identity, and its
            // path text is location_path taken relative to root.
            const PreparedFile& file = files[place.file];
            counter.count(
                &file, [&] { return location_path(file.path, root); }, index);
        }
    }
    add_hotspots(summary, std::move(counter));
    return summary;
}

}  // namespace dovo
