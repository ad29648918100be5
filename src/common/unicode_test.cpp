#include "common/unicode.h"

#include <gtest/gtest.h>

namespace dovo {
namespace {

struct PropertyCase {
    char32_t c;
    bool printable, xid_start, xid_continue, alphabetic, numeric, white_space;
};

TEST(Unicode, PropertiesOfSampleCodePoints) {
    const PropertyCase cases[] = {
        // c        print  start  cont   alpha  num    space
        {U'a', true, true, true, true, false, false},
        {U'Z', true, true, true, true, false, false},
        {U'_', true, true, true, false, false, false},
        {U'7', true, false, true, false, true, false},
        {U' ', true, false, false, false, false, true},
        {U'\t', false, false, false, false, false, true},
        {U'\x0c', false, false, false, false, false, true},
        {U'\x1f', false, false, false, false, false, false},
        {U'\x7f', false, false, false, false, false, false},
        {U'$', true, false, false, false, false, false},
        {0x85, false, false, false, false, false, true},     // NEXT LINE (Cc)
        {0xA0, false, false, false, false, false, true},     // NO-BREAK SPACE (Zs)
        {0xAD, false, false, false, false, false, false},    // SOFT HYPHEN (Cf)
        {0xB2, true, false, false, false, true, false},      // SUPERSCRIPT TWO (No)
        {0xB7, true, false, true, false, false, false},      // MIDDLE DOT continues identifiers
        {0xE9, true, true, true, true, false, false},        // e acute
        {0x0301, true, false, true, false, false, false},    // combining acute accent
        {0x0660, true, false, true, false, true, false},     // ARABIC-INDIC DIGIT ZERO
        {0x2028, false, false, false, false, false, true},   // LINE SEPARATOR
        {0x2029, false, false, false, false, false, true},   // PARAGRAPH SEPARATOR
        {0x3000, false, false, false, false, false, true},   // IDEOGRAPHIC SPACE
        {0x2167, true, true, true, true, true, false},       // ROMAN NUMERAL EIGHT (Nl)
        {0x20AC, true, false, false, false, false, false},   // EURO SIGN
        {0x4E2D, true, true, true, true, false, false},      // CJK ideograph
        {0xAC00, true, true, true, true, false, false},      // Hangul syllable
        {0xD800, false, false, false, false, false, false},  // surrogate
        {0xE000, false, false, false, false, false, false},  // private use
        {0xFEFF, false, false, false, false, false, false},  // byte-order mark (Cf)
        {0x1D7CE, true, false, true, false, true, false},    // MATHEMATICAL BOLD DIGIT ZERO
        {0x1F600, true, false, false, false, false, false},  // emoji
        {0x0378, false, false, false, false, false, false},  // unassigned
        {0x10FFFF, false, false, false, false, false, false},
        {0x110000, false, false, false, false, false, false},
    };
    for (const PropertyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<uint32_t>(c.c));
        EXPECT_EQ(is_printable(c.c), c.printable);
        EXPECT_EQ(is_xid_start(c.c), c.xid_start);
        EXPECT_EQ(is_xid_continue(c.c), c.xid_continue);
        EXPECT_EQ(is_alphabetic(c.c), c.alphabetic);
        EXPECT_EQ(is_numeric(c.c), c.numeric);
        EXPECT_EQ(is_white_space(c.c), c.white_space);
    }
}

TEST(Unicode, RangeBoundaries) {
    // First and last code points of multi-character ranges, and their neighbours.
    EXPECT_FALSE(is_xid_start(0xBF));
    EXPECT_TRUE(is_xid_start(0xC0));
    EXPECT_TRUE(is_xid_start(0xD6));
    EXPECT_FALSE(is_xid_start(0xD7));  // multiplication sign
    EXPECT_TRUE(is_xid_start(0xD8));
    EXPECT_TRUE(is_xid_start(0x9FFF));
    EXPECT_FALSE(is_xid_start(0xA48D));
}

}  // namespace
}  // namespace dovo
