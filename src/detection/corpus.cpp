#include "detection/corpus.h"

#include <algorithm>
#include <limits>

#include "common/path_order.h"
#include "common/path_text.h"
#include "detection/interner.h"

namespace dovo {
namespace {

constexpr uint64_t kMaxU32 = std::numeric_limits<uint32_t>::max();

CorpusError capacity_error() {
    return {CorpusErrorKind::Capacity, std::string(kCorpusTooLarge)};
}

bool is_char_boundary(std::string_view text, size_t offset) {
    if (offset >= text.size()) return offset == text.size();
    return (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

// normalized_line_text, visible to the interning loop so that it inlines.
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

struct Totals {
    uint64_t lines = 0;
    uint64_t segments = 0;
};

bool path_before(const PreparedFile& a, const PreparedFile& b) {
    return compare_paths(path_bytes(a), path_bytes(b)) < 0;
}

// Files in strictly ascending path order, as discovery hands them over:
// then they need no sort and hold no duplicate path.
bool strictly_ascending(const std::vector<PreparedFile>& files) {
    for (size_t i = 1; i < files.size(); ++i) {
        if (!path_before(files[i - 1], files[i])) return false;
    }
    return true;
}

Result<Ok, CorpusError> check_duplicate_paths(const std::vector<PreparedFile>& files) {
    for (size_t i = 1; i < files.size(); ++i) {
        if (compare_paths(path_bytes(files[i - 1]), path_bytes(files[i])) == 0) {
            return fail(CorpusError{CorpusErrorKind::DuplicatePath,
                                    "duplicate prepared file path: " + quote_path(files[i].path)});
        }
    }
    return Ok{};
}

Result<Totals, CorpusError> validate_files(const std::vector<PreparedFile>& files) {
    Totals totals;
    for (const PreparedFile& file : files) {
        if (file.lines.size() > kMaxU32) return fail(capacity_error());
        if (!segments_partition(file)) {
            return fail(CorpusError{CorpusErrorKind::SegmentPartition,
                                    quote_path(file.path) +
                                        ": normalized segments do not form an exact partition of " +
                                        std::to_string(file.lines.size()) + " normalized lines"});
        }
        totals.lines += file.lines.size();
        totals.segments += file.segments.size();
        if (totals.lines > kMaxU32 || totals.segments > kMaxU32 ||
            totals.lines + totals.segments > kMaxU32) {
            return fail(capacity_error());
        }
    }
    return totals;
}

CorpusError line_range_error(const PreparedFile& file, const NormalizedLine& line) {
    return {CorpusErrorKind::LineRange, line_range_message(file, line)};
}

// Appends the symbol of every line of every file in file and line order, and
// after each segment its ordinal among the separators; `locations` tells the
// two apart. Lines are numbered by first appearance, so that the numbering
// does not depend on the hash function. The table borrows the files' texts;
// it never reaches output. Returns the number of distinct lines.
Result<uint64_t, CorpusError> intern_lines(const std::vector<PreparedFile>& files,
                                           uint64_t total_lines, Corpus& corpus) {
    TextInterner symbol_of(total_lines);
    // Lines go through in small batches: prefetch the slots of all, then
    // look them up, so that the table's cache misses overlap.
    constexpr size_t kBatch = 16;
    std::string_view texts[kBatch];
    uint32_t hashes[kBatch];
    uint32_t separators = 0;
    for (size_t f = 0; f < files.size(); ++f) {
        const PreparedFile& file = files[f];
        const bool hashed = file.line_hashes.size() == file.lines.size();
        auto segment = file.segments.begin();
        for (size_t first = 0; first < file.lines.size(); first += kBatch) {
            const size_t count = std::min(kBatch, file.lines.size() - first);
            for (size_t i = 0; i < count; ++i) {
                const NormalizedLine& line = file.lines[first + i];
                const std::optional<std::string_view> text = line_text(file, line);
                if (!text) return fail(line_range_error(file, line));
                texts[i] = *text;
                hashes[i] = hashed ? file.line_hashes[first + i] : line_hash(*text);
                symbol_of.prefetch(hashes[i]);
            }
            for (size_t i = 0; i < count; ++i) {
                const uint64_t symbol = symbol_of.intern(texts[i], hashes[i]);
                if (symbol > kMaxU32) return fail(capacity_error());
                const auto line = static_cast<uint32_t>(first + i);
                corpus.tokens.push_back(static_cast<uint32_t>(symbol));
                corpus.locations.push_back(CorpusLocation{static_cast<uint32_t>(f), line});
                if (line + 1 == segment->end) {
                    corpus.tokens.push_back(separators++);
                    corpus.locations.push_back(std::nullopt);
                    ++segment;
                }
            }
        }
    }
    return symbol_of.size();
}

}  // namespace

std::optional<std::string_view> normalized_line_text(const PreparedFile& file,
                                                     const NormalizedLine& line) {
    return line_text(file, line);
}

std::string line_range_message(const PreparedFile& file, const NormalizedLine& line) {
    return quote_path(file.path) + ": normalized line range " + std::to_string(line.start) + ".." +
           std::to_string(line.end) + " is outside the normalized source buffer";
}

Result<Corpus, CorpusError> build_corpus(std::vector<PreparedFile> files) {
    if (!strictly_ascending(files)) {
        std::stable_sort(files.begin(), files.end(), path_before);
        if (auto unique = check_duplicate_paths(files); !unique) return fail(unique.error());
    }
    auto totals = validate_files(files);
    if (!totals) return fail(totals.error());
    if (files.size() > kMaxU32) return fail(capacity_error());

    Corpus corpus;
    for (const PreparedFile& file : files)
        corpus.source_lines += file.source_lines;
    const uint64_t length = totals->lines + totals->segments;
    corpus.tokens.reserve(length);
    corpus.locations.reserve(length);
    auto distinct = intern_lines(files, totals->lines, corpus);
    if (!distinct) return fail(distinct.error());
    for (PreparedFile& file : files)
        std::vector<uint32_t>().swap(file.line_hashes);
    if (*distinct > kMaxU32) return fail(capacity_error());
    if (totals->segments > 0 && *distinct + totals->segments - 1 > kMaxU32) {
        return fail(capacity_error());
    }
    // Separators are numbered after the lines, in order.
    corpus.distinct_lines = static_cast<uint32_t>(*distinct);
    for (size_t p = 0; p < length; ++p) {
        if (!corpus.locations[p]) corpus.tokens[p] += corpus.distinct_lines;
    }
    corpus.files = std::move(files);
    return corpus;
}

}  // namespace dovo
