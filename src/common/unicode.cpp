/*
 * Answers the beyond-ASCII half of each property query by binary search over that property's table
 * from the generated include. Each table holds inclusive code point ranges that must be sorted and
 * must not overlap.
 */
#include "common/unicode.h"

#include <algorithm>
#include <cstdint>
#include <span>

namespace dovo {
namespace {

struct CodePointRange {
    uint32_t first;
    uint32_t last;  // inclusive
};

#include "common/unicode_tables.inc"

bool in_ranges(std::span<const CodePointRange> ranges, char32_t c) {
    auto it =
        std::upper_bound(ranges.begin(), ranges.end(), static_cast<uint32_t>(c),
                         [](uint32_t value, const CodePointRange& r) { return value < r.first; });
    // upper_bound gives the first range that starts after c, so only the range before it can hold
    // c. A c below every range gets begin() and is false. With ranges [0xC0,0xD6] and [0xD8,0xF6],
    // 0xD7 lands after the first range, whose last value 0xD6 is below it, so it is rejected.
    return it != ranges.begin() && static_cast<uint32_t>(c) <= std::prev(it)->last;
}

}  // namespace

bool is_printable_beyond_ascii(char32_t c) {
    return in_ranges(kPrintableRanges, c);
}

bool is_xid_start_beyond_ascii(char32_t c) {
    return in_ranges(kXidStartRanges, c);
}

bool is_xid_continue_beyond_ascii(char32_t c) {
    return in_ranges(kXidContinueRanges, c);
}

bool is_alphabetic_beyond_ascii(char32_t c) {
    return in_ranges(kAlphabeticRanges, c);
}

bool is_numeric_beyond_ascii(char32_t c) {
    return in_ranges(kNumericRanges, c);
}

bool is_white_space_beyond_ascii(char32_t c) {
    return in_ranges(kWhiteSpaceRanges, c);
}

}  // namespace dovo
