/*
 * Checks RangeSuccessor against a brute-force scan of the same range. Random arrays of 1 to 200
 * values are queried with random ranges and thresholds, and the scan's smallest value at least x,
 * or kNone, must match. Every third round draws values from only five, so duplicates abound. A
 * second test covers an empty array and a single zero.
 */
#include "detection/range_successor.h"

#include <gtest/gtest.h>

#include <random>

namespace dovo {
namespace {

TEST(RangeSuccessorTest, MatchesScanningOnRandomArrays) {
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        const size_t n = 1 + random() % 200;  // crosses 64-bit word boundaries
        std::vector<uint32_t> values(n);
        for (uint32_t& v : values)
            v = static_cast<uint32_t>(random() % (round % 3 == 0 ? 5 : 1000));
        const RangeSuccessor successor(values);
        for (int query = 0; query < 50; ++query) {
            const size_t l = random() % (n + 1);
            // r is drawn from [l, n], so empty ranges (r == l) occur and must give kNone.
            const size_t r = l + random() % (n + 1 - l);
            // x reaches 1099, above every value, which stays below 1000, so queries with no answer
            // are covered too.
            const uint64_t x = random() % 1100;
            uint32_t expected = RangeSuccessor::kNone;
            for (size_t i = l; i < r; ++i) {
                if (values[i] >= x && (expected == RangeSuccessor::kNone || values[i] < expected)) {
                    expected = values[i];
                }
            }
            ASSERT_EQ(successor.next_at_least(l, r, x), expected)
                << "n=" << n << " l=" << l << " r=" << r << " x=" << x;
        }
    }
}

TEST(RangeSuccessorTest, EmptyAndSingleValues) {
    const RangeSuccessor empty(std::vector<uint32_t>{});
    EXPECT_EQ(empty.next_at_least(0, 0, 0), RangeSuccessor::kNone);
    const RangeSuccessor zero(std::vector<uint32_t>{0});
    EXPECT_EQ(zero.next_at_least(0, 1, 0), 0u);
    EXPECT_EQ(zero.next_at_least(0, 1, 1), RangeSuccessor::kNone);
}

}  // namespace
}  // namespace dovo
