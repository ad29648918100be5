#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"
#include "preparation/model.h"
#include "preparation/python.h"
#include "preparation/suppression.h"
#include "pyparse/ast.h"

namespace dovo {

// Apply drops the lines inside suppression regions; Audit keeps every line
// in one segment and reports the regions instead.
enum class SuppressionMode : uint8_t { Apply, Audit };

struct PrepareError {
    std::filesystem::path path;
    std::string detail;

    // "{path}: {detail}", the path in plain display form.
    std::string message() const;
};

struct PreparedWithRegions {
    PreparedFile file;
    std::vector<SuppressionRegion> regions;  // empty unless prepared in audit mode
};

// Half-open byte range of one line's text outside the removals.
struct LinePiece {
    size_t start = 0;
    size_t end = 0;
};

// Buffers that one worker reuses from file to file. A file's lines are built
// here and copied out at their exact size, so that a prepared file holds no
// spare capacity and preparing one allocates little besides its results.
struct PreparationScratch {
    py::Module module;   // the parser's tokens and statements
    std::string source;  // a released file's text, read here
    std::string normalized;
    std::vector<NormalizedLine> lines;
    std::vector<uint32_t> hashes;
    std::string kept;               // one line's text outside the removals
    std::vector<LinePiece> pieces;  // those parts of the line
    std::vector<size_t> cuts;
    std::vector<uint32_t> active;
    std::vector<uint32_t> ordered;
    std::vector<uint32_t> enclosing;
};

// Turns one source text into its effective lines: a leading byte-order mark
// is dropped, the text is analysed, and every physical line is cut, trimmed,
// classified and kept or dropped.
Result<PreparedWithRegions, PrepareError> prepare_file_with_mode(std::filesystem::path path,
                                                                 std::string source,
                                                                 NormalizationMode mode,
                                                                 SuppressionMode suppression);

// The same with a worker's scratch, for a text in `source` that is moved into
// the file when kept; when released, it stays where it is for the next file
// to reuse, less its byte-order mark, and the file's source is empty.
Result<PreparedWithRegions, PrepareError> prepare_file_with_mode(
    std::filesystem::path path, std::string& source, NormalizationMode mode,
    SuppressionMode suppression, SourceText keep, PreparationScratch& scratch);

// The line walk on its own, for a text (without byte-order mark) and the
// analysis of that text.
Result<PreparedWithRegions, PrepareError> normalize_analyzed(std::filesystem::path path,
                                                             std::string source,
                                                             const AnalysisResult& analysis,
                                                             SuppressionMode suppression);

}  // namespace dovo
