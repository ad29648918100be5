#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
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

// The text of one normalized line, or nothing when its byte range is reversed,
// runs past the normalized text or splits a UTF-8 character.
std::optional<std::string_view> normalized_line_text(const PreparedFile& file,
                                                     const NormalizedLine& line);

// The message for a line that normalized_line_text rejects.
std::string line_range_message(const PreparedFile& file, const NormalizedLine& line);

}  // namespace dovo
