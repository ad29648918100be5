#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/atomic_file.h"
#include "common/error.h"
#include "common/output_format.h"
#include "common/result.h"
#include "preparation/source.h"
#include "reports/report.h"
#include "reports/summary.h"

namespace dovo {

// One extra report file: where it goes (exactly as written after the "=";
// relative to the working directory) and what is written there.
struct ReportTarget {
    std::filesystem::path path;
    OutputFormat format = OutputFormat::Text;

    bool operator==(const ReportTarget&) const = default;
};

// A destination with its content ready to be written.
struct RenderedTarget {
    std::filesystem::path path;
    std::string content;
};

// Splits FORMAT=PATH at the first "="; the path may itself contain "=".
Result<ReportTarget, OperationalError> parse_report_target(std::string_view value);

// The absolute form used only to tell whether two paths name the same file:
// canonical when the path exists, the canonical parent plus the file name when
// only the parent exists, otherwise absolute with "." and ".." removed
// lexically.
Result<std::filesystem::path, OperationalError> comparison_path(const std::filesystem::path& path);

// The scan's --report values, refused when two name the same file or one
// names a source input or the active baseline. Runs before any source is
// read, so a bad value costs no analysis.
Result<std::vector<ReportTarget>, OperationalError> resolve_report_targets(
    std::span<const std::string> values, std::span<const SourceInput> inputs,
    const std::optional<std::filesystem::path>& baseline);

// The same for the modes that write only their own JSON document;
// `mode_name` is the mode's option as the user wrote it, for the message.
Result<std::vector<ReportTarget>, OperationalError> resolve_administrative_json_targets(
    std::span<const std::string> values, std::span<const std::filesystem::path> input_paths,
    std::string_view mode_name);

// Renders every target first, so that a rendering failure writes nothing,
// then writes them in order; the first failed write ends the call with the
// earlier targets written. A SARIF target is skipped for an incomplete report.
Result<Ok, OperationalError> write_report_targets(std::span<const ReportTarget> targets,
                                                  const Report& report, const Summary& summary,
                                                  const std::filesystem::path& project_root);

// Replaces one destination atomically: a reader sees the old or the whole new
// content, and a failure leaves the old content and no temporary file. The
// error's path is the destination relative to `project_root`, when under it.
// `write_function` lets tests make the write fail.
Result<Ok, OperationalError> write_atomic_output(const std::filesystem::path& path,
                                                 std::string_view content,
                                                 const std::filesystem::path& project_root,
                                                 WriteFunction write_function = nullptr);

}  // namespace dovo
