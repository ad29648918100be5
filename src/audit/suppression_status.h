#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/version.h"
#include "config/config.h"
#include "preparation/normalize.h"
#include "preparation/suppression.h"
#include "selection/walk.h"

namespace dovo {

// A file prepared with nothing suppressed (all lines, one segment) together
// with the suppression regions its comments form.
using AuditPreparedFile = PreparedWithRegions;

// Active: a duplicate touches a line the region drops in a normal run.
// Stale: the region hides nothing.
enum class SuppressionStatusKind : uint8_t { Active, Stale };

// "active" or "stale".
std::string_view status_kind_name(SuppressionStatusKind kind);

// The settings the audit ran with, as its JSON document echoes them.
struct SuppressionAnalysis {
    uint32_t min_lines = 4;
    bool ignore_comments = true;
    bool ignore_docstrings = true;
    bool ignore_imports = true;
    bool ignore_signatures = true;
    bool same_file = true;
    bool hidden = false;
    std::vector<std::string> exclude;
    bool ignore_files = true;  // false when discovery disregarded ignore files

    bool operator==(const SuppressionAnalysis&) const = default;
};

struct SuppressionSummary {
    uint64_t total = 0;
    uint64_t active = 0;
    uint64_t stale = 0;

    bool operator==(const SuppressionSummary&) const = default;
};

struct SuppressionStatusRegion {
    std::string path;  // project-relative, or the whole path when it lies outside the root
    uint32_t start_line = 0;
    std::optional<uint32_t> end_line;  // absent for a region running to the end of the file
    SuppressionTermination termination = SuppressionTermination::Eof;
    SuppressionStatusKind status = SuppressionStatusKind::Stale;

    bool operator==(const SuppressionStatusRegion&) const = default;
};

// The audit's result: every region of every file with its status.
struct SuppressionStatus {
    uint32_t schema_version = suppression_status_schema_version;
    std::string tool_version{dovo::tool_version};
    uint64_t files = 0;  // prepared files
    SuppressionAnalysis analysis;
    SuppressionSummary summary;
    std::vector<SuppressionStatusRegion> regions;  // by path, start line, end line

    bool operator==(const SuppressionStatus&) const = default;
};

enum class SuppressionAuditErrorKind : uint8_t { Corpus, Detect, Unmappable };

struct SuppressionAuditError {
    SuppressionAuditErrorKind kind = SuppressionAuditErrorKind::Unmappable;
    std::string text;

    const std::string& message() const { return text; }
};

SuppressionAnalysis suppression_analysis(const Settings& settings, IgnoreFiles ignore_files);

// Runs duplicate detection over the audit-prepared files and marks a region
// active when some occurrence touches a line after its disable line and up
// to its enable line (or the end of the file): exactly the lines a normal
// run drops. Code inside regions takes part because nothing was suppressed.
Result<SuppressionStatus, SuppressionAuditError> build_suppression_status(
    std::vector<AuditPreparedFile> files, const Settings& settings,
    const std::filesystem::path& project_root, IgnoreFiles ignore_files);

}  // namespace dovo
