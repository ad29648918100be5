#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "preparation/model.h"
#include "pyparse/ast.h"

namespace dovo {

// Which kinds of text normalization cuts out of a source. Suppression
// comments are cut whatever the flags say.
struct NormalizationMode {
    bool ignore_comments = true;
    bool ignore_docstrings = true;
    bool ignore_imports = true;
    bool ignore_signatures = true;

    bool operator==(const NormalizationMode&) const = default;
};

// Half-open byte range of the source.
struct ByteRange {
    uint32_t start = 0;
    uint32_t end = 0;

    bool operator==(const ByteRange&) const = default;
};

// One `# dovo: disable` / `# dovo: enable` comment, at the offset of its "#".
struct SuppressionEvent {
    uint32_t offset = 0;
    bool enable = false;

    bool operator==(const SuppressionEvent&) const = default;
};

// One statement at any depth: its own byte range (a decorated definition
// starts at its first decorator; semicolons never widen it), whether it is
// executable code, and the kind of definition it belongs to.
struct StructuralRegion {
    uint32_t start = 0;
    uint32_t end = 0;
    bool executable = false;
    LineScope scope = LineScope::Module;

    bool operator==(const StructuralRegion&) const = default;
};

struct AnalysisResult {
    std::vector<ByteRange> removals;             // sorted, merged: none overlap or touch
    std::vector<SuppressionEvent> suppressions;  // sorted by offset
    std::vector<StructuralRegion> regions;       // sorted by (start, end)

    bool operator==(const AnalysisResult&) const = default;
};

// A syntax error, already worded as "{kind} at line {}, column {}".
struct AnalysisError {
    std::string text;

    const std::string& message() const { return text; }
};

// Sorts the ranges and merges every overlapping or touching pair.
std::vector<ByteRange> merge_ranges(std::vector<ByteRange> ranges);

// Parses `source` and returns what normalization needs to cut it into lines.
Result<AnalysisResult, AnalysisError> analyze(std::string_view source, NormalizationMode mode);

// The same with `module` as the parser's storage, kept from one source to
// the next by a caller that analyses many.
Result<AnalysisResult, AnalysisError> analyze(std::string_view source, NormalizationMode mode,
                                              py::Module& module);

// The suppression event a comment token's text stands for, if any.
enum class SuppressionComment : uint8_t { None, Disable, Enable };
SuppressionComment classify_comment(std::string_view comment);

// "{kind} at line {}, column {}": the line counts "\n" bytes before the
// error's offset, the column counts code points since the line's start.
std::string syntax_error_message(std::string_view source, const py::SyntaxError& error);

// The text without leading and trailing Unicode white space.
std::string_view trim_white_space(std::string_view text);

}  // namespace dovo
