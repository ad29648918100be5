#include "detection/interner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dovo {
namespace {

TEST(InternerTest, NumbersTextsByFirstAppearanceAndGrowsPastTheExpectedCount) {
    // Far more distinct texts than announced, so the table grows several
    // times while earlier numbers must survive.
    TextInterner interner(2);
    std::vector<std::string> texts = {"", "x = 1", "", "pass"};
    for (int i = 0; i < 500; ++i)
        texts.push_back("line " + std::to_string(i % 200));
    std::vector<uint64_t> numbers;
    for (const std::string& text : texts)
        numbers.push_back(interner.intern(text));

    EXPECT_EQ(numbers[0], 0u);
    EXPECT_EQ(numbers[1], 1u);
    EXPECT_EQ(numbers[2], 0u);
    EXPECT_EQ(numbers[3], 2u);
    for (size_t i = 4; i < texts.size(); ++i)
        EXPECT_EQ(numbers[i], 3 + (i - 4) % 200) << texts[i];
    EXPECT_EQ(interner.size(), 203u);
}

// The hash reads texts in overlapping pieces that differ by length; a byte
// left out would make texts that differ only there collide every time.
TEST(InternerTest, EveryByteOfATextChangesItsHash) {
    for (size_t size = 1; size <= 70; ++size) {
        std::string text(size, 'a');
        const uint64_t base = TextInterner::hash(text);
        for (size_t at = 0; at < size; ++at) {
            std::string changed = text;
            changed[at] = 'b';
            EXPECT_NE(TextInterner::hash(changed), base) << "size " << size << " byte " << at;
        }
    }
    // The length counts too: runs of zero bytes of different lengths.
    EXPECT_NE(TextInterner::hash(std::string(3, '\0')), TextInterner::hash(std::string(2, '\0')));
    EXPECT_NE(TextInterner::hash(std::string(17, '\0')), TextInterner::hash(std::string(16, '\0')));
}

}  // namespace
}  // namespace dovo
