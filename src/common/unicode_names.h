#pragma once

#include <optional>
#include <string_view>

namespace dovo {

// The code point with the given Unicode character name or name alias, as
// Python's "\N{...}" escape finds it: ordinary names and aliases match in any
// ASCII case; Hangul syllable and CJK unified ideograph names, which are made
// by rule, only in upper case. Tangut ideographs have no such name; named
// sequences are not characters and are not found.
std::optional<char32_t> lookup_character_name(std::string_view name);

}  // namespace dovo
