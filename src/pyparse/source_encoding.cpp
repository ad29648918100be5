#include "pyparse/source_encoding.h"

#include <cstdio>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/utf8.h"

namespace dovo::py {
namespace {

size_t line_start_of(std::string_view text, size_t p) {
    while (p > 0 && text[p - 1] != '\n' && text[p - 1] != '\r')
        --p;
    return p;
}

#if defined(__SSE2__)
// Whether the 64 bytes from `p` are all ASCII and none is NUL: no high bit
// in their OR, no zero in their unsigned minimum.
bool plain_ascii64(const char* p) {
    const auto* v = reinterpret_cast<const __m128i*>(p);
    __m128i a = _mm_loadu_si128(v);
    __m128i b = _mm_loadu_si128(v + 1);
    __m128i c = _mm_loadu_si128(v + 2);
    __m128i d = _mm_loadu_si128(v + 3);
    __m128i any = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
    __m128i low = _mm_min_epu8(_mm_min_epu8(a, b), _mm_min_epu8(c, d));
    int high = _mm_movemask_epi8(any);
    int zero = _mm_movemask_epi8(_mm_cmpeq_epi8(low, _mm_setzero_si128()));
    return (high | zero) == 0;
}
#endif

// The offset of the first NUL byte or invalid UTF-8 sequence, or the size.
// One pass: most source is ASCII without NUL, skipped 64 bytes at a time.
size_t first_nul_or_invalid_utf8(std::string_view text) {
    const size_t size = text.size();
    size_t p = 0;
    while (p < size) {
#if defined(__SSE2__)
        if (p + 64 <= size && plain_ascii64(text.data() + p)) {
            p += 64;
            continue;
        }
#endif
        // Byte by byte to the end of this block (or of the text).
        const size_t block_end = p + 64 < size ? p + 64 : size;
        while (p < block_end) {
            const auto b = static_cast<unsigned char>(text[p]);
            if (b == 0) return p;
            if (b < 0x80) {
                ++p;
                continue;
            }
            const Utf8Step step = decode_utf8(text, p);
            if (!step.valid) return p;
            p += step.length;
        }
    }
    return size;
}

}  // namespace

std::optional<SourceProblem> find_source_problem(std::string_view source) {
    size_t bad = first_nul_or_invalid_utf8(source);
    if (bad >= source.size()) return std::nullopt;
    char buffer[96];
    if (source[bad] == '\0')
        std::snprintf(buffer, sizeof buffer, "source code cannot contain null bytes");
    else
        std::snprintf(buffer, sizeof buffer,
                      "Non-UTF-8 code starting with '\\x%02x', but no encoding declared",
                      static_cast<unsigned char>(source[bad]));
    return SourceProblem{static_cast<uint32_t>(line_start_of(source, bad)),
                         static_cast<uint32_t>(bad), buffer};
}

}  // namespace dovo::py
