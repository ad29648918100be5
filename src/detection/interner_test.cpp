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

// Hashes come from preparation; two different lines that share one must
// still get two numbers, whatever the table's size.
TEST(InternerTest, TextsWithOneHashKeepTheirOwnNumbers) {
    TextInterner interner(2);
    std::vector<std::string> texts;
    for (int i = 0; i < 100; ++i)
        texts.push_back("x = " + std::to_string(i));
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < texts.size(); ++i)
            EXPECT_EQ(interner.intern(texts[i], 42), i) << texts[i];
    }
    EXPECT_EQ(interner.size(), texts.size());
}

}  // namespace
}  // namespace dovo
