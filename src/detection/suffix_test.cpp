/*
 * Tests build_suffix_array, its wide variant and build_lcp_array against naive references. The
 * references are a comparison sort of all suffix starts and a direct prefix scan between
 * neighbours in that order. Hand-checked small cases, random texts and structured texts run
 * through both index widths and then the LCP builder. A last test checks each rejection kind with
 * its exact message.
 */
#include "detection/suffix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <numeric>
#include <random>

namespace dovo {
namespace {

// std::lexicographical_compare puts a proper prefix first, the order build_suffix_array promises.
// Each comparison may read a whole suffix, which is why the test texts stay within a few thousand
// symbols.
std::vector<uint32_t> naive_suffix_array(const std::vector<uint32_t>& s) {
    std::vector<uint32_t> order(s.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return std::lexicographical_compare(s.begin() + a, s.end(), s.begin() + b, s.end());
    });
    return order;
}

// Entry 0 stays 0. Each later entry counts equal symbols of the suffixes at r-1 and r until either
// one ends.
std::vector<uint32_t> naive_lcp(const std::vector<uint32_t>& s, const std::vector<uint32_t>& sa) {
    std::vector<uint32_t> lcp(s.size(), 0);
    for (size_t r = 1; r < sa.size(); ++r) {
        uint32_t h = 0;
        while (sa[r] + h < s.size() && sa[r - 1] + h < s.size() &&
               s[sa[r] + h] == s[sa[r - 1] + h]) {
            ++h;
        }
        lcp[r] = h;
    }
    return lcp;
}

TEST(SuffixTest, SmallSequences) {
    struct Case {
        std::vector<uint32_t> symbols;
        std::vector<uint32_t> suffix_array;
        std::vector<uint32_t> lcp;
    };
    // Example {0, 0, 0, 0}: shorter suffixes sort first, giving 3, 2, 1, 0, and each shares its
    // whole length with the one before, giving 0, 1, 2, 3. In the last case 4000000000 exceeds 2 *
    // 3 + 1024, so sort_all_suffixes renumbers 5 to 0 and 4000000000 to 1 before sorting.
    const Case cases[] = {
        {{}, {}, {}},
        {{7}, {0}, {0}},
        {{3, 1, 2}, {1, 2, 0}, {0, 0, 0}},  // all distinct: no common prefixes
        {{0, 0, 0, 0}, {3, 2, 1, 0}, {0, 1, 2, 3}},
        // a b a b a with a unique separator after it
        {{0, 1, 0, 1, 0, 2}, {0, 2, 4, 1, 3, 5}, {0, 3, 1, 0, 2, 0}},
        // huge symbol values take the comparison-sort start
        {{4000000000u, 5, 4000000000u}, {1, 2, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        auto sa = build_suffix_array(c.symbols);
        ASSERT_TRUE(sa);
        EXPECT_EQ(*sa, c.suffix_array);
        auto lcp = build_lcp_array(c.symbols, *sa);
        ASSERT_TRUE(lcp);
        EXPECT_EQ(*lcp, c.lcp);
    }
}

// Random texts over alphabets from one symbol to more symbols than
// positions, some drawn in runs of one symbol, some shifted far above their
// length (which renumbers them first); each sorted in both index widths.
TEST(SuffixTest, MatchesNaiveSortOnRandomSequences) {
    std::mt19937 random(12345);
    const size_t alphabets[] = {1, 2, 3, 4, 16, 300, 5000};
    for (int round = 0; round < 700; ++round) {
        // n may be 0, so empty texts are included. Sizes grow in three bands: below 60, 600 and
        // 2000.
        const size_t n = random() % (round < 400 ? 60 : round < 650 ? 600 : 2000);
        const size_t alphabet = alphabets[random() % std::size(alphabets)];
        // In every third round a symbol repeats up to 12 times in a row, giving long equal
        // stretches.
        const size_t longest_run = round % 3 == 0 ? 1 + random() % 12 : 1;
        // Every seventh round adds 3000000000, far above 2n + 1024 for any n here, so the dense
        // renumbering path runs.
        const uint32_t shift = round % 7 == 0 ? 3000000000u : 0;
        std::vector<uint32_t> s;
        while (s.size() < n) {
            const auto symbol = static_cast<uint32_t>(random() % alphabet) + shift;
            // The run is clipped to what is left, so the text ends at exactly n symbols.
            s.insert(s.end(), std::min(1 + random() % longest_run, n - s.size()), symbol);
        }
        const auto expected = naive_suffix_array(s);
        // The wide entry point runs 64-bit indexes even on these short texts, so both widths are
        // compared with the naive order.
        for (auto build : {build_suffix_array, build_suffix_array_wide}) {
            auto sa = build(s);
            ASSERT_TRUE(sa);
            ASSERT_EQ(*sa, expected) << "round " << round;
        }
        // The LCP builder takes the naive order as input, so it is checked independently of both
        // suffix array builders.
        auto lcp = build_lcp_array(s, expected);
        ASSERT_TRUE(lcp);
        ASSERT_EQ(*lcp, naive_lcp(s, expected)) << "round " << round;
    }
}

// Longer texts whose suffix order needs several levels of reduction (the
// Fibonacci word and periodic texts), none at all (monotone texts), or mixes
// unique separators with long repeated runs as a corpus does.
TEST(SuffixTest, MatchesNaiveSortOnStructuredSequences) {
    // Each step appends the previous word to the current one. The loop stops at the first word of
    // 1500 symbols or more.
    auto fibonacci = [] {
        std::vector<uint32_t> a = {0}, b = {0, 1};
        while (b.size() < 1500) {
            std::vector<uint32_t> next = b;
            next.insert(next.end(), a.begin(), a.end());
            a = std::move(b);
            b = std::move(next);
        }
        return b;
    };
    auto generated = [](size_t n, auto symbol) {
        std::vector<uint32_t> s(n);
        for (size_t i = 0; i < n; ++i)
            s[i] = static_cast<uint32_t>(symbol(i));
        return s;
    };
    // Each run holds up to 39 copies of one of three line symbols, about a quarter of them
    // replaced by a random symbol below 50. Each run is closed by a separator that starts at 50
    // and rises, so separators are unique and never equal a line symbol.
    auto corpus_like = [] {
        std::mt19937 random(7);
        std::vector<uint32_t> s;
        uint32_t separator = 50;
        while (s.size() < 1500) {
            const size_t run = random() % 40;
            const auto line = static_cast<uint32_t>(random() % 3);
            for (size_t i = 0; i < run; ++i)
                s.push_back(random() % 4 == 0 ? static_cast<uint32_t>(random() % 50) : line);
            s.push_back(separator++);
        }
        return s;
    };
    struct Case {
        const char* name;
        std::vector<uint32_t> symbols;
    };
    // "runs of doubling length": bit_width(i + 1) yields 1 once, 2 twice, 3 four times, and so on
    // up to 10, which fills exactly 1023 positions. "sparse large symbols" has only five values,
    // all far above 2 * 900 + 1024, so they are renumbered 0 to 4.
    const Case cases[] = {
        {"fibonacci word", fibonacci()},
        {"period 3", generated(1200, [](size_t i) { return i % 3; })},
        {"period 7 with a tail", generated(1201, [](size_t i) { return i < 1190 ? i % 7 : 9; })},
        {"one symbol", generated(1000, [](size_t) { return 5; })},
        {"increasing", generated(1000, [](size_t i) { return i; })},
        {"decreasing", generated(1000, [](size_t i) { return 2000 - i; })},
        {"runs of doubling length",
         generated(1023, [](size_t i) { return std::bit_width(i + 1); })},
        {"corpus-like", corpus_like()},
        {"sparse large symbols",
         generated(900, [](size_t i) { return 4000000000u - (i % 5) * 7; })},
    };
    for (const Case& c : cases) {
        const auto expected = naive_suffix_array(c.symbols);
        for (auto build : {build_suffix_array, build_suffix_array_wide}) {
            auto sa = build(c.symbols);
            ASSERT_TRUE(sa);
            ASSERT_EQ(*sa, expected) << c.name;
        }
        auto lcp = build_lcp_array(c.symbols, expected);
        ASSERT_TRUE(lcp);
        ASSERT_EQ(*lcp, naive_lcp(c.symbols, expected)) << c.name;
    }
}

// Each suffix array over {1, 2, 3} breaks a different check. The length is compared before any
// position is read, and in {1, 0, 1} the duplicate is found only at the third entry.
TEST(SuffixTest, LcpRejectsInconsistentSuffixArrays) {
    const std::vector<uint32_t> s = {1, 2, 3};
    struct Case {
        std::vector<uint32_t> suffix_array;
        SuffixErrorKind kind;
        std::string message;
    };
    const Case cases[] = {
        {{0, 1},
         SuffixErrorKind::LengthMismatch,
         "suffix array length 2 does not match token length 3"},
        {{0, 3, 1},
         SuffixErrorKind::PositionOutOfRange,
         "suffix array position 3 is outside corpus length 3"},
        {{1, 0, 1},
         SuffixErrorKind::DuplicatePosition,
         "suffix array contains duplicate position 1"},
    };
    for (const Case& c : cases) {
        auto lcp = build_lcp_array(s, c.suffix_array);
        ASSERT_FALSE(lcp);
        EXPECT_EQ(lcp.error().kind, c.kind);
        EXPECT_EQ(lcp.error().message(), c.message);
    }
}

}  // namespace
}  // namespace dovo
