#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace dovo {

enum class SuffixErrorKind : uint8_t {
    Capacity,
    LengthMismatch,
    PositionOutOfRange,
    DuplicatePosition,
};

inline constexpr std::string_view kSuffixCapacityMessage =
    "suffix array exceeds u32 indexing capacity";

struct SuffixError {
    SuffixErrorKind kind = SuffixErrorKind::Capacity;
    std::string text;

    const std::string& message() const { return text; }
};

// Start positions of all suffixes of `symbols` in ascending order; symbols
// compare numerically and a proper prefix sorts first.
Result<std::vector<uint32_t>, SuffixError> build_suffix_array(std::span<const uint32_t> symbols);

// The same order, sorted in 64-bit indexes whatever the length: the way texts
// of 2^31 symbols or more go, open to tests on short texts.
Result<std::vector<uint32_t>, SuffixError> build_suffix_array_wide(
    std::span<const uint32_t> symbols);

// Entry r is the common prefix length of the suffixes at suffix-array entries
// r-1 and r; entry 0 is 0.
Result<std::vector<uint32_t>, SuffixError> build_lcp_array(std::span<const uint32_t> symbols,
                                                           std::span<const uint32_t> suffix_array);

}  // namespace dovo
