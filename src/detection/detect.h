#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"
#include "detection/corpus.h"
#include "preparation/model.h"

namespace dovo {

// Whether groups whose places all lie in one file are reported.
enum class SameFile : uint8_t { Exclude, Include };

// Suffix-array indices start..end (inclusive) whose suffixes share `lcp` symbols.
struct LcpInterval {
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t lcp = 0;
};

// One place of an interval's repeated run.
struct CandidateOccurrence {
    uint32_t position = 0;  // corpus position
    uint32_t file = 0;
    uint32_t line = 0;
    uint32_t length = 0;

    bool operator==(const CandidateOccurrence&) const = default;
};

enum class DetectErrorKind : uint8_t { MinLines, Suffix, NotContiguous };

struct DetectError {
    DetectErrorKind kind = DetectErrorKind::MinLines;
    std::string text;

    const std::string& message() const { return text; }
};

// Every maximal run of at least `min_lines` significant lines that occurs at
// least twice, as canonical groups in report order.
Result<std::vector<DuplicateGroup>, DetectError> detect_duplicates(const Corpus& corpus,
                                                                   uint32_t min_lines,
                                                                   SameFile same_file);

// Sorts by (file, line, position) and drops places that overlap an earlier
// kept place in the same file; places that only touch are both kept.
std::vector<CandidateOccurrence> remove_same_file_overlaps(
    std::vector<CandidateOccurrence> candidates);

// Sorts and deduplicates the groups, drops every group whose places all lie
// inside the places of a longer group, and returns them in report order:
// first occurrence ascending, then length descending, then occurrences.
std::vector<DuplicateGroup> canonicalize_groups(std::vector<DuplicateGroup> groups);

}  // namespace dovo
