#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/result.h"
#include "common/version.h"
#include "reports/report.h"
#include "selection/ignore_files.h"

namespace dovo {

// One file's share of the duplication.
struct Hotspot {
    std::string path;
    uint64_t groups = 0;       // findings with at least one location here
    uint64_t occurrences = 0;  // locations here over all findings

    bool operator==(const Hotspot&) const = default;
};

// The report's settings plus whether discovery honoured ignore files; the
// summary JSON writes the flag right after "hidden".
struct SummaryAnalysis {
    AnalysisMetadata settings{};
    bool ignore_files = true;

    bool operator==(const SummaryAnalysis&) const = default;
};

struct ContextCounts {
    uint64_t executable = 0;
    uint64_t declarative = 0;
    uint64_t mixed = 0;

    bool operator==(const ContextCounts&) const = default;
};

struct ScopeCounts {
    uint64_t function = 0;
    uint64_t module = 0;
    uint64_t class_ = 0;
    uint64_t mixed = 0;

    bool operator==(const ScopeCounts&) const = default;
};

struct DistributionCounts {
    uint64_t cross_file = 0;
    uint64_t same_file = 0;
    uint64_t hybrid = 0;

    bool operator==(const DistributionCounts&) const = default;
};

inline constexpr size_t kMaxHotspots = 5;

struct Summary {
    uint8_t schema_version = summary_schema_version;
    std::string tool_version{dovo::tool_version};
    bool complete = true;
    SummaryAnalysis analysis{};
    std::vector<OperationalError> errors{};
    uint64_t files = 0;
    uint64_t files_with_duplicates = 0;
    uint64_t source_lines = 0;
    uint64_t analyzed_lines = 0;
    uint64_t duplicate_groups = 0;
    uint64_t occurrences = 0;
    uint64_t duplicate_lines = 0;
    double duplication_percent = 0.0;
    ContextCounts context{};
    ScopeCounts scope{};
    DistributionCounts distribution{};
    std::vector<Hotspot> hotspots{};  // at most kMaxHotspots, most groups first

    bool operator==(const Summary&) const = default;
};

Summary build_summary(const Report& report, IgnoreFiles ignore_files);

// The same summary for a report built without its findings (see
// build_report_totals), counted straight from the groups it was built from.
Result<Summary, ReportError> build_summary_from_groups(
    const Report& totals, std::span<const PreparedFile> files,
    std::span<const DuplicateGroup> groups, const std::optional<std::filesystem::path>& root,
    IgnoreFiles ignore_files);

}  // namespace dovo
