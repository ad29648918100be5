#include "detection/suffix.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace dovo {
namespace {

constexpr uint64_t kMaxU32 = std::numeric_limits<uint32_t>::max();

SuffixError capacity_error() {
    return {SuffixErrorKind::Capacity, std::string(kSuffixCapacityMessage)};
}

constexpr uint32_t kEmpty = std::numeric_limits<uint32_t>::max();

// One bit per position: set when the suffix there is smaller than the suffix
// after it ("S" type), clear when larger ("L" type). The text is read as if
// followed by a sentinel smaller than every symbol, so the last position is L.
class SuffixTypes {
  public:
    explicit SuffixTypes(std::span<const uint32_t> s) : words_((s.size() + 63) / 64, 0) {
        bool next_smaller = false;  // the last position is L
        for (size_t i = s.size() - 1; i-- > 0;) {
            next_smaller = s[i] < s[i + 1] || (s[i] == s[i + 1] && next_smaller);
            if (next_smaller) words_[i / 64] |= uint64_t{1} << (i % 64);
        }
    }

    bool smaller(size_t i) const { return (words_[i / 64] >> (i % 64)) & 1; }

    // Leftmost S position of a run: S here, L just before.
    bool leftmost_smaller(size_t i) const { return i > 0 && smaller(i) && !smaller(i - 1); }

    // Calls visit(i) for every leftmost S position in ascending order, a
    // word of positions at a time.
    template <typename Visit>
    void for_each_leftmost_smaller(Visit visit) const {
        uint64_t before = 1;  // position 0 has nothing before it: never leftmost
        for (size_t w = 0; w < words_.size(); ++w) {
            const uint64_t word = words_[w];
            uint64_t leftmost = word & ~((word << 1) | before);
            before = word >> 63;
            while (leftmost != 0) {
                visit(w * 64 + static_cast<size_t>(std::countr_zero(leftmost)));
                leftmost &= leftmost - 1;
            }
        }
    }

  private:
    std::vector<uint64_t> words_;
};

enum class BucketEnd : uint8_t { Head, Tail };

// How often each symbol occurs, counted once per level.
std::vector<uint32_t> symbol_counts(std::span<const uint32_t> s, size_t alphabet) {
    std::vector<uint32_t> counts(alphabet, 0);
    for (const uint32_t symbol : s)
        ++counts[symbol];
    return counts;
}

// The first slot (Head) or one past the last slot (Tail) of every symbol's
// bucket, from the counts; one array of `alphabet` entries serves every phase.
void fill_buckets(const std::vector<uint32_t>& counts, std::vector<uint32_t>& buckets,
                  BucketEnd end) {
    uint32_t sum = 0;
    for (size_t symbol = 0; symbol < counts.size(); ++symbol) {
        sum += counts[symbol];
        buckets[symbol] = end == BucketEnd::Head ? sum - counts[symbol] : sum;
    }
}

// Induction reads s[p - 1] and its bucket for p = sa[i], both at random. The
// loops ask for the symbol two steps ahead and for its bucket one step ahead,
// so that these misses overlap instead of coming one after another.
constexpr size_t kAhead = 16;

void prefetch_symbol(std::span<const uint32_t> s, uint32_t p) {
    if (p != kEmpty && p > 0) __builtin_prefetch(&s[p - 1]);
}

void prefetch_bucket(std::span<const uint32_t> s, const std::vector<uint32_t>& buckets,
                     uint32_t p) {
    if (p != kEmpty && p > 0) __builtin_prefetch(&buckets[s[p - 1]]);
}

// Completes the order from the S positions already in place: L suffixes from
// left to right into bucket heads, then S suffixes from right to left into
// bucket tails. The sentinel's suffix is the smallest, so the last position
// (always L) goes first.
void induce(std::span<const uint32_t> s, const SuffixTypes& types, std::span<uint32_t> sa,
            const std::vector<uint32_t>& counts, std::vector<uint32_t>& buckets) {
    const size_t n = s.size();
    fill_buckets(counts, buckets, BucketEnd::Head);
    sa[buckets[s[n - 1]]++] = static_cast<uint32_t>(n - 1);
    for (size_t i = 0; i < n; ++i) {
        if (i + 2 * kAhead < n) prefetch_symbol(s, sa[i + 2 * kAhead]);
        if (i + kAhead < n) prefetch_bucket(s, buckets, sa[i + kAhead]);
        const uint32_t p = sa[i];
        if (p != kEmpty && p > 0 && !types.smaller(p - 1)) sa[buckets[s[p - 1]]++] = p - 1;
    }
    fill_buckets(counts, buckets, BucketEnd::Tail);
    for (size_t i = n; i-- > 0;) {
        if (i >= 2 * kAhead) prefetch_symbol(s, sa[i - 2 * kAhead]);
        if (i >= kAhead) prefetch_bucket(s, buckets, sa[i - kAhead]);
        const uint32_t p = sa[i];
        if (p != kEmpty && p > 0 && types.smaller(p - 1)) sa[--buckets[s[p - 1]]] = p - 1;
    }
}

// Whether the substrings from two leftmost-S positions up to the next one
// (inclusive) are equal in symbols and types. One that reaches the sentinel
// is unique.
bool same_lms_substring(std::span<const uint32_t> s, const SuffixTypes& types, size_t a, size_t b) {
    const size_t n = s.size();
    for (size_t d = 0;; ++d) {
        if (a + d == n || b + d == n) return false;
        if (s[a + d] != s[b + d] || types.smaller(a + d) != types.smaller(b + d)) return false;
        if (d > 0 && types.leftmost_smaller(a + d)) return true;
    }
}

// Sorts the leftmost-S substrings and names them in that order. Leaves the
// count of positions in `count` and the names, in text order, in the last
// `count` slots of `sa`; returns the number of distinct names.
uint32_t name_lms_substrings(std::span<const uint32_t> s, const SuffixTypes& types,
                             std::span<uint32_t> sa, const std::vector<uint32_t>& counts,
                             std::vector<uint32_t>& buckets, size_t& count) {
    const size_t n = s.size();
    std::fill(sa.begin(), sa.end(), kEmpty);
    fill_buckets(counts, buckets, BucketEnd::Tail);
    types.for_each_leftmost_smaller(
        [&](size_t i) { sa[--buckets[s[i]]] = static_cast<uint32_t>(i); });
    induce(s, types, sa, counts, buckets);

    // Sorted positions to the front; they are at least two apart, so there
    // are at most n / 2 of them and position / 2 indexes the rest of `sa`.
    count = 0;
    for (size_t i = 0; i < n; ++i) {
        if (types.leftmost_smaller(sa[i])) sa[count++] = sa[i];
    }
    std::fill(sa.begin() + static_cast<std::ptrdiff_t>(count), sa.end(), kEmpty);
    uint32_t names = 0;
    for (size_t i = 0; i < count; ++i) {
        if (i == 0 || !same_lms_substring(s, types, sa[i - 1], sa[i])) ++names;
        sa[count + sa[i] / 2] = names - 1;
    }
    for (size_t from = n, to = n; from-- > count;) {
        if (sa[from] != kEmpty) sa[--to] = sa[from];
    }
    return names;
}

// Induced sorting over symbols below `alphabet`: sort and name the
// leftmost-S substrings, order their suffixes through the reduced text of
// names (recursively while names repeat), then induce every other suffix from
// them. The reduced text and its order live in `sa`; a count and a bucket
// array per level are the only other memory besides a bit per position.
void induced_sort(std::span<const uint32_t> s, std::span<uint32_t> sa, size_t alphabet) {
    const size_t n = s.size();
    if (n == 1) {
        sa[0] = 0;
        return;
    }
    const SuffixTypes types(s);
    const std::vector<uint32_t> counts = symbol_counts(s, alphabet);
    std::vector<uint32_t> buckets(alphabet);
    size_t count = 0;
    const uint32_t names = name_lms_substrings(s, types, sa, counts, buckets, count);

    const std::span<uint32_t> reduced = sa.subspan(n - count);
    const std::span<uint32_t> reduced_order = sa.first(count);
    if (names == count) {
        for (size_t i = 0; i < count; ++i)
            reduced_order[reduced[i]] = static_cast<uint32_t>(i);
    } else {
        std::vector<uint32_t>().swap(buckets);  // the deeper level has its own
        induced_sort(reduced, reduced_order, names);
        buckets.resize(alphabet);
    }

    // Reduced positions back to text positions, then each into its bucket's
    // tail, largest first so that no slot is overwritten before it is read.
    size_t next = 0;
    types.for_each_leftmost_smaller([&](size_t i) { reduced[next++] = static_cast<uint32_t>(i); });
    for (size_t i = 0; i < count; ++i)
        reduced_order[i] = reduced[reduced_order[i]];
    std::fill(sa.begin() + static_cast<std::ptrdiff_t>(count), sa.end(), kEmpty);
    fill_buckets(counts, buckets, BucketEnd::Tail);
    for (size_t i = count; i-- > 0;) {
        const uint32_t p = sa[i];
        sa[i] = kEmpty;
        sa[--buckets[s[p]]] = p;
    }
    induce(s, types, sa, counts, buckets);
}

// Symbols renumbered densely in their order, for inputs whose largest symbol
// is far above their length (a bucket per value would not pay).
std::vector<uint32_t> dense_symbols(std::span<const uint32_t> symbols, size_t& alphabet) {
    std::vector<uint32_t> values(symbols.begin(), symbols.end());
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    std::vector<uint32_t> dense(symbols.size());
    for (size_t i = 0; i < symbols.size(); ++i) {
        dense[i] = static_cast<uint32_t>(
            std::lower_bound(values.begin(), values.end(), symbols[i]) - values.begin());
    }
    alphabet = values.size();
    return dense;
}

}  // namespace

Result<std::vector<uint32_t>, SuffixError> build_suffix_array(std::span<const uint32_t> symbols) {
    const size_t n = symbols.size();
    if (n == 0) return std::vector<uint32_t>{};
    if (n > kMaxU32) return fail(capacity_error());

    std::vector<uint32_t> sa(n);
    const uint32_t largest = *std::max_element(symbols.begin(), symbols.end());
    // Corpus symbols are dense: every value below the largest names a line or
    // a separator, so a bucket per value costs no more than the text.
    if (largest <= 2 * n + 1024) {
        induced_sort(symbols, sa, size_t{largest} + 1);
    } else {
        size_t alphabet = 0;
        const std::vector<uint32_t> dense = dense_symbols(symbols, alphabet);
        induced_sort(dense, sa, alphabet);
    }
    return sa;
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
