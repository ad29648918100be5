/*
 * Turns a text's suppression events, sorted by offset, into regions. It walks the text one
 * physical line at a time, numbering the lines from 1 and tracking whether a region is open.
 * Events are consumed in step with the lines: each event belongs to the first line that ends past
 * its offset.
 */
#include "preparation/suppression.h"

#include <iterator>
#include <limits>

#include "preparation/physical_lines.h"

namespace dovo {

// The enum's value is the table index; the static_assert keeps the table in step with the last
// enumerator.
std::string_view termination_name(SuppressionTermination termination) {
    static constexpr std::string_view kNames[] = {"enable", "eof"};
    static_assert(std::size(kNames) == static_cast<size_t>(SuppressionTermination::Eof) + 1);
    return kNames[static_cast<size_t>(termination)];
}

Result<std::vector<SuppressionRegion>, SuppressionError> derive_suppression_regions(
    std::string_view source, std::span<const SuppressionEvent> events) {
    std::vector<SuppressionRegion> regions;
    bool open = false;
    uint32_t open_line = 0;
    size_t next_event = 0;
    uint64_t number = 0;
    for (size_t start = 0; start < source.size();) {
        PhysicalLine line = physical_line_at(source, start);
        // A line number past the uint32_t range could not be stored in a region, so the whole
        // derivation fails rather than wrapping.
        if (++number > std::numeric_limits<uint32_t>::max()) {
            return fail(SuppressionError{std::string(kTooManyPhysicalLines)});
        }
        // Events and lines both advance in offset order, so next_event never moves back and each
        // event is read once.
        for (; next_event < events.size() && events[next_event].offset < line.end; ++next_event) {
            const SuppressionEvent& event = events[next_event];
            // A disable opens a region only when none is open, and an enable closes one only when
            // one is open; any other event changes nothing, so regions never nest.
            if (!open && !event.enable) {
                open = true;
                open_line = static_cast<uint32_t>(number);
            } else if (open && event.enable) {
                open = false;
                regions.push_back(
                    {open_line, static_cast<uint32_t>(number), SuppressionTermination::Enable});
            }
        }
        start = line.end;
    }
    // A region still open at the end of the text gets no end line and ends at Eof.
    if (open) regions.push_back({open_line, std::nullopt, SuppressionTermination::Eof});
    return regions;
}

}  // namespace dovo
