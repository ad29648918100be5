#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace dovo {

// Answers "smallest value at least x among values[l, r)" in O(log n) time, so
// that the non-overlapping places of a very frequent run can be chained one
// successor at a time instead of sorting all its places (a wavelet matrix:
// one rank-indexed bit vector per value bit, most significant first).
class RangeSuccessor {
  public:
    static constexpr uint32_t kNone = UINT32_MAX;

    // Values must be below UINT32_MAX.
    explicit RangeSuccessor(std::span<const uint32_t> values);

    uint32_t next_at_least(size_t l, size_t r, uint64_t x) const;

  private:
    struct Level {
        std::vector<uint64_t> words;
        std::vector<uint32_t> ones_before;  // ones in the words before each word
        size_t zeros = 0;
    };

    size_t rank0(const Level& level, size_t i) const;
    uint32_t descend(size_t depth, size_t l, size_t r, uint64_t x, uint32_t prefix,
                     bool bounded) const;

    std::vector<Level> levels_;
    uint32_t largest_ = 0;
};

}  // namespace dovo
