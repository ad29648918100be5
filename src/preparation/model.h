#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace dovo {

// Syntactic context of a normalized line; a finding's context takes the same values.
enum class LineContext : uint8_t { Declarative, Executable, Mixed };

// Innermost enclosing definition kind of a line, ordered module < class < function.
enum class LineScope : uint8_t { Module, Class, Function };

struct NormalizedLine {
    uint32_t start = 0;        // offset of the text in PreparedFile::normalized
    uint32_t end = 0;          // one past the text; normalized[end] is the "\n"
    uint32_t source_line = 0;  // zero-based physical line the text came from
    LineContext context = LineContext::Declarative;
    LineScope scope = LineScope::Module;
    bool significant = false;

    bool operator==(const NormalizedLine&) const = default;
};

// Half-open run of line indices that a duplicate may span.
struct NormalizedSegment {
    uint32_t start = 0;
    uint32_t end = 0;

    bool operator==(const NormalizedSegment&) const = default;
};

struct PreparedFile {
    std::filesystem::path path;
    std::string source;      // whole text, less a leading UTF-8 byte-order mark; empty if released
    std::string normalized;  // every line's text followed by "\n"
    std::vector<NormalizedLine> lines;
    std::vector<NormalizedSegment> segments;
    std::vector<uint32_t> line_hashes;  // line_hash of each line's text; may be left empty
    uint64_t source_lines = 0;          // physical lines of the source, counted as it is walked

    bool operator==(const PreparedFile&) const = default;
};

// Positions inside one file are 32-bit; a file beyond these limits cannot be
// prepared, and these are the words for each limit.
inline constexpr std::string_view kTooManyNormalizedLines =
    "a single Python file cannot contain more than u32::MAX normalized lines";
inline constexpr std::string_view kNormalizedTooLong =
    "normalized source cannot exceed u32::MAX bytes";
inline constexpr std::string_view kTooManySourceLines =
    "source cannot contain more than u32::MAX lines";
inline constexpr std::string_view kTooManyPhysicalLines =
    "source cannot contain more than u32::MAX physical lines";
inline constexpr std::string_view kCorpusTooLarge = "corpus exceeds u32 indexing capacity";

// What preparation does with a source's whole text once its lines are made:
// keeps it for the readers that need it (source display), or releases it.
enum class SourceText : uint8_t { Keep, Release };

struct Occurrence {
    uint32_t file = 0;    // index into the corpus's path-sorted file list
    uint32_t start = 0;   // first normalized line
    uint32_t length = 0;  // number of normalized lines

    auto operator<=>(const Occurrence&) const = default;
};

struct DuplicateGroup {
    std::vector<Occurrence> occurrences;
    uint32_t lines = 0;   // significant lines in one occurrence
    uint32_t length = 0;  // normalized lines in each occurrence

    bool operator==(const DuplicateGroup&) const = default;
};

}  // namespace dovo
