#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "preparation/python.h"

namespace dovo {

enum class SuppressionTermination : uint8_t { Enable, Eof };

// "enable" or "eof".
std::string_view termination_name(SuppressionTermination termination);

// One region from a disable comment to the matching enable comment or the
// end of the file. Line numbers are 1-based physical lines.
struct SuppressionRegion {
    uint32_t start_line = 0;
    std::optional<uint32_t> end_line;  // set only when closed by an enable comment
    SuppressionTermination termination = SuppressionTermination::Eof;

    bool operator==(const SuppressionRegion&) const = default;
};

struct SuppressionError {
    std::string text;

    const std::string& message() const { return text; }
};

// The regions of one text from its suppression events (sorted by offset), in
// order of start line. Regions do not nest: a disable inside a region and an
// enable outside one change nothing.
Result<std::vector<SuppressionRegion>, SuppressionError> derive_suppression_regions(
    std::string_view source, std::span<const SuppressionEvent> events);

}  // namespace dovo
