#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dovo {

// One step of UTF-8 decoding. `length` is the number of bytes consumed: the
// whole sequence when `valid`, else the length of the maximal invalid prefix
// (at least 1), as the U+FFFD substitution of the Unicode standard counts it.
struct Utf8Step {
    char32_t code_point;
    uint32_t length;
    bool valid;
};

Utf8Step decode_utf8(std::string_view text, size_t offset);

bool is_valid_utf8(std::string_view text);

// Byte offset of the first invalid sequence, or text.size() when all is valid.
size_t first_invalid_utf8(std::string_view text);

void append_utf8(std::string& out, char32_t code_point);

// The text with each invalid sequence replaced by U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);

// Number of code points in valid UTF-8 (an invalid byte counts as one).
size_t count_code_points(std::string_view text);

}  // namespace dovo
