/*
 * Decodes, validates, re-encodes and counts UTF-8, with decode_utf8 as the single decoder.
 * decode_utf8 checks the lead byte and narrows the allowed second-byte range to refuse overlong
 * forms, surrogates and values above U+10FFFF. It reports how many bytes to skip.
 * first_invalid_utf8 skips ASCII in 16-byte blocks before decoding, and the other functions step
 * through text by each step's length.
 */
#include "common/utf8.h"

#include <cstring>

namespace dovo {

// offset must be below text.size(), as the lead byte is read without a bounds check.
Utf8Step decode_utf8(std::string_view text, size_t offset) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b0 = byte(offset);
    if (b0 < 0x80) return {b0, 1, true};
    uint32_t need;
    char32_t cp;
    // E0 needs A0..BF, so the value is at least 0x800; E0 80 AF would be the overlong 0x2F. F0
    // needs 90..BF, so it is at least 0x10000. F4 caps at 8F, so the value stays at most 0x10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        // C0, C1, F5..FF and lone continuation bytes are never lead bytes; each counts as one
        // invalid byte.
        return {0xFFFD, 1, false};
    }
    uint32_t used = 1;
    for (uint32_t i = 0; i < need; ++i) {
        const size_t at = offset + used;
        // The length is the bytes accepted so far. So E2 82 followed by A gives length 2, and A is
        // decoded next.
        if (at >= text.size()) return {0xFFFD, used, false};
        const unsigned char b = byte(at);
        const unsigned char min = i == 0 ? lo : 0x80;
        const unsigned char max = i == 0 ? hi : 0xBF;
        if (b < min || b > max) return {0xFFFD, used, false};
        cp = (cp << 6) | (b & 0x3F);
        ++used;
    }
    return {cp, used, true};
}

namespace {

// Whether 16 bytes from `p` are all ASCII: no byte has its high bit set.
bool ascii16(const char* p) {
    uint64_t a;
    uint64_t b;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + 8, 8);
    // OR-ing both words and masking every byte's high bit tests all 16 bytes at once; memcpy reads
    // them without alignment requirements.
    return ((a | b) & 0x8080808080808080ULL) == 0;
}

}  // namespace

size_t first_invalid_utf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        // Source text is mostly ASCII: skip it 16 bytes at a time.
        while (i + 16 <= text.size() && ascii16(text.data() + i))
            i += 16;
        if (i == text.size()) break;
        // An ASCII byte left after the block loop is stepped singly, and the block loop is tried
        // again on the next pass.
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const Utf8Step step = decode_utf8(text, i);
        if (!step.valid) return i;
        i += step.length;
    }
    return text.size();
}

bool is_valid_utf8(std::string_view text) {
    return first_invalid_utf8(text) == text.size();
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string to_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const Utf8Step step = decode_utf8(bytes, i);
        if (step.valid) {
            out.append(bytes.substr(i, step.length));
        } else {
            append_utf8(out, 0xFFFD);
        }
        i += step.length;
    }
    return out;
}

size_t count_code_points(std::string_view text) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); i += decode_utf8(text, i).length)
        ++count;
    return count;
}

}  // namespace dovo
