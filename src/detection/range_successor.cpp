/*
 * Finds, for a position range [l, r) of a fixed sequence of values, the smallest value in it that
 * is at least x, using a wavelet matrix with one bit level per value bit, most significant first.
 * Each level stores every value's bit in the current order, per-word prefix counts of ones and the
 * number of zeros. It then stably partitions the values by that bit to form the next level's
 * order. A query walks down the levels and maps its range to the zero side or the one side with
 * rank0.
 */
#include "detection/range_successor.h"

#include <algorithm>
#include <bit>

namespace dovo {
namespace {

// Portable bit count: the build targets baseline x86-64, where
// std::popcount becomes a library call.
inline uint32_t count_ones(uint64_t x) {
    // Sums bits in 2-bit, then 4-bit, then 8-bit fields; the multiply adds all eight byte counts
    // into the top byte.
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
    return static_cast<uint32_t>((x * 0x0101010101010101ULL) >> 56);
}

}  // namespace

RangeSuccessor::RangeSuccessor(std::span<const uint32_t> values) {
    if (values.empty()) return;
    largest_ = *std::max_element(values.begin(), values.end());
    // At least one level, so a sequence of zeros still builds one.
    const int bits = std::max(1, static_cast<int>(std::bit_width(largest_)));
    const size_t n = values.size();
    std::vector<uint32_t> current(values.begin(), values.end());
    std::vector<uint32_t> next(n);
    levels_.resize(static_cast<size_t>(bits));
    for (int depth = 0; depth < bits; ++depth) {
        const int shift = bits - 1 - depth;
        Level& level = levels_[static_cast<size_t>(depth)];
        // One spare word and one spare prefix entry let rank0 take i == n; ones_before[w] counts
        // the ones in the words before w.
        level.words.assign(n / 64 + 1, 0);
        level.ones_before.assign(n / 64 + 2, 0);
        for (size_t i = 0; i < n; ++i) {
            if ((current[i] >> shift) & 1u) level.words[i / 64] |= uint64_t{1} << (i % 64);
        }
        for (size_t w = 0; w < level.words.size(); ++w) {
            level.ones_before[w + 1] = level.ones_before[w] + count_ones(level.words[w]);
        }
        level.zeros = n - level.ones_before[level.words.size()];
        // Stable partition: values with a zero bit first, then those with a one.
        size_t zero_at = 0;
        size_t one_at = level.zeros;
        for (const uint32_t value : current) {
            if ((value >> shift) & 1u) {
                next[one_at++] = value;
            } else {
                next[zero_at++] = value;
            }
        }
        current.swap(next);
    }
}

size_t RangeSuccessor::rank0(const Level& level, size_t i) const {
    // The ones before position i are the whole words from the prefix table plus the low bits of
    // i's own word.
    const uint64_t below = level.words[i / 64] & ((uint64_t{1} << (i % 64)) - 1);
    const size_t ones = level.ones_before[i / 64] + count_ones(below);
    return i - ones;
}

uint32_t RangeSuccessor::next_at_least(size_t l, size_t r, uint64_t x) const {
    // No answer can exist when the range is empty or x exceeds every value.
    if (levels_.empty() || l >= r || x > largest_) return kNone;
    return descend(0, l, r, x, 0, true);
}

// `bounded` is true while the value prefix chosen so far equals x's prefix;
// once a larger bit is taken, the smallest value below wins.
uint32_t RangeSuccessor::descend(size_t depth, size_t l, size_t r, uint64_t x, uint32_t prefix,
                                 bool bounded) const {
    if (l >= r) return kNone;
    if (depth == levels_.size()) return prefix;
    const Level& level = levels_[depth];
    const uint32_t bit = uint32_t{1} << (levels_.size() - 1 - depth);
    const size_t l0 = rank0(level, l);
    const size_t r0 = rank0(level, r);
    // Ones follow all the zeros at the next level, so the one side's range starts at zeros plus
    // the ones before l.
    const size_t l1 = level.zeros + (l - l0);
    const size_t r1 = level.zeros + (r - r0);
    if (!bounded) {
        if (l0 < r0) return descend(depth + 1, l0, r0, x, prefix, false);
        return descend(depth + 1, l1, r1, x, prefix | bit, false);
    }
    if (x & bit) return descend(depth + 1, l1, r1, x, prefix | bit, true);
    // With a 0 in x at this bit, a value sharing that bit may still reach x. Failing that, any
    // value with a 1 here exceeds x, so the smallest one there wins.
    const uint32_t below = descend(depth + 1, l0, r0, x, prefix, true);
    if (below != kNone) return below;
    return descend(depth + 1, l1, r1, x, prefix | bit, false);
}

}  // namespace dovo
