#pragma once

#include <optional>
#include <string_view>

namespace dovo {

// The code point with the given Unicode character name or name alias,
// compared without regard to ASCII case. Covers the algorithmically named
// characters too (Hangul syllables, CJK unified and compatibility ideographs,
// Tangut, Khitan and Nushu characters). Named sequences are not characters
// and are not found.
std::optional<char32_t> lookup_character_name(std::string_view name);

}  // namespace dovo
