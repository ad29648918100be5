/*
 * Checks lookup_character_name against a table of names and expected code points. The table covers
 * ordinary names and aliases in any case, and Hangul and CJK unified names made by rule, which
 * match only in upper case. It covers the digit-count rules of hex-suffixed range names and misses
 * such as empty, partial, trailing-space, tab-bearing and repeated-letter strings. Each entry is
 * looked up once, with its name attached to any failure.
 */
#include "common/unicode_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace dovo {
namespace {

TEST(UnicodeNames, LooksUpNamesAliasesAndAlgorithmicNames) {
    // A nullopt expectation means the name must not be found. Comparing optionals keeps a miss
    // apart from a hit on code point 0, as the NULL and NUL aliases need.
    const struct {
        std::string_view name;
        std::optional<char32_t> expected;
    } cases[] = {
        {"LATIN SMALL LETTER A", U'a'},
        {"latin small letter a", U'a'},
        {"Latin Capital Letter E With Acute", 0xC9},
        {"SPACE", U' '},
        {"EURO SIGN", 0x20AC},
        {"GRINNING FACE", 0x1F600},
        {"NULL", 0},  // alias of U+0000, which has no name of its own
        {"NUL", 0},
        {"LINE FEED", 0x0A},
        {"BYTE ORDER MARK", 0xFEFF},
        {"LATIN CAPITAL LETTER GHA", 0x01A2},  // correction alias
        {"HANGUL SYLLABLE GA", 0xAC00},
        {"HANGUL SYLLABLE HIH", 0xD7A3},
        {"HANGUL SYLLABLE GAG", 0xAC01},
        {"hangul syllable GAG", std::nullopt},  // names made by rule match in upper case only
        {"HANGUL SYLLABLE gag", std::nullopt},
        {"cjk unified ideograph-4E2D", std::nullopt},
        {"CJK UNIFIED IDEOGRAPH-4e2d", std::nullopt},
        {"CJK UNIFIED IDEOGRAPH-04E2D", 0x4E2D},
        {"cjk compatibility ideograph-f900", 0xF900},
        {"CJK COMPATIBILITY IDEOGRAPH-0F900", std::nullopt},
        {"CJK UNIFIED IDEOGRAPH-4E2D", 0x4E2D},
        {"CJK UNIFIED IDEOGRAPH-20000", 0x20000},
        {"CJK COMPATIBILITY IDEOGRAPH-F900", 0xF900},
        {"TANGUT IDEOGRAPH-17000", std::nullopt},
        {"KHITAN SMALL SCRIPT CHARACTER-18B00", 0x18B00},
        {"NUSHU CHARACTER-1B170", 0x1B170},
        // Misses.
        {"", std::nullopt},
        {"NOT A CHARACTER NAME", std::nullopt},
        {"LATIN SMALL LETTER", std::nullopt},
        {"LATIN SMALL LETTER A ", std::nullopt},
        {"CJK UNIFIED IDEOGRAPH-0041", std::nullopt},
        {"CJK UNIFIED IDEOGRAPH-4E2", std::nullopt},
        {"CJK UNIFIED IDEOGRAPH-", std::nullopt},
        {"HANGUL SYLLABLE", std::nullopt},
        {"HANGUL SYLLABLE GAX", std::nullopt},
        {"LATIN SMALL LETTER A\t61", std::nullopt},
        {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", std::nullopt},
        {"ZZZZZZ", std::nullopt},
    };
    for (const auto& c : cases) {
        // The trace names the failing entry, since the loop itself reports no index.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lookup_character_name(c.name), c.expected);
    }
}

}  // namespace
}  // namespace dovo
