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
    return it != ranges.begin() && static_cast<uint32_t>(c) <= std::prev(it)->last;
}

bool is_ascii_letter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(char32_t c) {
    return c >= '0' && c <= '9';
}

}  // namespace

bool is_printable(char32_t c) {
    if (c < 0x80) return c >= 0x20 && c < 0x7F;
    return in_ranges(kPrintableRanges, c);
}

bool is_xid_start(char32_t c) {
    if (c < 0x80) return is_ascii_letter(c) || c == '_';
    return in_ranges(kXidStartRanges, c);
}

bool is_xid_continue(char32_t c) {
    if (c < 0x80) return is_ascii_letter(c) || is_ascii_digit(c) || c == '_';
    return in_ranges(kXidContinueRanges, c);
}

bool is_alphabetic(char32_t c) {
    if (c < 0x80) return is_ascii_letter(c);
    return in_ranges(kAlphabeticRanges, c);
}

bool is_numeric(char32_t c) {
    if (c < 0x80) return is_ascii_digit(c);
    return in_ranges(kNumericRanges, c);
}

bool is_white_space(char32_t c) {
    if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return in_ranges(kWhiteSpaceRanges, c);
}

}  // namespace dovo
