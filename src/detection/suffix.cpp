#include "detection/suffix.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace dovo {
namespace {

constexpr uint64_t kMaxU32 = std::numeric_limits<uint32_t>::max();

SuffixError capacity_error() {
    return {SuffixErrorKind::Capacity, "suffix array exceeds u32 indexing capacity"};
}

// Stable counting sort of `from` into `to` by key(position), keys below
// `classes`; `counts` is reused scratch.
template <typename Key>
void counting_sort(const std::vector<uint32_t>& from, std::vector<uint32_t>& to,
                   std::vector<uint32_t>& counts, size_t classes, Key key) {
    counts.assign(classes, 0);
    for (const uint32_t position : from)
        ++counts[key(position)];
    uint32_t sum = 0;
    for (uint32_t& count : counts) {
        const uint32_t here = count;
        count = sum;
        sum += here;
    }
    for (const uint32_t position : from)
        to[counts[key(position)]++] = position;
}

// Positions ordered by (symbol, position). Symbols of a corpus are dense (at
// most n distinct values below n + something small), so a counting sort serves
// when the largest symbol is not far above n; otherwise a comparison sort.
void initial_order(std::span<const uint32_t> symbols, std::vector<uint32_t>& order,
                   std::vector<uint32_t>& counts) {
    const size_t n = symbols.size();
    std::iota(order.begin(), order.end(), 0u);
    const uint32_t largest = *std::max_element(symbols.begin(), symbols.end());
    if (largest <= 2 * n + 1024) {
        std::vector<uint32_t> identity(order);
        counting_sort(identity, order, counts, size_t{largest} + 1,
                      [&](uint32_t p) { return symbols[p]; });
        return;
    }
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return symbols[a] != symbols[b] ? symbols[a] < symbols[b] : a < b;
    });
}

}  // namespace

Result<std::vector<uint32_t>, SuffixError> build_suffix_array(std::span<const uint32_t> symbols) {
    const size_t n = symbols.size();
    if (n == 0) return std::vector<uint32_t>{};
    if (n > kMaxU32) return fail(capacity_error());

    std::vector<uint32_t> order(n);
    std::vector<uint32_t> counts;
    initial_order(symbols, order, counts);

    std::vector<uint32_t> rank(n);
    uint64_t classes = 1;
    rank[order[0]] = 0;
    for (size_t r = 1; r < n; ++r) {
        if (symbols[order[r]] != symbols[order[r - 1]]) ++classes;
        rank[order[r]] = static_cast<uint32_t>(classes - 1);
    }

    // Prefix doubling: after the step with offset k, ranks order the suffixes
    // by their first 2k symbols. Each step is two stable passes.
    std::vector<uint32_t> next_rank(n);
    std::vector<uint32_t> scratch(n);
    auto second_key = [&](uint32_t p, size_t k) -> uint32_t {
        return p + k >= n ? 0 : rank[p + k] + 1;
    };
    for (size_t k = 1; classes < n; k *= 2) {
        // Ordered by the second key without counting: suffixes shorter than
        // k first, then i for every i + k in the current (rank) order.
        size_t filled = 0;
        for (size_t p = n - std::min(n, k); p < n; ++p)
            scratch[filled++] = static_cast<uint32_t>(p);
        for (const uint32_t p : order) {
            if (p >= k) scratch[filled++] = static_cast<uint32_t>(p - k);
        }
        counting_sort(scratch, order, counts, classes, [&](uint32_t p) { return rank[p]; });
        uint64_t next_classes = 1;
        next_rank[order[0]] = 0;
        for (size_t r = 1; r < n; ++r) {
            const uint32_t a = order[r - 1];
            const uint32_t b = order[r];
            if (rank[a] != rank[b] || second_key(a, k) != second_key(b, k)) ++next_classes;
            if (next_classes - 1 > kMaxU32) return fail(capacity_error());
            next_rank[b] = static_cast<uint32_t>(next_classes - 1);
        }
        classes = next_classes;
        rank.swap(next_rank);
    }
    return order;
}

Result<std::vector<uint32_t>, SuffixError> build_lcp_array(std::span<const uint32_t> symbols,
                                                           std::span<const uint32_t> suffix_array) {
    const size_t n = symbols.size();
    if (suffix_array.size() != n) {
        return fail(SuffixError{SuffixErrorKind::LengthMismatch,
                                "suffix array length " + std::to_string(suffix_array.size()) +
                                    " does not match token length " + std::to_string(n)});
    }
    if (n == 0) return std::vector<uint32_t>{};
    if (n > kMaxU32) return fail(capacity_error());

    constexpr uint32_t kUnset = std::numeric_limits<uint32_t>::max();
    std::vector<uint32_t> rank(n, kUnset);
    for (size_t r = 0; r < n; ++r) {
        const uint32_t position = suffix_array[r];
        if (position >= n) {
            return fail(SuffixError{SuffixErrorKind::PositionOutOfRange,
                                    "suffix array position " + std::to_string(position) +
                                        " is outside corpus length " + std::to_string(n)});
        }
        if (rank[position] != kUnset) {
            return fail(SuffixError{
                SuffixErrorKind::DuplicatePosition,
                "suffix array contains duplicate position " + std::to_string(position)});
        }
        rank[position] = static_cast<uint32_t>(r);
    }

    // Kasai: the common prefix with the predecessor shrinks by at most one
    // from one text position to the next, so the walk is linear overall.
    std::vector<uint32_t> lcp(n, 0);
    size_t h = 0;
    for (size_t p = 0; p < n; ++p) {
        if (rank[p] == 0) {
            h = 0;
            continue;
        }
        const size_t q = suffix_array[rank[p] - 1];
        while (p + h < n && q + h < n && symbols[p + h] == symbols[q + h])
            ++h;
        lcp[rank[p]] = static_cast<uint32_t>(h);
        if (h > 0) --h;
    }
    return lcp;
}

}  // namespace dovo
