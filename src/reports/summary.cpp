#include "reports/summary.h"

#include <algorithm>
#include <map>
#include <set>

namespace dovo {
namespace {

void count_classification(Summary& summary, const Finding& finding) {
    switch (finding.context) {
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
    switch (finding.scope) {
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
    switch (finding.distribution) {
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

bool hotspot_before(const Hotspot& a, const Hotspot& b) {
    if (a.groups != b.groups) return a.groups > b.groups;
    if (a.occurrences != b.occurrences) return a.occurrences > b.occurrences;
    return a.path < b.path;
}

}  // namespace

Summary build_summary(const Report& report, IgnoreFiles ignore_files) {
    Summary summary;
    summary.tool_version = report.tool_version;
    summary.complete = report.complete;
    summary.analysis = SummaryAnalysis{report.analysis, ignore_files == IgnoreFiles::Respect};
    summary.errors = report.errors;
    summary.files = report.files;
    summary.source_lines = report.source_lines;
    summary.analyzed_lines = report.analyzed_lines;
    summary.duplicate_groups = report.duplicate_groups;
    summary.duplicate_lines = report.duplicate_lines;
    summary.duplication_percent = report.duplication_percent;

    // Ordered containers keep the walk independent of hashing.
    std::map<std::string, Hotspot, std::less<>> by_path;
    for (const Finding& finding : report.findings) {
        count_classification(summary, finding);
        summary.occurrences += finding.occurrences;
        std::set<std::string_view> paths;
        for (const Location& location : finding.locations) {
            auto [entry, inserted] = by_path.try_emplace(location.path);
            if (inserted) entry->second.path = location.path;
            ++entry->second.occurrences;
            paths.insert(entry->first);
        }
        for (const std::string_view path : paths)
            ++by_path.find(path)->second.groups;
    }
    summary.files_with_duplicates = by_path.size();

    std::vector<Hotspot> hotspots;
    hotspots.reserve(by_path.size());
    for (auto& [path, hotspot] : by_path)
        hotspots.push_back(std::move(hotspot));
    std::stable_sort(hotspots.begin(), hotspots.end(), hotspot_before);
    if (hotspots.size() > kMaxHotspots) hotspots.resize(kMaxHotspots);
    summary.hotspots = std::move(hotspots);
    return summary;
}

}  // namespace dovo
