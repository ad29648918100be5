#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace dovo {

// The representations a report can be written in: the primary output and
// every extra report file choose among these.
enum class OutputFormat : uint8_t { Text, Json, Markdown, Sarif };

inline constexpr std::array<OutputFormat, 4> all_output_formats = {
    OutputFormat::Text, OutputFormat::Json, OutputFormat::Markdown, OutputFormat::Sarif};

// "text", "json", "markdown", "sarif": the names on the command line and in
// documents.
std::string_view format_name(OutputFormat format);
std::optional<OutputFormat> format_from_name(std::string_view name);

}  // namespace dovo
