// The corpus is every normalized line of every file as one symbol sequence,
// with a unique separator after each segment so that no run crosses its end.
// Its suffix array sorts all suffixes and its LCP array gives the common
// prefix of neighbours, so every run of lines that occurs twice or more is the
// shared prefix of an LCP interval: neighbouring suffixes with that prefix in
// common. One pass over the LCP array with a stack of open intervals closes
// each interval once, inner ones first, and examines those at least
// `min_lines` long.
//
// Most are rejected from what the stack carries for them (first and last
// place, and the line before every place when they all share it): all places
// overlap in one file, only one file when same-file groups are off, too few
// significant lines, or a shared line before every place, which would extend
// the run to the left. A survivor collects its places, keeping in each file
// only those that do not overlap an earlier kept one. A small interval sorts
// its places; a larger one chains from the end of the last kept run to the
// next place, so that a file of identical lines costs only its kept places:
// it probes the next positions, then the positions holding the run's first
// line, and only then asks the range-successor structure (an interval of
// moderate size sorts instead of building it).
//
// With two places or more and no shared line before or after them all, the
// run is maximal and becomes a group. Last, groups are deduplicated, a group
// lying inside the places of a longer one is dropped, and the rest are put in
// report order.

#include "detection/detect.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "detection/range_successor.h"
#include "detection/suffix.h"

namespace dovo {
namespace {

constexpr uint32_t kNotUniform = std::numeric_limits<uint32_t>::max();

// How an interval's non-overlapping places are found. Small intervals sort
// all their places. Larger ones chain from place to place (the first place at
// or after the end of the last kept run), so that a run repeated many times,
// as in a file of identical lines, costs its non-overlapping places rather
// than all its overlapping ones. A chain step that needs the successor
// structure sorts instead while the interval is moderate, since building the
// structure costs a pass per position bit over the whole corpus.
constexpr size_t kSortedExpansionLimit = 64;
constexpr size_t kSortBeforeSuccessorLimit = 4096;
constexpr uint32_t kSortInstead = RangeSuccessor::kNone - 1;

DetectError contiguity_error(uint64_t position, uint64_t length) {
    return {DetectErrorKind::NotContiguous,
            "corpus position " + std::to_string(position) + " with length " +
                std::to_string(length) + " does not map to a contiguous normalized source range"};
}

// What the stack pass knows about all places of an open interval, so that
// most intervals are rejected without looking at their places one by one.
struct Summary {
    uint32_t min_position = 0;
    uint32_t max_position = 0;
    uint32_t left_symbol = kNotUniform;  // the line symbol before every place, if shared
};

Summary merge(const Summary& a, const Summary& b) {
    return {std::min(a.min_position, b.min_position), std::max(a.max_position, b.max_position),
            a.left_symbol == b.left_symbol ? a.left_symbol : kNotUniform};
}

struct OpenInterval {
    uint32_t start = 0;
    uint32_t lcp = 0;
    Summary summary;
};

class Detector {
  public:
    Detector(const Corpus& corpus, uint32_t min_lines, SameFile same_file,
             std::span<const uint32_t> suffix_array)
        : corpus_(corpus),
          tokens_(corpus.tokens),
          suffix_array_(suffix_array),
          min_lines_(min_lines),
          same_file_(same_file) {}

    Result<Ok, DetectError> validate_and_index();
    Result<Ok, DetectError> run(std::span<const uint32_t> lcp);
    std::vector<DuplicateGroup> take_groups() { return std::move(groups_); }

  private:
    Summary summary_at(size_t rank) const;
    Result<Ok, DetectError> examine(const LcpInterval& interval, const Summary& summary);
    Result<CandidateOccurrence, DetectError> candidate(uint32_t position, uint32_t length) const;
    Result<std::vector<CandidateOccurrence>, DetectError> sorted_places(
        const LcpInterval& interval) const;
    Result<std::vector<CandidateOccurrence>, DetectError> kept_places(const LcpInterval& interval,
                                                                      const Summary& summary);
    void build_place_index();
    uint32_t next_place(const LcpInterval& interval, const Summary& summary, uint64_t from);
    bool extends_left(const std::vector<CandidateOccurrence>& kept) const;
    bool extends_right(const std::vector<CandidateOccurrence>& kept) const;
    bool is_line_symbol(uint32_t symbol) const { return symbol < corpus_.distinct_lines; }

    const Corpus& corpus_;
    std::span<const uint32_t> tokens_;
    std::span<const uint32_t> suffix_array_;
    uint32_t min_lines_;
    SameFile same_file_;
    std::vector<uint32_t> significant_before_;   // significant lines before each position
    std::unique_ptr<RangeSuccessor> successor_;  // built on first need
    // Built on the first interval too large to sort: the inverse suffix array
    // and every line symbol's positions in ascending order.
    std::vector<uint32_t> rank_of_;
    std::vector<uint32_t> first_with_symbol_;
    std::vector<uint32_t> by_symbol_;
    std::vector<DuplicateGroup> groups_;
};

// Checks that every position maps to a real line (or is a separator) and
// counts significant lines by prefix sums, so that a run's count is O(1).
Result<Ok, DetectError> Detector::validate_and_index() {
    const size_t n = tokens_.size();
    if (corpus_.locations.size() != n)
        return fail(contiguity_error(std::min(n, corpus_.locations.size()), 1));
    significant_before_.assign(n + 1, 0);
    for (size_t p = 0; p < n; ++p) {
        const std::optional<CorpusLocation>& location = corpus_.locations[p];
        bool significant = false;
        if (location) {
            if (location->file >= corpus_.files.size() ||
                location->line >= corpus_.files[location->file].lines.size() ||
                !is_line_symbol(tokens_[p])) {
                return fail(contiguity_error(p, 1));
            }
            significant = corpus_.files[location->file].lines[location->line].significant;
        } else if (is_line_symbol(tokens_[p])) {
            return fail(contiguity_error(p, 1));
        }
        significant_before_[p + 1] = significant_before_[p] + (significant ? 1 : 0);
    }
    return Ok{};
}

Summary Detector::summary_at(size_t rank) const {
    const uint32_t position = suffix_array_[rank];
    uint32_t left = kNotUniform;
    if (position > 0 && is_line_symbol(tokens_[position - 1])) left = tokens_[position - 1];
    return {position, position, left};
}

// One pass over the LCP array with a stack of open intervals; each closed
// interval of at least `min_lines` is examined as it closes.
Result<Ok, DetectError> Detector::run(std::span<const uint32_t> lcp) {
    const size_t n = tokens_.size();
    std::vector<OpenInterval> stack;
    for (size_t i = 1; i <= n; ++i) {
        const uint32_t current = i < n ? lcp[i] : 0;
        auto start = static_cast<uint32_t>(i - 1);
        Summary carried = summary_at(i - 1);
        while (!stack.empty() && stack.back().lcp > current) {
            OpenInterval top = stack.back();
            stack.pop_back();
            top.summary = merge(top.summary, carried);
            if (top.lcp >= min_lines_) {
                auto examined =
                    examine({top.start, static_cast<uint32_t>(i - 1), top.lcp}, top.summary);
                if (!examined) return fail(examined.error());
            }
            start = top.start;
            carried = top.summary;
        }
        if ((stack.empty() && current != 0) || (!stack.empty() && stack.back().lcp < current)) {
            stack.push_back({start, current, carried});
        } else if (!stack.empty()) {
            stack.back().summary = merge(stack.back().summary, carried);
        }
    }
    return Ok{};
}

Result<CandidateOccurrence, DetectError> Detector::candidate(uint32_t position,
                                                             uint32_t length) const {
    const uint64_t last = uint64_t{position} + length - 1;
    if (length == 0 || last >= tokens_.size()) return fail(contiguity_error(position, length));
    const auto& first_location = corpus_.locations[position];
    const auto& last_location = corpus_.locations[last];
    if (!first_location || !last_location || first_location->file != last_location->file ||
        uint64_t{first_location->line} + length - 1 != last_location->line) {
        return fail(contiguity_error(position, length));
    }
    return CandidateOccurrence{position, first_location->file, first_location->line, length};
}

Result<std::vector<CandidateOccurrence>, DetectError> Detector::sorted_places(
    const LcpInterval& interval) const {
    std::vector<CandidateOccurrence> all;
    all.reserve(size_t{interval.end} - interval.start + 1);
    for (size_t rank = interval.start; rank <= interval.end; ++rank) {
        auto place = candidate(suffix_array_[rank], interval.lcp);
        if (!place) return fail(place.error());
        all.push_back(*place);
    }
    return remove_same_file_overlaps(std::move(all));
}

Result<std::vector<CandidateOccurrence>, DetectError> Detector::kept_places(
    const LcpInterval& interval, const Summary& summary) {
    const size_t count = size_t{interval.end} - interval.start + 1;
    if (count <= kSortedExpansionLimit) return sorted_places(interval);
    // Places sorted by position are sorted by file and line; inside one file
    // the next kept place is the first one starting past the last kept run.
    if (rank_of_.empty()) build_place_index();
    std::vector<CandidateOccurrence> kept;
    uint32_t position = summary.min_position;
    while (position != RangeSuccessor::kNone) {
        auto place = candidate(position, interval.lcp);
        if (!place) return fail(place.error());
        kept.push_back(*place);
        position = next_place(interval, summary, uint64_t{position} + interval.lcp);
        if (position == kSortInstead) return sorted_places(interval);
    }
    return kept;
}

void Detector::build_place_index() {
    const size_t n = suffix_array_.size();
    rank_of_.assign(n, 0);
    for (size_t rank = 0; rank < n; ++rank) {
        rank_of_[suffix_array_[rank]] = static_cast<uint32_t>(rank);
    }
    // Positions of each line symbol, ascending: count, prefix sum, fill.
    const size_t symbols = corpus_.distinct_lines;
    first_with_symbol_.assign(symbols + 1, 0);
    for (const uint32_t token : tokens_) {
        if (is_line_symbol(token)) ++first_with_symbol_[token + 1];
    }
    for (size_t s = 0; s < symbols; ++s)
        first_with_symbol_[s + 1] += first_with_symbol_[s];
    by_symbol_.resize(first_with_symbol_[symbols]);
    std::vector<uint32_t> next(first_with_symbol_.begin(), first_with_symbol_.end() - 1);
    for (size_t p = 0; p < n; ++p) {
        if (is_line_symbol(tokens_[p])) by_symbol_[next[tokens_[p]]++] = static_cast<uint32_t>(p);
    }
}

// The first place of the interval at or after `from`, or none (or a request
// to sort instead). Cheapest first: in a run of repeated lines it starts right
// at `from`; otherwise it is usually among the next positions holding the
// run's first line; only when those are mostly other runs does the successor
// structure answer.
uint32_t Detector::next_place(const LcpInterval& interval, const Summary& summary, uint64_t from) {
    auto in_interval = [&](uint64_t p) {
        return rank_of_[p] >= interval.start && rank_of_[p] <= interval.end;
    };
    if (from > summary.max_position) return RangeSuccessor::kNone;
    constexpr uint64_t kProbes = 4;
    for (uint64_t p = from; p < from + kProbes && p <= summary.max_position; ++p) {
        if (in_interval(p)) return static_cast<uint32_t>(p);
    }
    const uint32_t symbol = tokens_[summary.min_position];
    const uint32_t* begin = by_symbol_.data() + first_with_symbol_[symbol];
    const uint32_t* end = by_symbol_.data() + first_with_symbol_[symbol + 1];
    const uint32_t* at = std::lower_bound(begin, end, from);
    constexpr size_t kScan = 64;
    for (size_t scanned = 0; at != end && scanned < kScan; ++at, ++scanned) {
        if (*at > summary.max_position) return RangeSuccessor::kNone;
        if (in_interval(*at)) return *at;
    }
    if (at == end) return RangeSuccessor::kNone;
    if (!successor_) {
        // The structure costs a pass per position bit over the whole corpus;
        // an interval of moderate size is cheaper to sort.
        if (size_t{interval.end} - interval.start + 1 <= kSortBeforeSuccessorLimit) {
            return kSortInstead;
        }
        successor_ = std::make_unique<RangeSuccessor>(suffix_array_);
    }
    return successor_->next_at_least(interval.start, size_t{interval.end} + 1, *at);
}

bool Detector::extends_left(const std::vector<CandidateOccurrence>& kept) const {
    const uint32_t first = kept.front().position;
    if (first == 0 || !is_line_symbol(tokens_[first - 1])) return false;
    const uint32_t symbol = tokens_[first - 1];
    return std::all_of(kept.begin() + 1, kept.end(), [&](const CandidateOccurrence& place) {
        return place.position > 0 && tokens_[place.position - 1] == symbol;
    });
}

bool Detector::extends_right(const std::vector<CandidateOccurrence>& kept) const {
    auto after = [&](const CandidateOccurrence& place) -> std::optional<uint32_t> {
        const uint64_t next = uint64_t{place.position} + place.length;
        if (next >= tokens_.size()) return std::nullopt;
        return tokens_[next];
    };
    const std::optional<uint32_t> symbol = after(kept.front());
    if (!symbol || !is_line_symbol(*symbol)) return false;
    return std::all_of(kept.begin() + 1, kept.end(),
                       [&](const CandidateOccurrence& place) { return after(place) == symbol; });
}

// Rejects on the stack summary first (single place after overlap removal,
// same-file rule, too few significant lines, a shared line before every
// place); only intervals that survive have their places collected.
Result<Ok, DetectError> Detector::examine(const LcpInterval& interval, const Summary& summary) {
    auto first = candidate(summary.min_position, interval.lcp);
    if (!first) return fail(first.error());
    auto last = candidate(summary.max_position, interval.lcp);
    if (!last) return fail(last.error());
    const bool one_file = first->file == last->file;
    if (one_file && summary.max_position - summary.min_position < interval.lcp) return Ok{};
    if (one_file && same_file_ == SameFile::Exclude) return Ok{};
    const uint32_t significant = significant_before_[summary.min_position + interval.lcp] -
                                 significant_before_[summary.min_position];
    if (significant < min_lines_) return Ok{};
    if (summary.left_symbol != kNotUniform) return Ok{};

    auto kept = kept_places(interval, summary);
    if (!kept) return fail(kept.error());
    if (kept->size() < 2 || extends_left(*kept) || extends_right(*kept)) return Ok{};

    DuplicateGroup group;
    group.occurrences.reserve(kept->size());
    for (const CandidateOccurrence& place : *kept) {
        group.occurrences.push_back({place.file, place.line, place.length});
    }
    group.lines = significant;
    group.length = interval.lcp;
    groups_.push_back(std::move(group));
    return Ok{};
}

// Index of kept groups by the lines their occurrences cover, as linked lists
// in flat arrays: a list head per line of every file the groups reach (files
// laid end to end) and a node per covered line. Lines are dense, so flat
// heads cost far less than a hash table with an entry per covered line.
class CoverIndex {
  public:
    explicit CoverIndex(std::span<const DuplicateGroup> groups) {
        for (const DuplicateGroup& group : groups) {
            for (const Occurrence& occurrence : group.occurrences) {
                if (occurrence.file >= first_line_.size()) first_line_.resize(occurrence.file + 1);
                uint64_t& end = first_line_[occurrence.file];
                end = std::max(end, uint64_t{occurrence.start} + group.length);
            }
        }
        // Lines reached per file, turned into each file's first slot.
        uint64_t total = 0;
        for (uint64_t& first : first_line_) {
            total += std::exchange(first, total);
        }
        heads_.assign(total, kEnd);
    }

    void add(uint32_t group, const DuplicateGroup& kept) {
        for (const Occurrence& occurrence : kept.occurrences) {
            const uint64_t first = first_line_[occurrence.file] + occurrence.start;
            for (uint64_t slot = first; slot < first + kept.length; ++slot) {
                nodes_.push_back({group, heads_[slot]});
                heads_[slot] = static_cast<uint32_t>(nodes_.size() - 1);
            }
        }
    }

    template <typename Visit>
    bool any_covering(uint32_t file, uint32_t line, Visit visit) const {
        if (file >= first_line_.size()) return false;
        const uint64_t slot = first_line_[file] + line;
        const uint64_t end = file + 1 < first_line_.size() ? first_line_[file + 1] : heads_.size();
        if (slot >= end) return false;
        for (uint32_t node = heads_[slot]; node != kEnd; node = nodes_[node].next) {
            if (visit(nodes_[node].group)) return true;
        }
        return false;
    }

  private:
    static constexpr uint32_t kEnd = std::numeric_limits<uint32_t>::max();
    struct Node {
        uint32_t group;
        uint32_t next;
    };
    std::vector<uint64_t> first_line_;  // slot of each file's line 0
    std::vector<uint32_t> heads_;
    std::vector<Node> nodes_;
};

bool by_file_and_start(const Occurrence& a, const Occurrence& b) {
    return a.file != b.file ? a.file < b.file : a.start < b.start;
}

bool inside(const Occurrence& place, uint32_t length, const Occurrence& outer,
            uint32_t outer_length) {
    return outer.file == place.file && outer.start <= place.start &&
           uint64_t{outer.start} + outer_length >= uint64_t{place.start} + length;
}

// Whether every occurrence of `inner` lies inside an occurrence of `outer`.
// With outer's occurrences in (file, start) order, only the last one starting
// at or before an inner start can contain it, since all have outer's length.
bool contained_in(const DuplicateGroup& inner, const DuplicateGroup& outer, bool outer_sorted) {
    const auto& places = outer.occurrences;
    return std::all_of(
        inner.occurrences.begin(), inner.occurrences.end(), [&](const Occurrence& place) {
            if (!outer_sorted) {
                return std::any_of(places.begin(), places.end(), [&](const Occurrence& o) {
                    return inside(place, inner.length, o, outer.length);
                });
            }
            auto it = std::upper_bound(places.begin(), places.end(), place, by_file_and_start);
            return it != places.begin() &&
                   inside(place, inner.length, *std::prev(it), outer.length);
        });
}

// The groups of the LCP pass, before canonicalization. The suffix and LCP
// arrays and the detector's indexes are gone when it returns, so that
// canonicalization does not hold them too.
Result<std::vector<DuplicateGroup>, DetectError> maximal_groups(const Corpus& corpus,
                                                                uint32_t min_lines,
                                                                SameFile same_file) {
    auto suffix_array = build_suffix_array(corpus.tokens);
    if (!suffix_array) return fail(DetectError{DetectErrorKind::Suffix, suffix_array.error().text});
    auto lcp = build_lcp_array(corpus.tokens, *suffix_array);
    if (!lcp) return fail(DetectError{DetectErrorKind::Suffix, lcp.error().text});
    if (corpus.tokens.size() < 2) return std::vector<DuplicateGroup>{};

    Detector detector(corpus, min_lines, same_file, *suffix_array);
    if (auto indexed = detector.validate_and_index(); !indexed) return fail(indexed.error());
    if (auto ran = detector.run(*lcp); !ran) return fail(ran.error());
    return detector.take_groups();
}

}  // namespace

std::vector<CandidateOccurrence> remove_same_file_overlaps(
    std::vector<CandidateOccurrence> candidates) {
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const CandidateOccurrence& a, const CandidateOccurrence& b) {
                         if (a.file != b.file) return a.file < b.file;
                         if (a.line != b.line) return a.line < b.line;
                         return a.position < b.position;
                     });
    std::vector<CandidateOccurrence> kept;
    for (const CandidateOccurrence& place : candidates) {
        if (kept.empty() || place.file != kept.back().file ||
            uint64_t{place.line} >= uint64_t{kept.back().line} + kept.back().length) {
            kept.push_back(place);
        }
    }
    return kept;
}

std::vector<DuplicateGroup> canonicalize_groups(std::vector<DuplicateGroup> groups) {
    std::stable_sort(groups.begin(), groups.end(),
                     [](const DuplicateGroup& a, const DuplicateGroup& b) {
                         if (a.length != b.length) return a.length > b.length;
                         if (a.lines != b.lines) return a.lines > b.lines;
                         return a.occurrences < b.occurrences;
                     });
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());

    // Containment is transitive, so checking against kept groups only is
    // enough: a group inside a dropped group is inside what dropped that one.
    std::vector<DuplicateGroup> kept;
    std::vector<bool> kept_sorted;
    CoverIndex cover(groups);
    bool any_kept = false;
    uint32_t longest_kept = 0;
    for (DuplicateGroup& group : groups) {
        bool dropped = false;
        if (group.occurrences.empty()) {
            dropped = any_kept && longest_kept > group.length;
        } else {
            const Occurrence& first = group.occurrences.front();
            dropped = cover.any_covering(first.file, first.start, [&](uint32_t index) {
                const DuplicateGroup& outer = kept[index];
                return outer.length > group.length &&
                       contained_in(group, outer, kept_sorted[index]);
            });
        }
        if (dropped) continue;
        kept_sorted.push_back(
            std::is_sorted(group.occurrences.begin(), group.occurrences.end(), by_file_and_start));
        any_kept = true;
        longest_kept = std::max(longest_kept, group.length);
        kept.push_back(std::move(group));
        cover.add(static_cast<uint32_t>(kept.size() - 1), kept.back());
    }

    std::stable_sort(kept.begin(), kept.end(),
                     [](const DuplicateGroup& a, const DuplicateGroup& b) {
                         const bool a_empty = a.occurrences.empty();
                         const bool b_empty = b.occurrences.empty();
                         if (a_empty != b_empty) return a_empty;
                         if (!a_empty && a.occurrences.front() != b.occurrences.front()) {
                             return a.occurrences.front() < b.occurrences.front();
                         }
                         if (a.length != b.length) return a.length > b.length;
                         return a.occurrences < b.occurrences;
                     });
    return kept;
}

Result<std::vector<DuplicateGroup>, DetectError> detect_duplicates(const Corpus& corpus,
                                                                   uint32_t min_lines,
                                                                   SameFile same_file) {
    if (min_lines == 0)
        return fail(DetectError{DetectErrorKind::MinLines, "min-lines must be at least 1"});
    auto groups = maximal_groups(corpus, min_lines, same_file);
    if (!groups) return fail(std::move(groups).error());
    return canonicalize_groups(std::move(*groups));
}

}  // namespace dovo
