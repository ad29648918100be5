/*
 * Checks that Result carries a move-only value, moved out through the rvalue value(), or an error.
 */
#include "common/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace dovo {
namespace {

Result<std::unique_ptr<int>, std::string> make(bool good) {
    // fail yields a Failure<std::string>, which converts into the error side.
    if (!good) return fail(std::string("bad"));
    return std::make_unique<int>(7);
}

TEST(Result, CarriesValueOrErrorAndMovesOnlyTypes) {
    auto good = make(true);
    ASSERT_TRUE(good.ok());
    std::unique_ptr<int> owned = std::move(good).value();
    EXPECT_EQ(*owned, 7);

    auto bad = make(false);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "bad");
}

}  // namespace
}  // namespace dovo
