#include "common/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace dovo {
namespace {

TEST(Utf8, DecodesValidSequencesAndRejectsMalformedOnes) {
    struct Case {
        std::string bytes;
        char32_t code_point;
        uint32_t length;
        bool valid;
    };
    const Case cases[] = {
        {"A", U'A', 1, true},
        {"\xc3\xa9", 0xE9, 2, true},
        {"\xe2\x82\xac", 0x20AC, 3, true},
        {"\xf0\x9d\x9f\x8e", 0x1D7CE, 4, true},
        {"\xc0\xaf", 0xFFFD, 1, false},          // overlong lead byte
        {"\xe0\x80\xaf", 0xFFFD, 1, false},      // overlong three-byte form
        {"\xed\xa0\x80", 0xFFFD, 1, false},      // surrogate
        {"\xf4\x90\x80\x80", 0xFFFD, 1, false},  // beyond U+10FFFF
        {"\xe2\x82", 0xFFFD, 2, false},          // truncated at the end
        {"\xe2\x82"
         "A",
         0xFFFD, 2, false},          // truncated before ASCII
        {"\x80", 0xFFFD, 1, false},  // lone continuation byte
    };
    for (const Case& c : cases) {
        const Utf8Step step = decode_utf8(c.bytes, 0);
        EXPECT_EQ(step.code_point, c.code_point) << c.bytes;
        EXPECT_EQ(step.length, c.length) << c.bytes;
        EXPECT_EQ(step.valid, c.valid) << c.bytes;
    }
}

TEST(Utf8, ValidationLossyTextAndCounts) {
    EXPECT_TRUE(is_valid_utf8("plain \xe6\x97\xa5"));
    EXPECT_EQ(first_invalid_utf8("ab\xff"
                                 "c"),
              2u);
    EXPECT_EQ(first_invalid_utf8("abc"), 3u);
    // One replacement per maximal invalid subpart.
    EXPECT_EQ(to_utf8_lossy("a\xe2\x82"
                            "b\xff\xfe"),
              "a\xef\xbf\xbd"
              "b\xef\xbf\xbd\xef\xbf\xbd");
    EXPECT_EQ(count_code_points("a\xc3\xa9\xe2\x82\xac\xf0\x9d\x9f\x8e"), 4u);
    std::string out;
    for (char32_t c : {U'a', char32_t{0xE9}, char32_t{0x20AC}, char32_t{0x1D7CE}})
        append_utf8(out, c);
    EXPECT_EQ(out, "a\xc3\xa9\xe2\x82\xac\xf0\x9d\x9f\x8e");
}

// ASCII is skipped in blocks; a fault at any place relative to a block, or
// a sequence that straddles two blocks, must still be found where it starts.
TEST(Utf8, FirstInvalidByteAtEveryPlaceInLongText) {
    for (size_t at = 0; at < 40; ++at) {
        std::string text(40, 'a');
        text[at] = '\xff';
        EXPECT_EQ(first_invalid_utf8(text), at) << at;
        std::string truncated = std::string(at, 'a') + "\xe6\x97" + std::string(20, 'b');
        EXPECT_EQ(first_invalid_utf8(truncated), at) << at;
        std::string valid = std::string(at, 'a') + "\xe6\x97\xa5" + std::string(20, 'b');
        EXPECT_EQ(first_invalid_utf8(valid), valid.size()) << at;
    }
}

}  // namespace
}  // namespace dovo
