#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dovo {

// The one way a text is cut into physical lines, shared by preparation and
// source display: the text is split after every "\n"; a last piece without
// "\n" is a line when it is not empty; a lone "\r" does not split lines. The
// content of a line stops before its "\n" and one "\r" right in front of it.

// What becomes of a "\r" that ends a last line without "\n": preparation
// drops it like a line end; source display keeps the text as written.
enum class FinalCarriageReturn : uint8_t { Drop, Keep };

struct PhysicalLine {
    size_t start = 0;
    size_t content_end = 0;
    size_t end = 0;  // start of the next line
};

// The first "\n" at or after `start`, or npos. Lines are short, and a call
// to find each one costs more than searching 16 bytes at a time here.
inline size_t find_newline(std::string_view text, size_t start) {
    size_t from = start;
#if defined(__SSE2__)
    const __m128i newlines = _mm_set1_epi8('\n');
    for (; from + 16 <= text.size(); from += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
        const auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, newlines)));
        if (hits != 0) return from + static_cast<size_t>(std::countr_zero(hits));
    }
#endif
    return text.find('\n', from);
}

// The line that starts at `start`; requires start < text.size().
inline PhysicalLine physical_line_at(std::string_view text, size_t start,
                                     FinalCarriageReturn final_cr = FinalCarriageReturn::Drop) {
    const size_t newline = find_newline(text, start);
    PhysicalLine line{start, 0, 0};
    if (newline == text.npos) {
        line.end = text.size();
        line.content_end = text.size();
        if (final_cr == FinalCarriageReturn::Keep) return line;
    } else {
        line.end = newline + 1;
        line.content_end = newline;
    }
    if (line.content_end > start && text[line.content_end - 1] == '\r') --line.content_end;
    return line;
}

// Takes the next line off the front of `rest` for display: its content, a
// final "\r" kept. False when nothing is left; an empty text has no lines.
inline bool next_line(std::string_view& rest, std::string_view& line) {
    if (rest.empty()) return false;
    const PhysicalLine physical = physical_line_at(rest, 0, FinalCarriageReturn::Keep);
    line = rest.substr(0, physical.content_end);
    rest.remove_prefix(physical.end);
    return true;
}

}  // namespace dovo
