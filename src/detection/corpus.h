#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "detection/interner.h"
#include "preparation/model.h"

namespace dovo {

// Where a line symbol of the corpus came from.
struct CorpusLocation {
    uint32_t file = 0;  // index into Corpus::files
    uint32_t line = 0;  // normalized-line index in that file

    bool operator==(const CorpusLocation&) const = default;
};

// All normalized lines of all files as one symbol sequence. Each distinct line
// text is one symbol (numbered by first appearance); every segment is followed
// by a separator symbol that occurs nowhere else, so no repeated run can cross
// a segment or file end.
struct Corpus {
    std::vector<PreparedFile> files;  // sorted by path; never reordered afterwards
    std::vector<uint32_t> tokens;
    std::vector<std::optional<CorpusLocation>> locations;  // absent for a separator
    // Significant lines before each position, one entry more than tokens,
    // counted by the builder while it reads each line anyway; empty in a
    // corpus put together by hand, whose lines detection then counts itself.
    std::vector<uint32_t> significant_before;
    uint32_t distinct_lines = 0;  // symbols below this are lines, the rest separators
    uint64_t source_lines = 0;    // physical lines of all sources, as preparation counted them
};

enum class CorpusErrorKind : uint8_t {
    DuplicatePath,
    SegmentPartition,
    LineRange,
    Capacity,
};

struct CorpusError {
    CorpusErrorKind kind = CorpusErrorKind::Capacity;
    std::string text;

    const std::string& message() const { return text; }
};

// Takes the files over, sorts them by path and builds the symbol sequence.
// Lines are looked up by the hashes preparation made (hashed here for a file
// that has none), which are dropped once the sequence is built.
Result<Corpus, CorpusError> build_corpus(std::vector<PreparedFile> files);

// build_corpus for files handed over one at a time, so that a scan can intern
// each file's lines while its workers still prepare the later ones. Files
// that come in strictly ascending path order, as discovery lists them, are
// interned as they come; any other order is sorted and interned by finish().
// Either way the corpus and the first error are build_corpus's.
class CorpusBuilder {
  public:
    // `expected_lines` sizes the line table; it grows past it when needed,
    // to what the files so far foretell for `expected_files` files.
    explicit CorpusBuilder(size_t expected_lines = 0, size_t expected_files = 0);

    void add(PreparedFile file);
    Result<Corpus, CorpusError> finish() &&;

  private:
    void append(const PreparedFile& file);
    void make_room(size_t more);
    void start_over_at_finish();

    // A deque, so that a file never moves while the table borrows its text.
    std::deque<PreparedFile> files_;
    TextInterner interner_;
    Corpus corpus_;
    std::vector<uint32_t> separators_;  // their positions, renumbered at finish
    uint64_t lines_ = 0;
    uint64_t segments_ = 0;
    size_t expected_files_ = 0;
    bool in_order_ = true;
    // The first inconsistent file stops interning; a later file's line-range
    // error still gives way to it, as its checks come first in build_corpus.
    std::optional<CorpusError> file_error_;
    std::optional<CorpusError> line_error_;
};

// The text of one normalized line, or nothing when its byte range is reversed,
// runs past the normalized text or splits a UTF-8 character.
std::optional<std::string_view> normalized_line_text(const PreparedFile& file,
                                                     const NormalizedLine& line);

// The message for a line that normalized_line_text rejects.
std::string line_range_message(const PreparedFile& file, const NormalizedLine& line);

}  // namespace dovo
