#include "pyparse/source_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace dovo::py {
namespace {

// A problem is found wherever it falls against the 64-byte blocks that
// plain ASCII is skipped in, also after valid non-ASCII text.
TEST(SourceProblem, FoundAtEveryPlaceInLongText) {
    struct Case {
        size_t at;
        std::string bad;
        std::string message;
    };
    const std::string nul_message = "source code cannot contain null bytes";
    const std::string utf8_message =
        "Non-UTF-8 code starting with '\\xff', but no encoding declared";
    const Case cases[] = {
        {0, std::string(1, '\0'), nul_message},
        {63, std::string(1, '\0'), nul_message},
        {64, std::string(1, '\0'), nul_message},
        {127, "\xff", utf8_message},
        {128, "\xff", utf8_message},
        {199, "\xff", utf8_message},
    };
    for (const Case& c : cases) {
        std::string text(200, 'x');
        for (size_t i = 9; i < text.size(); i += 10)
            text[i] = '\n';
        text.replace(c.at, 1, c.bad);
        if (c.at > 40) text.replace(20, 2, "\xc3\xa9");  // valid UTF-8 before the problem
        auto problem = find_source_problem(text);
        ASSERT_TRUE(problem.has_value()) << c.at;
        EXPECT_EQ(problem->offset, c.at);
        EXPECT_EQ(problem->message, c.message) << c.at;
        EXPECT_EQ(problem->line_start, c.at / 10 * 10) << c.at;
    }
    EXPECT_FALSE(find_source_problem(std::string(200, 'x')).has_value());
}

}  // namespace
}  // namespace dovo::py
