#include "detection/suffix.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <numeric>

namespace dovo {
namespace {

constexpr uint64_t kMaxU32 = std::numeric_limits<uint32_t>::max();

SuffixError capacity_error() {
    return {SuffixErrorKind::Capacity, std::string(kSuffixCapacityMessage)};
}

// The sort works in signed indexes: an entry >= 0 is a suffix position, and
// its complement ~p (< 0) marks a position the running pass must not take
// further. 32 bits serve every text shorter than 2^31, 64 the rest.
//
// Suffix types are never stored. A suffix is S when it is smaller than the
// one after it and L when larger; the text is read as if followed by a
// sentinel smaller than every symbol, so the last position is L. The passes
// tell the type of a position from its symbol and its neighbour's as they
// place it.

// Where each symbol's bucket starts, computed once per level (entry c + 1 is
// where bucket c ends), and the moving ends the passes fill from, reset from
// it by a copy.
template <typename Index>
struct Alphabet {
    std::vector<Index> starts;
    std::vector<Index> buckets;
};

template <typename Index, typename Char>
Alphabet<Index> count_symbols(const Char* t, Index n, size_t size) {
    Alphabet<Index> alphabet{std::vector<Index>(size + 1, 0), std::vector<Index>(size)};
    Index* const counts = alphabet.starts.data() + 1;
    for (Index i = 0; i < n; ++i)
        ++counts[t[i]];
    std::partial_sum(alphabet.starts.begin(), alphabet.starts.end(), alphabet.starts.begin());
    return alphabet;
}

enum class BucketEnd : uint8_t { Head, Tail };

// The first slot (Head) or one past the last slot (Tail) of every symbol's
// bucket.
template <typename Index>
void fill_buckets(Alphabet<Index>& alphabet, BucketEnd end) {
    const auto first = alphabet.starts.begin() + (end == BucketEnd::Head ? 0 : 1);
    std::copy(first, first + static_cast<std::ptrdiff_t>(alphabet.buckets.size()),
              alphabet.buckets.begin());
}

// One bit per position, set where a leftmost-S position is: S there, L just
// before. Three steps visit these positions, and a word at a time is
// cheaper than walking the runs of the text each time.
class LmsPositions {
  public:
    template <typename Index, typename Char>
    LmsPositions(const Char* t, Index n) : words_((static_cast<size_t>(n) + 63) / 64, 0) {
        // S bits from right to left, the last position being L; no branch
        // but the one that stores a finished word.
        uint64_t is_smaller = 0;
        uint64_t bits = 0;
        for (size_t i = static_cast<size_t>(n) - 1; i-- > 0;) {
            const Char here = t[i];
            const Char next = t[i + 1];
            is_smaller = uint64_t{here < next} | (uint64_t{here == next} & is_smaller);
            bits |= is_smaller << (i % 64);
            if (i % 64 == 0) {
                words_[i / 64] = bits;
                bits = 0;
            }
        }
        uint64_t before = 1;  // position 0 has nothing before it: never leftmost
        for (uint64_t& word : words_) {
            const uint64_t smaller = word;
            word = smaller & ~((smaller << 1) | before);
            before = smaller >> 63;
        }
    }

    // Calls visit(p) for every leftmost-S position p in ascending order.
    template <typename Index, typename Visit>
    void for_each(Visit visit) const {
        for (size_t w = 0; w < words_.size(); ++w) {
            for (uint64_t word = words_[w]; word != 0; word &= word - 1)
                visit(static_cast<Index>(w * 64 + static_cast<size_t>(std::countr_zero(word))));
        }
    }

  private:
    std::vector<uint64_t> words_;
};

// The entry an induction pass writes for suffix j: marked when the pass must
// not take j's predecessor, that one being of the other type.
template <typename Index>
Index entry(Index j, bool marked) {
    return j ^ -static_cast<Index>(marked);  // ~j is j ^ -1; no branch
}

// The symbol before position j; at position 0 its own, which compares equal
// and so marks nothing.
template <typename Index, typename Char>
Char symbol_before(const Char* t, Index j) {
    return t[j - static_cast<Index>(j > 0)];
}

// Places the last suffix first: the sentinel's suffix is the smallest, and
// the last position (L) comes right after it.
template <typename Index, typename Char>
void place_last(const Char* t, Index n, Index* sa, Index* bucket) {
    const Index last = n - 1;
    sa[bucket[t[last]]++] = entry(last, t[last - 1] < t[last]);
}

// The two passes of induced sorting: L suffixes left to right into bucket
// heads, then S suffixes right to left into bucket tails, taking each
// entry's predecessor once.
//
// Sorting the leftmost-S substrings (`Pass::Substrings`), from their
// positions at the bucket tails: the L pass clears what it takes, so that
// the S pass does not take it again; what is left marked at the end are the
// S positions with an L before them, in order. Completing the order from the
// sorted leftmost-S suffixes (`Pass::All`): every entry stays.
enum class Pass : uint8_t { Substrings, All };

template <Pass kPass, typename Index, typename Char>
void induce(const Char* t, Index n, Index* sa, Alphabet<Index>& alphabet) {
    Index* const bucket = alphabet.buckets.data();
    fill_buckets(alphabet, BucketEnd::Head);
    place_last(t, n, sa, bucket);
    for (Index i = 0; i < n; ++i) {
        const Index p = sa[i];
        if constexpr (kPass == Pass::Substrings) {
            // Cleared, or unmarked if an L suffix after an S one, which the
            // S pass takes; no branch.
            sa[i] = ~p & -static_cast<Index>(p < 0);
        } else {
            sa[i] = ~p;  // taken now, or left to the S pass if marked
        }
        if (p > 0) {
            const Index j = p - 1;
            const Char c = t[j];
            sa[bucket[c]++] = entry(j, symbol_before(t, j) < c);
        }
    }
    fill_buckets(alphabet, BucketEnd::Tail);
    for (Index i = n; i-- > 0;) {
        const Index p = sa[i];
        if (p > 0) {
            const Index j = p - 1;
            const Char c = t[j];
            if constexpr (kPass == Pass::Substrings) {
                sa[--bucket[c]] = entry(j, symbol_before(t, j) > c);
            } else {
                sa[--bucket[c]] = entry(j, (j == 0) | (symbol_before(t, j) > c));
            }
        } else if constexpr (kPass == Pass::All) {
            sa[i] = ~p;
        }
    }
}

// Names the m sorted leftmost-S substrings in sa[0, m) by rank, equal ones
// alike, and leaves the names in text order in sa[n - m, n). Returns the
// number of names.
template <typename Index, typename Char>
Index name_lms_substrings(const Char* t, Index n, const LmsPositions& lms, Index* sa, Index m) {
    // Each substring's length, up to and including the next leftmost-S
    // position, at m + p / 2: positions are at least two apart and m <= n / 2.
    // The last one runs into the sentinel, which makes it unlike any other.
    std::fill(sa + m, sa + n, 0);
    Index last = -1;
    lms.template for_each<Index>([&](Index p) {
        if (last >= 0) sa[m + last / 2] = p - last + 1;
        last = p;
    });
    sa[m + last / 2] = n - last + 1;
    Index names = 0;
    Index previous = 0;
    Index previous_length = 0;
    for (Index i = 0; i < m; ++i) {
        const Index p = sa[i];
        const Index length = sa[m + p / 2];
        // Lengths are at least 2, so the first one differs from the 0 before.
        bool same = length == previous_length && p + length <= n && previous + length <= n;
        for (Index d = 0; same && d < length; ++d)
            same = t[p + d] == t[previous + d];
        if (!same) ++names;
        previous = p;
        previous_length = length;
        sa[m + p / 2] = names;  // 1-based, so that 0 stays free
    }
    // Written without a branch: an empty slot's value lands where the next
    // name goes, at or after the slot just read.
    for (Index from = n, to = n; from-- > m;) {
        const Index name = sa[from];
        sa[to - 1] = name - 1;
        to -= static_cast<Index>(name != 0);
    }
    return names;
}

// Induced sorting over the symbols of t, all below `size`: sort and name the
// leftmost-S substrings, order their suffixes through the text of names in
// the upper part of sa (recursively while names repeat), then induce every
// other suffix from them.
template <typename Index, typename Char>
void induced_sort(const Char* t, Index n, Index* sa, size_t size) {
    if (n == 1) {
        sa[0] = 0;
        return;
    }
    Alphabet<Index> alphabet = count_symbols(t, n, size);
    std::fill(sa, sa + n, 0);
    fill_buckets(alphabet, BucketEnd::Tail);
    const LmsPositions lms(t, n);
    Index m = 0;
    lms.template for_each<Index>([&](Index p) {
        sa[--alphabet.buckets.data()[t[p]]] = p;
        ++m;
    });
    if (m > 1) {
        induce<Pass::Substrings>(t, n, sa, alphabet);
        Index found = 0;
        for (Index i = 0; i < n; ++i) {
            const Index p = sa[i];
            sa[found] = ~p;  // kept only if marked; `found` never passes i
            found += static_cast<Index>(p < 0);
        }
        const Index names = name_lms_substrings(t, n, lms, sa, m);
        const Index* reduced = sa + n - m;
        if (names < m) {
            // The deeper level has its own buckets; the starts stay to
            // rebuild ours.
            std::vector<Index>().swap(alphabet.buckets);
            induced_sort(reduced, m, sa, static_cast<size_t>(names));
            alphabet.buckets.resize(alphabet.starts.size() - 1);
        } else {
            for (Index i = 0; i < m; ++i)
                sa[reduced[i]] = i;
        }
        // Reduced positions back to text positions.
        Index* const positions = sa + n - m;
        Index slot = 0;
        lms.template for_each<Index>([&](Index p) { positions[slot++] = p; });
        for (Index i = 0; i < m; ++i)
            sa[i] = positions[sa[i]];
        std::fill(sa + m, sa + n, 0);
        // Each into its bucket's tail, largest first so that no slot is
        // overwritten before it is read.
        fill_buckets(alphabet, BucketEnd::Tail);
        for (Index i = m; i-- > 0;) {
            const Index p = sa[i];
            sa[i] = 0;
            sa[--alphabet.buckets.data()[t[p]]] = p;
        }
    }
    induce<Pass::All>(t, n, sa, alphabet);
}

// The suffix array of symbols below `size` in `out`, with indexes of the
// given width.
template <typename Index>
void sort_suffixes(std::span<const uint32_t> symbols, size_t size, std::span<uint32_t> out) {
    const auto n = static_cast<Index>(symbols.size());
    if constexpr (sizeof(Index) == sizeof(uint32_t)) {
        // Same width: the sort runs in the result itself.
        induced_sort(symbols.data(), n, reinterpret_cast<Index*>(out.data()), size);
    } else {
        std::vector<Index> sa(symbols.size());
        induced_sort(symbols.data(), n, sa.data(), size);
        std::transform(sa.begin(), sa.end(), out.begin(),
                       [](Index p) { return static_cast<uint32_t>(p); });
    }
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

// The suffix array in indexes of 32 bits where they reach, else of 64.
Result<std::vector<uint32_t>, SuffixError> sort_all_suffixes(std::span<const uint32_t> symbols,
                                                             bool wide) {
    const size_t n = symbols.size();
    if (n == 0) return std::vector<uint32_t>{};
    if (n > kMaxU32) return fail(capacity_error());

    std::vector<uint32_t> sa(n);
    const uint32_t largest = *std::max_element(symbols.begin(), symbols.end());
    std::vector<uint32_t> dense;
    size_t size = size_t{largest} + 1;
    // Corpus symbols are dense: every value below the largest names a line or
    // a separator, so a bucket per value costs no more than the text.
    if (largest > 2 * n + 1024) {
        dense = dense_symbols(symbols, size);
        symbols = dense;
    }
    if (wide || n > size_t{std::numeric_limits<int32_t>::max()}) {
        sort_suffixes<int64_t>(symbols, size, sa);
    } else {
        sort_suffixes<int32_t>(symbols, size, sa);
    }
    return sa;
}

}  // namespace

Result<std::vector<uint32_t>, SuffixError> build_suffix_array(std::span<const uint32_t> symbols) {
    return sort_all_suffixes(symbols, false);
}

Result<std::vector<uint32_t>, SuffixError> build_suffix_array_wide(
    std::span<const uint32_t> symbols) {
    return sort_all_suffixes(symbols, true);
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

    // Each position's predecessor in suffix order; the first suffix has
    // none and points at itself, which no other entry can.
    constexpr uint32_t kUnset = std::numeric_limits<uint32_t>::max();
    std::vector<uint32_t> previous(n, kUnset);
    uint32_t before = suffix_array[0];
    for (size_t r = 0; r < n; ++r) {
        const uint32_t position = suffix_array[r];
        if (position >= n) {
            return fail(SuffixError{SuffixErrorKind::PositionOutOfRange,
                                    "suffix array position " + std::to_string(position) +
                                        " is outside corpus length " + std::to_string(n)});
        }
        if (previous[position] != kUnset) {
            return fail(SuffixError{
                SuffixErrorKind::DuplicatePosition,
                "suffix array contains duplicate position " + std::to_string(position)});
        }
        previous[position] = before;
        before = position;
    }

    // The common prefix with the predecessor, in text order: it shrinks by at
    // most one from one position to the next, so the walk is linear overall,
    // and it reads the text in order on one side. Each length replaces the
    // predecessor it was computed from.
    const uint32_t* const t = symbols.data();
    size_t h = 0;
    for (size_t p = 0; p < n; ++p) {
        const size_t q = previous[p];
        if (q == p) {
            previous[p] = 0;
            h = 0;
            continue;
        }
        const size_t limit = n - std::max(p, q);
        while (h < limit && t[p + h] == t[q + h])
            ++h;
        previous[p] = static_cast<uint32_t>(h);
        h -= static_cast<size_t>(h > 0);  // no branch: whether h is 0 follows no pattern
    }
    std::vector<uint32_t> lcp(n);
    for (size_t r = 0; r < n; ++r)
        lcp[r] = previous[suffix_array[r]];
    return lcp;
}

}  // namespace dovo
