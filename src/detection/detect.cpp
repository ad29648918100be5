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
// its places; a larger one whose run starts again a few lines after its
// first place chains from the end of the last kept run to the next place. In
// a stretch that repeats with the run's period the kept places are evenly
// spaced, so the chain takes them as one run of places from the stretch's
// end, and a file of identical lines costs a step per interval rather than
// one per kept place. Between stretches it probes the next positions, then
// the positions holding the run's first line, and only then asks the
// range-successor structure. A chain that turns out dearer than sorting
// sorts instead.
//
// With two places or more and no shared line before or after them all, the
// run is maximal and becomes a group: within a run of places the lines
// before and after repeat, so its ends stand for all of it. A group taken by
// runs that lies inside the runs of a longer group made shortly before is
// not made at all, since it would be dropped below. Last, groups are
// deduplicated, a group lying inside the places of a longer one is dropped
// (found by one sweep per file over the places of all groups), and the rest
// are put in report order.

#include "detection/detect.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <ranges>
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
// as in a file of identical lines, costs its stretches rather than all its
// overlapping places. A chain that costs more than sorting would
// (most places kept, each found by a search) sorts instead, and so does a
// chain step that needs the successor structure before the intervals sorted
// that way add up to what building the structure costs.
constexpr size_t kSortedExpansionLimit = 64;
constexpr uint32_t kSortInstead = RangeSuccessor::kNone - 1;
// Chain work is counted in probes of the inverse suffix array; a successor
// query costs about this many.
constexpr size_t kSuccessorCost = 32;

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

// Kept places first, first + step, ..., `count` of them. A stretch of a
// periodic run yields its places as one such run; any other place is a run
// of one.
struct PlaceRun {
    uint32_t first = 0;
    uint32_t step = 0;
    uint32_t count = 1;

    uint32_t last() const { return first + (count - 1) * step; }
};

// A group made from runs of places, each place a run length after the last,
// kept for a while to test shorter groups against.
struct RunGroup {
    uint32_t length = 0;
    std::vector<PlaceRun> runs;
};
constexpr size_t kRecentRunGroups = 8;

// Whether each place of `inner`, runs of places a run `length` apart, lies
// inside a place of `outer`, whose length is a multiple of `length`: within
// an outer run, a place that starts a multiple of `length` after the run's
// first place and ends by the run's end lies inside one of its places.
bool runs_inside(std::span<const PlaceRun> inner, uint32_t length, const RunGroup& outer) {
    auto run = outer.runs.begin();
    auto run_end = [&] { return uint64_t{run->first} + uint64_t{run->count} * outer.length; };
    for (const PlaceRun& places : inner) {
        while (run != outer.runs.end() && run_end() <= places.first)
            ++run;
        if (run == outer.runs.end() || run->first > places.first ||
            (places.first - run->first) % length != 0 ||
            uint64_t{places.first} + uint64_t{places.count} * length > run_end()) {
            return false;
        }
    }
    return true;
}

// Places one by one, seen as runs of one place each.
auto as_runs(std::span<const uint32_t> places) {
    return std::views::transform(places, [](uint32_t place) { return PlaceRun{place, 0, 1}; });
}

// Stretches found this long are remembered, so that the run lengths of one
// stretch of repeated lines, which all ask for its end, scan it once.
constexpr uint32_t kLongStretch = 32;

struct OpenInterval {
    uint32_t start = 0;
    uint32_t lcp = 0;
    Summary summary;
};

// Sorts positions ascending: least significant digit first, 11 bits a pass,
// as many passes as the largest position needs. `scratch` is reused.
void radix_sort(std::vector<uint32_t>& values, std::vector<uint32_t>& scratch, uint32_t largest) {
    constexpr int kBits = 11;
    constexpr size_t kDigits = size_t{1} << kBits;
    scratch.resize(values.size());
    for (int shift = 0; shift < 32 && (largest >> shift) != 0; shift += kBits) {
        std::array<uint32_t, kDigits> next{};
        for (const uint32_t value : values)
            ++next[(value >> shift) & (kDigits - 1)];
        uint32_t sum = 0;
        for (uint32_t& slot : next)
            sum += std::exchange(slot, sum);
        for (const uint32_t value : values)
            scratch[next[(value >> shift) & (kDigits - 1)]++] = value;
        values.swap(scratch);
    }
}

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
    Result<Ok, DetectError> checked_places(const LcpInterval& interval);
    void sorted_places(const LcpInterval& interval, const Summary& summary);
    uint32_t self_overlap_shift(const LcpInterval& interval, const Summary& summary);
    bool chained_places(const LcpInterval& interval, const Summary& summary, uint32_t shift);
    void build_rank_index();
    void build_place_index();
    uint32_t periodic_end(uint32_t from, uint32_t shift);
    uint32_t next_place(const LcpInterval& interval, const Summary& summary, uint64_t from,
                        size_t& cost);
    template <typename Runs>
    bool is_maximal(const Runs& runs, uint32_t length) const;
    bool inside_recent_group(uint32_t length);
    template <typename Runs>
    bool extends_left(const Runs& runs) const;
    template <typename Runs>
    bool extends_right(const Runs& runs, uint32_t length) const;
    bool is_line_symbol(uint32_t symbol) const { return symbol < corpus_.distinct_lines; }
    uint32_t file_of(uint32_t position) const { return corpus_.locations[position]->file; }

    const Corpus& corpus_;
    std::span<const uint32_t> tokens_;
    std::span<const uint32_t> suffix_array_;
    uint32_t min_lines_;
    SameFile same_file_;
    // Whether every run of line positions maps to consecutive lines of one
    // file and every separator is unique; then no place of an interval can
    // fail the contiguity check, and places sort by position alone.
    bool well_formed_ = true;
    // Significant lines before each position: the corpus's count, or this
    // detector's own for a corpus that brings none.
    std::span<const uint32_t> significant_before_;
    std::vector<uint32_t> counted_significant_;
    std::unique_ptr<RangeSuccessor> successor_;  // built on first need
    size_t sorted_instead_ = 0;  // places sorted while the successor structure was not built
    // Built on the first interval too large to sort: the inverse suffix array,
    // then, when a chain needs them, every line symbol's positions in order.
    std::vector<uint32_t> rank_of_;
    std::vector<uint32_t> first_with_symbol_;
    std::vector<uint32_t> by_symbol_;
    // Per shift 1 to 4: start to end of each long stretch of positions that
    // hold the same line as the position `shift` before them, as found.
    std::array<std::map<uint32_t, uint32_t>, 4> long_stretches_;
    std::vector<uint32_t> kept_;               // the examined interval's kept places, in order
    std::vector<PlaceRun> kept_runs_;          // the same when a chain took them by runs
    std::vector<RunGroup> recent_run_groups_;  // the last groups made from runs, oldest first
    std::vector<uint32_t> scratch_;
    std::vector<DuplicateGroup> groups_;
};

// Checks that every position maps to a real line (or is a separator) and
// counts significant lines by prefix sums, so that a run's count is O(1).
Result<Ok, DetectError> Detector::validate_and_index() {
    const size_t n = tokens_.size();
    if (corpus_.locations.size() != n)
        return fail(contiguity_error(std::min(n, corpus_.locations.size()), 1));
    const bool counted = corpus_.significant_before.size() == n + 1;
    if (!counted) counted_significant_.assign(n + 1, 0);
    const CorpusLocation* previous = nullptr;  // at the position before, if a line
    const CorpusLocation* last = nullptr;      // of the last line position so far
    uint64_t last_separator = 0;
    for (size_t p = 0; p < n; ++p) {
        const std::optional<CorpusLocation>& location = corpus_.locations[p];
        bool significant = false;
        if (location) {
            if (location->file >= corpus_.files.size() ||
                location->line >= corpus_.files[location->file].lines.size() ||
                !is_line_symbol(tokens_[p])) {
                return fail(contiguity_error(p, 1));
            }
            if (!counted) {
                significant = corpus_.files[location->file].lines[location->line].significant;
            }
            if (previous) {
                well_formed_ = well_formed_ && previous->file == location->file &&
                               uint64_t{previous->line} + 1 == location->line;
            } else if (last) {
                well_formed_ = well_formed_ && std::pair(last->file, last->line) <
                                                   std::pair(location->file, location->line);
            }
            last = &*location;
        } else if (is_line_symbol(tokens_[p])) {
            return fail(contiguity_error(p, 1));
        } else {
            if (uint64_t{tokens_[p]} + 1 <= last_separator) well_formed_ = false;
            last_separator = uint64_t{tokens_[p]} + 1;
        }
        previous = location ? &*location : nullptr;
        if (!counted) {
            counted_significant_[p + 1] = counted_significant_[p] + (significant ? 1 : 0);
        }
    }
    significant_before_ = counted ? std::span<const uint32_t>(corpus_.significant_before)
                                  : std::span<const uint32_t>(counted_significant_);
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
    const size_t n = suffix_array_.size();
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

// For a corpus that is not well formed: checks every place and orders them
// by file and line as the corpus's locations say.
Result<Ok, DetectError> Detector::checked_places(const LcpInterval& interval) {
    std::vector<CandidateOccurrence> all;
    all.reserve(size_t{interval.end} - interval.start + 1);
    for (size_t rank = interval.start; rank <= interval.end; ++rank) {
        auto place = candidate(suffix_array_[rank], interval.lcp);
        if (!place) return fail(place.error());
        all.push_back(*place);
    }
    kept_.clear();
    for (const CandidateOccurrence& place : remove_same_file_overlaps(std::move(all)))
        kept_.push_back(place.position);
    return Ok{};
}

// In a well-formed corpus position order is file and line order, and a run
// never crosses a file end, so a place overlaps the last kept one exactly
// when it starts before that run's end.
void Detector::sorted_places(const LcpInterval& interval, const Summary& summary) {
    const auto first = suffix_array_.begin() + interval.start;
    scratch_.assign(first, first + (interval.end - interval.start + 1));
    if (scratch_.size() <= 256) {
        std::sort(scratch_.begin(), scratch_.end());
    } else {
        radix_sort(scratch_, kept_, summary.max_position);
    }
    kept_.clear();
    uint64_t free_from = 0;
    for (const uint32_t position : scratch_) {
        if (position < free_from) continue;
        kept_.push_back(position);
        free_from = uint64_t{position} + interval.lcp;
    }
}

// The first shift of 1 to 4 lines at which the run starts again after its
// first place, or 0: as in a stretch of repeated lines, the sign of many
// overlapping places, which chaining skips.
uint32_t Detector::self_overlap_shift(const LcpInterval& interval, const Summary& summary) {
    if (rank_of_.empty()) build_rank_index();
    for (uint32_t shift = 1; shift <= std::min<uint32_t>(interval.lcp, 4); ++shift) {
        const uint64_t start = uint64_t{summary.min_position} + shift;
        if (start > summary.max_position) break;
        if (rank_of_[start] >= interval.start && rank_of_[start] <= interval.end) return shift;
    }
    return 0;
}

// Chains the places from the first one; false when sorting is the cheaper way.
//
// The run starts again `shift` lines after its first place and at no smaller
// shift, so it repeats with period `shift` and is at least that long. Take a
// place p and the stretch [p, end) that keeps that period. Another place
// whose run lies in the stretch starts a multiple of `shift` after p:
// otherwise the lines of one period would equal a rotation of themselves,
// would repeat with a smaller period, and the run would start again that
// much after its first place too. So the places kept from p are p, p + step,
// ... with step the run length rounded up to a multiple of `shift`, as many
// as fit before `end`: one run of places, taken at once. A later place
// starts less than `shift` lines before `end` at the earliest: one starting
// earlier would overlap the stretch by a whole period and so continue it.
bool Detector::chained_places(const LcpInterval& interval, const Summary& summary, uint32_t shift) {
    if (first_with_symbol_.empty()) build_place_index();
    const size_t count = size_t{interval.end} - interval.start + 1;
    const uint32_t length = interval.lcp;
    const uint32_t step = (length + shift - 1) / shift * shift;
    size_t cost = 0;
    kept_runs_.clear();
    uint32_t position = summary.min_position;
    while (position != RangeSuccessor::kNone) {
        const uint32_t end = periodic_end(position + length, shift);
        const uint32_t more = (end - position - length) / step;
        kept_runs_.push_back({position, step, more + 1});
        const uint64_t from = std::max(uint64_t{position} + uint64_t{more} * step + length,
                                       uint64_t{end} - shift + 1);
        ++cost;
        position = next_place(interval, summary, from, cost);
        if (position == kSortInstead || cost > count) return false;
    }
    return true;
}

// The first position at or after `from` that does not hold the same line as
// the position `shift` before it, or the corpus end. A scan stops at the
// start of a stretch already found, which then reaches back to `from`.
uint32_t Detector::periodic_end(uint32_t from, uint32_t shift) {
    std::map<uint32_t, uint32_t>& known = long_stretches_[shift - 1];
    auto next = known.upper_bound(from);
    if (next != known.begin() && from < std::prev(next)->second) return std::prev(next)->second;
    const auto n = static_cast<uint32_t>(tokens_.size());
    const uint32_t stop = next == known.end() ? n : next->first;
    uint32_t p = from;
    while (p < stop && tokens_[p] == tokens_[p - shift])
        ++p;
    if (p == stop && stop < n) {
        p = next->second;
        known.erase(next);
    }
    if (p - from >= kLongStretch) known.emplace(from, p);
    return p;
}

void Detector::build_rank_index() {
    rank_of_.assign(tokens_.size(), kNotUniform);  // positions left out are in no interval
    for (size_t rank = 0; rank < suffix_array_.size(); ++rank) {
        rank_of_[suffix_array_[rank]] = static_cast<uint32_t>(rank);
    }
}

void Detector::build_place_index() {
    const size_t n = tokens_.size();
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
// to sort instead); adds the work it took to `cost`. Cheapest first: in a run
// of repeated lines it starts right at `from`; otherwise it is usually among
// the next positions holding the run's first line; only when those are
// mostly other runs does the successor structure answer.
uint32_t Detector::next_place(const LcpInterval& interval, const Summary& summary, uint64_t from,
                              size_t& cost) {
    auto in_interval = [&](uint64_t p) {
        ++cost;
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
    ++cost;
    constexpr size_t kScan = 64;
    for (size_t scanned = 0; at != end && scanned < kScan; ++at, ++scanned) {
        if (*at > summary.max_position) return RangeSuccessor::kNone;
        if (in_interval(*at)) return *at;
    }
    if (at == end) return RangeSuccessor::kNone;
    if (!successor_) {
        // The structure costs a pass per position bit over the whole corpus:
        // intervals are sorted instead until their places add up to that.
        const size_t count = size_t{interval.end} - interval.start + 1;
        const size_t build_cost = tokens_.size() * std::bit_width(tokens_.size());
        if (sorted_instead_ + count <= build_cost) {
            sorted_instead_ += count;
            return kSortInstead;
        }
        successor_ = std::make_unique<RangeSuccessor>(suffix_array_);
    }
    cost += kSuccessorCost;
    return successor_->next_at_least(interval.start, size_t{interval.end} + 1, *at);
}

// Whether the runs of places chained for an interval lie inside the places of
// a longer group made recently from runs; if not and their places are a run
// length apart, they are kept to test later ones against. A group inside a
// longer one is dropped when groups are put in order, so it need not be made:
// in a stretch of repeated lines the run lengths that divide a longer one
// would each make a group as large as the stretch.
bool Detector::inside_recent_group(uint32_t length) {
    if (kept_runs_.front().step != length) return false;
    for (const RunGroup& outer : recent_run_groups_) {
        if (outer.length > length && outer.length % length == 0 &&
            runs_inside(kept_runs_, length, outer)) {
            return true;
        }
    }
    if (recent_run_groups_.size() == kRecentRunGroups)
        recent_run_groups_.erase(recent_run_groups_.begin());
    recent_run_groups_.push_back({length, kept_runs_});
    return false;
}

// Whether the kept places make a group: two or more, and no line shared
// before or after them all that would extend the run.
template <typename Runs>
bool Detector::is_maximal(const Runs& runs, uint32_t length) const {
    size_t count = 0;
    for (const PlaceRun& run : runs) {
        count += run.count;
        if (count >= 2) break;
    }
    return count >= 2 && !extends_left(runs) && !extends_right(runs, length);
}

// Within a run of places every place after the first has the same line
// before it, so the first two stand for all.
template <typename Runs>
bool Detector::extends_left(const Runs& runs) const {
    const uint32_t first = runs.front().first;
    if (first == 0 || !is_line_symbol(tokens_[first - 1])) return false;
    const uint32_t symbol = tokens_[first - 1];
    auto shares = [&](uint32_t position) {
        return position > 0 && tokens_[position - 1] == symbol;
    };
    return std::ranges::all_of(runs, [&](const PlaceRun& run) {
        return shares(run.first) && (run.count == 1 || shares(run.first + run.step));
    });
}

template <typename Runs>
bool Detector::extends_right(const Runs& runs, uint32_t length) const {
    auto after = [&](uint32_t position) -> std::optional<uint32_t> {
        const uint64_t next = uint64_t{position} + length;
        if (next >= tokens_.size()) return std::nullopt;
        return tokens_[next];
    };
    const std::optional<uint32_t> symbol = after(runs.front().first);
    if (!symbol || !is_line_symbol(*symbol)) return false;
    // Within a run of places every place before the last has the same line
    // after it, so the first and the last stand for all.
    return std::ranges::all_of(runs, [&](const PlaceRun& run) {
        return after(run.first) == symbol && after(run.last()) == symbol;
    });
}

// Rejects on the stack summary first (single place after overlap removal,
// same-file rule, too few significant lines, a shared line before every
// place); only intervals that survive have their places collected.
Result<Ok, DetectError> Detector::examine(const LcpInterval& interval, const Summary& summary) {
    if (!well_formed_) {
        auto first = candidate(summary.min_position, interval.lcp);
        if (!first) return fail(first.error());
        auto last = candidate(summary.max_position, interval.lcp);
        if (!last) return fail(last.error());
    }
    // Cheapest test first: most intervals share the line before every place.
    if (summary.left_symbol != kNotUniform) return Ok{};
    const uint32_t significant = significant_before_[summary.min_position + interval.lcp] -
                                 significant_before_[summary.min_position];
    if (significant < min_lines_) return Ok{};
    const bool one_file = file_of(summary.min_position) == file_of(summary.max_position);
    if (one_file && summary.max_position - summary.min_position < interval.lcp) return Ok{};
    if (one_file && same_file_ == SameFile::Exclude) return Ok{};

    bool chained = false;  // the places are in kept_runs_ rather than kept_
    if (!well_formed_) {
        if (auto checked = checked_places(interval); !checked) return fail(checked.error());
    } else if (size_t{interval.end} - interval.start + 1 <= kSortedExpansionLimit) {
        sorted_places(interval, summary);
    } else if (const uint32_t shift = self_overlap_shift(interval, summary);
               shift != 0 && chained_places(interval, summary, shift)) {
        chained = true;
    } else {
        sorted_places(interval, summary);
    }
    if (chained ? !is_maximal(kept_runs_, interval.lcp)
                : !is_maximal(as_runs(kept_), interval.lcp)) {
        return Ok{};
    }
    if (chained) {
        if (inside_recent_group(interval.lcp)) return Ok{};
        kept_.clear();
        for (const PlaceRun& run : kept_runs_) {
            for (uint32_t i = 0; i < run.count; ++i)
                kept_.push_back(run.first + i * run.step);
        }
    }

    DuplicateGroup group;
    group.occurrences.reserve(kept_.size());
    constexpr size_t kAhead = 8;  // locations are read at random: overlap the misses
    for (size_t i = 0; i < kept_.size(); ++i) {
        if (i + kAhead < kept_.size()) __builtin_prefetch(&corpus_.locations[kept_[i + kAhead]]);
        const CorpusLocation& location = *corpus_.locations[kept_[i]];
        group.occurrences.push_back({location.file, location.line, interval.lcp});
    }
    group.lines = significant;
    group.length = interval.lcp;
    groups_.push_back(std::move(group));
    return Ok{};
}

// The places of all groups, file by file and by start within a file, and the
// groups whose first place lies in each file, by that place's start: the two
// sides of a sweep over each file's lines.
struct PlaceIndex {
    struct Place {
        uint32_t start;
        uint32_t group;
    };
    std::vector<size_t> first_place;  // per file, and one past the last file
    std::vector<Place> places;
    std::vector<size_t> first_probe;
    std::vector<Place> probes;  // each group's first occurrence
};

// Count, prefix sum and fill by file, then the same by start within each
// file, so that both orders cost a pass over the places.
void fill_by_file(std::span<const DuplicateGroup> groups, size_t files, bool first_only,
                  std::vector<size_t>& first, std::vector<PlaceIndex::Place>& out) {
    first.assign(files + 1, 0);
    std::vector<uint32_t> last_start(files, 0);
    for (const DuplicateGroup& group : groups) {
        for (const Occurrence& place : group.occurrences) {
            ++first[place.file + 1];
            last_start[place.file] = std::max(last_start[place.file], place.start);
            if (first_only) break;
        }
    }
    for (size_t f = 0; f < files; ++f)
        first[f + 1] += first[f];
    std::vector<PlaceIndex::Place> by_file(first[files]);
    std::vector<size_t> next(first.begin(), first.end() - 1);
    for (size_t g = 0; g < groups.size(); ++g) {
        for (const Occurrence& place : groups[g].occurrences) {
            by_file[next[place.file]++] = {place.start, static_cast<uint32_t>(g)};
            if (first_only) break;
        }
    }
    out.resize(by_file.size());
    std::vector<uint32_t> at_start;
    for (size_t f = 0; f < files; ++f) {
        if (first[f] == first[f + 1]) continue;
        at_start.assign(size_t{last_start[f]} + 2, 0);
        for (size_t i = first[f]; i < first[f + 1]; ++i)
            ++at_start[by_file[i].start + 1];
        for (size_t s = 0; s + 1 < at_start.size(); ++s)
            at_start[s + 1] += at_start[s];
        for (size_t i = first[f]; i < first[f + 1]; ++i)
            out[first[f] + at_start[by_file[i].start]++] = by_file[i];
    }
}

PlaceIndex index_places(std::span<const DuplicateGroup> groups) {
    size_t files = 0;
    for (const DuplicateGroup& group : groups) {
        for (const Occurrence& place : group.occurrences)
            files = std::max(files, size_t{place.file} + 1);
    }
    PlaceIndex index;
    fill_by_file(groups, files, false, index.first_place, index.places);
    fill_by_file(groups, files, true, index.first_probe, index.probes);
    return index;
}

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

// Whether each group lies inside the places of a longer group. Containment is
// transitive and a group that is dropped lies inside a longer one that is
// kept, so testing against every longer group answers as testing against the
// kept ones only would. A containing group has a place over the first place
// of the contained one: each file is swept by line, keeping the places that
// reach the current line, and each group whose first place starts there is
// tested against the groups of those places.
std::vector<bool> contained_groups(std::span<const DuplicateGroup> groups) {
    std::vector<bool> dropped(groups.size(), false);
    uint32_t longest = 0;
    for (const DuplicateGroup& group : groups)
        longest = std::max(longest, group.length);
    for (size_t g = 0; g < groups.size(); ++g) {
        if (groups[g].occurrences.empty()) dropped[g] = longest > groups[g].length;
    }
    std::vector<bool> sorted(groups.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        const auto& places = groups[g].occurrences;
        sorted[g] = std::is_sorted(places.begin(), places.end(), by_file_and_start);
    }

    const PlaceIndex index = index_places(groups);
    std::vector<PlaceIndex::Place> reaching;
    for (size_t file = 0; file + 1 < index.first_probe.size(); ++file) {
        reaching.clear();
        size_t next = index.first_place[file];
        for (size_t q = index.first_probe[file]; q < index.first_probe[file + 1]; ++q) {
            const PlaceIndex::Place probe = index.probes[q];
            const DuplicateGroup& group = groups[probe.group];
            for (; next < index.first_place[file + 1] && index.places[next].start <= probe.start;
                 ++next) {
                reaching.push_back(index.places[next]);
            }
            const uint64_t end = uint64_t{probe.start} + group.length;
            for (size_t r = 0; r < reaching.size();) {
                const PlaceIndex::Place place = reaching[r];
                const DuplicateGroup& outer = groups[place.group];
                const uint64_t outer_end = uint64_t{place.start} + outer.length;
                if (outer_end < probe.start) {  // reaches no later line either
                    reaching[r] = reaching.back();
                    reaching.pop_back();
                    continue;
                }
                ++r;
                if (outer.length > group.length && outer_end >= end &&
                    contained_in(group, outer, sorted[place.group])) {
                    dropped[probe.group] = true;
                    break;
                }
            }
        }
    }
    return dropped;
}

// The part of the corpus that repeated runs of `min_length` symbols can lie
// in, with each symbol's corpus position. A symbol that occurs once ends every
// common prefix, so a run lies inside a stretch of repeated symbols at least
// `min_length` long; only those stretches are kept, each followed by the
// once-occurring symbol that ends it, which is all that orders their suffixes
// against each other. A stretch left out can leave a symbol that occurs once
// in what is kept, so this repeats while it shrinks the text notably; a
// stretch kept in vain costs time, never correctness. Symbols are
// renumbered densely in their order, as the suffix array wants them.
struct ReducedText {
    std::vector<uint32_t> symbols;
    std::vector<uint32_t> positions;
};

// One round: counts the symbols of `symbols` and keeps its long stretches,
// each with the symbol that ends it, in `text`, which `symbols` may be;
// `position(i)` is entry i's corpus position. Returns the entries kept.
template <typename Position>
size_t keep_long_stretches(std::span<const uint32_t> symbols, Position position,
                           uint32_t min_length, std::vector<uint8_t>& seen, ReducedText& text) {
    std::fill(seen.begin(), seen.end(), uint8_t{0});  // 0, 1 or 2 for more than once
    for (const uint32_t symbol : symbols)
        seen[symbol] = static_cast<uint8_t>(std::min(seen[symbol] + 1, 2));
    const size_t n = symbols.size();
    size_t kept = 0;
    size_t stretch = 0;  // where the current stretch of repeated symbols began
    for (size_t i = 0; i <= n; ++i) {
        if (i < n && seen[symbols[i]] == 2) continue;
        if (i - stretch >= min_length) {
            for (size_t j = stretch; j < std::min(i + 1, n); ++j, ++kept) {
                text.symbols[kept] = symbols[j];
                text.positions[kept] = position(j);
            }
        }
        stretch = i + 1;
    }
    text.symbols.resize(kept);
    text.positions.resize(kept);
    return kept;
}

ReducedText reduce_text(std::span<const uint32_t> tokens, uint32_t min_length) {
    ReducedText text;
    text.symbols.resize(tokens.size());
    text.positions.resize(tokens.size());
    const uint32_t largest = tokens.empty() ? 0 : *std::max_element(tokens.begin(), tokens.end());
    std::vector<uint8_t> seen(size_t{largest} + 1);
    size_t n = tokens.size();
    size_t kept = keep_long_stretches(
        tokens, [](size_t p) { return static_cast<uint32_t>(p); }, min_length, seen, text);
    // Stop when a further round would drop little.
    while (kept < n && n - kept >= n / 16) {
        n = kept;
        kept = keep_long_stretches(
            text.symbols, [&](size_t i) { return text.positions[i]; }, min_length, seen, text);
    }
    std::vector<uint32_t> name(seen.size(), 0);
    for (const uint32_t symbol : text.symbols)
        name[symbol] = 1;
    uint32_t next = 0;
    for (uint32_t& slot : name)
        next += std::exchange(slot, next);
    for (uint32_t& symbol : text.symbols)
        symbol = name[symbol];
    return text;
}

// The groups of the LCP pass, before canonicalization. The suffix and LCP
// arrays of the reduced text order exactly the suffixes that intervals of
// `min_lines` or more can hold, with the same common prefixes; what they
// leave out shares fewer than `min_lines` symbols with anything. The arrays
// and the detector's indexes are gone when it returns, so that
// canonicalization does not hold them too.
Result<std::vector<DuplicateGroup>, DetectError> maximal_groups(const Corpus& corpus,
                                                                uint32_t min_lines,
                                                                SameFile same_file) {
    if (corpus.tokens.size() > std::numeric_limits<uint32_t>::max()) {
        return fail(DetectError{DetectErrorKind::Suffix, std::string(kSuffixCapacityMessage)});
    }
    ReducedText reduced = reduce_text(corpus.tokens, min_lines);
    auto suffix_array = build_suffix_array(reduced.symbols);
    if (!suffix_array) return fail(DetectError{DetectErrorKind::Suffix, suffix_array.error().text});
    auto lcp = build_lcp_array(reduced.symbols, *suffix_array);
    if (!lcp) return fail(DetectError{DetectErrorKind::Suffix, lcp.error().text});
    for (uint32_t& position : *suffix_array)
        position = reduced.positions[position];
    reduced = ReducedText{};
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

    const std::vector<bool> dropped = contained_groups(groups);
    std::vector<DuplicateGroup> kept;
    for (size_t g = 0; g < groups.size(); ++g) {
        if (!dropped[g]) kept.push_back(std::move(groups[g]));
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
