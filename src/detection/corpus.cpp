/*
 * Turns prepared files into one symbol sequence. CorpusBuilder interns each file's normalized
 * lines as it arrives while paths come in strictly ascending order; otherwise it keeps the files
 * until finish() sorts them, rejects duplicate paths and interns them all afresh. Each file's
 * counts must fit in uint32_t and its segments must partition its lines, and each line's byte
 * range is checked before interning. Appending writes tokens, locations, running significant-line
 * counts and one separator per segment end. finish() moves separator symbols past the line
 * symbols, drops the interner and the hashes, and hands the corpus over.
 */
#include "detection/corpus.h"

#include <algorithm>
#include <limits>
#include <span>

#include "common/path_order.h"
#include "common/path_text.h"
#include "detection/interner.h"

namespace dovo {
namespace {

// The bound on every count stored as a uint32_t symbol, index or position.
constexpr uint64_t kMaxU32 = std::numeric_limits<uint32_t>::max();

CorpusError capacity_error() {
    return {CorpusErrorKind::Capacity, std::string(kCorpusTooLarge)};
}

// A UTF-8 continuation byte has the form 10xxxxxx, so such a byte lies inside a character. The end
// of the text counts as a boundary and any offset past it does not.
bool is_char_boundary(std::string_view text, size_t offset) {
    if (offset >= text.size()) return offset == text.size();
    return (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

// normalized_line_text, visible to the interning loop so that it can inline.
std::optional<std::string_view> line_text(const PreparedFile& file, const NormalizedLine& line) {
    const std::string_view text = file.normalized;
    if (line.start > line.end || line.end > text.size()) return std::nullopt;
    if (!is_char_boundary(text, line.start) || !is_char_boundary(text, line.end)) {
        return std::nullopt;
    }
    return text.substr(line.start, line.end - line.start);
}

std::string_view path_bytes(const PreparedFile& file) {
    return file.path.native();
}

bool segments_partition(const PreparedFile& file) {
    const size_t count = file.lines.size();
    if (count == 0) return file.segments.empty();
    uint64_t expected = 0;
    for (const NormalizedSegment& segment : file.segments) {
        if (segment.start != expected || segment.end <= segment.start || segment.end > count) {
            return false;
        }
        expected = segment.end;
    }
    return expected == count;
}

bool path_before(const PreparedFile& a, const PreparedFile& b) {
    return compare_paths(path_bytes(a), path_bytes(b)) < 0;
}

// Expects the files already sorted, so equal paths are adjacent; it reports the second path of the
// first equal pair.
Result<Ok, CorpusError> check_duplicate_paths(const std::deque<PreparedFile>& files) {
    for (size_t i = 1; i < files.size(); ++i) {
        if (compare_paths(path_bytes(files[i - 1]), path_bytes(files[i])) == 0) {
            return fail(CorpusError{CorpusErrorKind::DuplicatePath,
                                    "duplicate prepared file path: " + quote_path(files[i].path)});
        }
    }
    return Ok{};
}

CorpusError partition_error(const PreparedFile& file) {
    return {CorpusErrorKind::SegmentPartition,
            quote_path(file.path) + ": normalized segments do not form an exact partition of " +
                std::to_string(file.lines.size()) + " normalized lines"};
}

CorpusError line_range_error(const PreparedFile& file, const NormalizedLine& line) {
    return {CorpusErrorKind::LineRange, line_range_message(file, line)};
}

// Each line's hash: preparation's, or made here for a file that has none
// (or a stale count of them), checking its texts on the way; preparation's
// are checked as they are interned.
Result<std::span<const uint32_t>, CorpusError> line_hashes(const PreparedFile& file,
                                                           std::vector<uint32_t>& made) {
    // Preparation's hashes are used only when there is exactly one per line; otherwise all of them
    // are recomputed into `made`, which must outlive the returned span.
    if (file.line_hashes.size() == file.lines.size()) return std::span(file.line_hashes);
    for (const NormalizedLine& line : file.lines) {
        const std::optional<std::string_view> text = line_text(file, line);
        if (!text) return fail(line_range_error(file, line));
        made.push_back(line_hash(*text));
    }
    return std::span<const uint32_t>(made);
}

}  // namespace

// significant_before starts with a single 0, the count before position 0, so it stays one entry
// longer than tokens.
CorpusBuilder::CorpusBuilder(size_t expected_lines, size_t expected_files)
    : interner_(expected_lines), expected_files_(expected_files) {
    corpus_.tokens.reserve(expected_lines);
    corpus_.locations.reserve(expected_lines);
    corpus_.significant_before.reserve(expected_lines + 1);
    corpus_.significant_before.push_back(0);
}

void CorpusBuilder::add(PreparedFile file) {
    // After one file arrives out of order, interning stops for good and finish() redoes it all. A
    // path equal to the previous one also counts as out of order, so duplicates reach finish()'s
    // check.
    if (in_order_ && !files_.empty() && !path_before(files_.back(), file)) in_order_ = false;
    files_.push_back(std::move(file));
    if (in_order_) append(files_.back());
}

// Checks one file as build_corpus does before interning, then appends its
// lines and separators, unless an earlier file already failed.
void CorpusBuilder::append(const PreparedFile& file) {
    if (file_error_) return;
    // files_.size() - 1 is this file's index, which locations store as a uint32_t.
    if (file.lines.size() > kMaxU32 || files_.size() - 1 > kMaxU32) {
        file_error_ = capacity_error();
        return;
    }
    if (!segments_partition(file)) {
        file_error_ = partition_error(file);
        return;
    }
    // These count only files that passed. Each line and each separator takes one token, so their
    // sum bounds the token count.
    lines_ += file.lines.size();
    segments_ += file.segments.size();
    if (lines_ > kMaxU32 || segments_ > kMaxU32 || lines_ + segments_ > kMaxU32) {
        file_error_ = capacity_error();
        return;
    }
    corpus_.source_lines += file.source_lines;
    // Past a line error, later files still run the file checks above, so a file error found later
    // can still be returned first by finish().
    if (line_error_) return;

    // The span from line_hashes may point into `made`, so it must live until the loop ends.
    std::vector<uint32_t> made;
    auto hashes = line_hashes(file, made);
    if (!hashes) {
        line_error_ = std::move(hashes).error();
        return;
    }
    // The table's cache misses overlap when its slots are fetched some lines
    // ahead of their lookups.
    constexpr size_t kAhead = 16;
    const size_t count = file.lines.size();
    // Warms the first kAhead slots; the loop then fetches line i + kAhead while it handles line i.
    for (size_t i = 0; i < std::min(kAhead, count); ++i)
        interner_.prefetch((*hashes)[i]);
    const size_t first = corpus_.tokens.size();
    // Each line and each segment end takes one entry; significant_before keeps its extra trailing
    // entry.
    make_room(count + file.segments.size());
    corpus_.tokens.resize(first + count + file.segments.size());
    corpus_.locations.resize(first + count + file.segments.size());
    corpus_.significant_before.resize(first + count + file.segments.size() + 1);
    uint32_t* tokens = corpus_.tokens.data() + first;
    std::optional<CorpusLocation>* locations = corpus_.locations.data() + first;
    // significant_after[k] is significant_before[first + k + 1], the count up to and including
    // output k.
    uint32_t* significant_after = corpus_.significant_before.data() + first + 1;
    // Goes on from the running count the previous file left.
    uint32_t significant = significant_after[-1];
    const auto index = static_cast<uint32_t>(files_.size() - 1);
    auto segment = file.segments.begin();
    // `out` advances past lines and separators alike. For segments [0,2) [2,3), outputs 0 and 1
    // are lines, 2 a separator, 3 a line and 4 a separator.
    size_t out = 0;
    for (size_t i = 0; i < count; ++i) {
        if (i + kAhead < count) interner_.prefetch((*hashes)[i + kAhead]);
        const NormalizedLine& line = file.lines[i];
        const std::optional<std::string_view> text = line_text(file, line);
        if (!text) {
            line_error_ = line_range_error(file, line);
            return;
        }
        const uint64_t symbol = interner_.intern(*text, (*hashes)[i]);
        if (symbol > kMaxU32) {
            line_error_ = capacity_error();
            return;
        }
        tokens[out] = static_cast<uint32_t>(symbol);
        locations[out] = CorpusLocation{index, static_cast<uint32_t>(i)};
        significant += line.significant ? 1 : 0;
        significant_after[out++] = significant;
        // segment->end is exclusive, so the separator follows line end - 1. The partition check
        // guarantees that `segment` is valid here and that the last segment ends at count.
        if (i + 1 == segment->end) {
            // Separators are numbered in order; finish() moves them past the lines.
            tokens[out] = static_cast<uint32_t>(separators_.size());
            // A separator is not significant, so it repeats the count of the line before it.
            significant_after[out] = significant;
            // Records the separator's absolute position for renumbering; its token is only its
            // ordinal for now.
            separators_.push_back(static_cast<uint32_t>(first + out++));
            ++segment;
        }
    }
}

// Room for `more` entries in the line tables. Full tables grow to what the
// files so far foretell for all the files expected, an eighth more, and at
// least by half: one or two copies of tables that reach millions of lines
// instead of one per doubling. The text table grows by itself: the share of
// distinct lines among the first files foretells it badly.
void CorpusBuilder::make_room(size_t more) {
    const size_t needed = corpus_.tokens.size() + more;
    if (needed <= corpus_.tokens.capacity()) return;
    // For example, 2 of 10 expected files needing 1000 entries foretell 1000 × 10 / 2 × 1.125 =
    // 5625, which beats the 1500 of growing by half.
    size_t target = needed + needed / 2;
    // files_ is never empty here, because add pushes each file before appending it.
    if (expected_files_ > files_.size()) {
        const double foretold = static_cast<double>(needed) * static_cast<double>(expected_files_) /
                                static_cast<double>(files_.size()) * 1.125;
        target = std::max(target, static_cast<size_t>(foretold));
    }
    corpus_.tokens.reserve(target);
    corpus_.locations.reserve(target);
    // One more entry for the leading count of significant_before.
    corpus_.significant_before.reserve(target + 1);
}

// Interns the files afresh, once finish() has put them in path order.
void CorpusBuilder::start_over_at_finish() {
    std::deque<PreparedFile> sorted = std::move(files_);
    *this = CorpusBuilder(0);
    for (PreparedFile& file : sorted) {
        files_.push_back(std::move(file));
        append(files_.back());
    }
}

Result<Corpus, CorpusError> CorpusBuilder::finish() && {
    if (!in_order_) {
        // Equal paths end up adjacent for the duplicate check; duplicates can only reach this
        // check, since add treats an equal path as out of order.
        std::stable_sort(files_.begin(), files_.end(), path_before);
        if (auto unique = check_duplicate_paths(files_); !unique) return fail(unique.error());
        start_over_at_finish();
    }
    // A file error is returned even when a line error came from an earlier file.
    if (file_error_) return fail(std::move(*file_error_));
    if (line_error_) return fail(std::move(*line_error_));
    const uint64_t distinct = interner_.size();
    if (distinct > kMaxU32) return fail(capacity_error());
    // Separator symbols run from distinct to distinct + segments - 1, and all of them must fit in
    // uint32_t.
    if (segments_ > 0 && distinct + segments_ - 1 > kMaxU32) return fail(capacity_error());
    // Separators are numbered after the lines, in order.
    corpus_.distinct_lines = static_cast<uint32_t>(distinct);
    // Ordinal k becomes distinct_lines + k: with 40 distinct lines, the third separator, token 2,
    // becomes 42.
    for (const uint32_t position : separators_)
        corpus_.tokens[position] += corpus_.distinct_lines;
    // Releases the table before the files whose text it borrows are moved out.
    interner_ = TextInterner(0);
    corpus_.files.reserve(files_.size());
    for (PreparedFile& file : files_) {
        // Swapping with an empty vector frees the hashes' memory, which clear() would keep.
        std::vector<uint32_t>().swap(file.line_hashes);
        corpus_.files.push_back(std::move(file));
    }
    return std::move(corpus_);
}

std::optional<std::string_view> normalized_line_text(const PreparedFile& file,
                                                     const NormalizedLine& line) {
    return line_text(file, line);
}

std::string line_range_message(const PreparedFile& file, const NormalizedLine& line) {
    return quote_path(file.path) + ": normalized line range " + std::to_string(line.start) + ".." +
           std::to_string(line.end) + " is outside the normalized source buffer";
}

// The sum of lines, capped at the uint32_t bound, only sizes the tables; an input that is too
// large still fails the builder's own checks.
Result<Corpus, CorpusError> build_corpus(std::vector<PreparedFile> files) {
    uint64_t lines = 0;
    for (const PreparedFile& file : files)
        lines += file.lines.size();
    CorpusBuilder builder(static_cast<size_t>(std::min(lines, kMaxU32)));
    for (PreparedFile& file : files)
        builder.add(std::move(file));
    return std::move(builder).finish();
}

}  // namespace dovo
