/*
 * Maps each output format to its command-line name and back through one table indexed by the enum
 * value; parsing scans every format through format_name, so both directions share that table.
 */
#include "common/output_format.h"

namespace dovo {
namespace {

constexpr std::array<std::string_view, all_output_formats.size()> kNames = {"text", "json",
                                                                            "markdown", "sarif"};

}  // namespace

std::string_view format_name(OutputFormat format) {
    const auto index = static_cast<size_t>(format);
    // Out-of-range values read as "text".
    return index < kNames.size() ? kNames[index] : kNames[0];
}

std::optional<OutputFormat> format_from_name(std::string_view name) {
    for (const OutputFormat format : all_output_formats) {
        if (format_name(format) == name) return format;
    }
    return std::nullopt;
}

}  // namespace dovo
