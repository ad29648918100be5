#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "preparation/model.h"

namespace dovo {

// The run's totals. Only significant lines count as analyzed or duplicated,
// and the first occurrence of each group is the source, not a copy.
struct Metrics {
    uint64_t files = 0;
    uint64_t source_lines = 0;
    uint64_t analyzed_lines = 0;
    uint64_t duplicate_groups = 0;
    uint64_t duplicate_lines = 0;
    double duplication_percent = 0.0;  // not rounded

    bool operator==(const Metrics&) const = default;
};

enum class MetricsErrorKind : uint8_t {
    NoOccurrences,
    DuplicateOccurrence,
    LengthMismatch,
    UnknownFile,
    InvalidRange,
};

struct MetricsError {
    MetricsErrorKind kind = MetricsErrorKind::NoOccurrences;
    std::string text;

    const std::string& message() const { return text; }
};

// Physical lines of a text: its "\n" count, plus one when text follows the last.
uint64_t count_source_lines(std::string_view source);

// `files` is the corpus's path-sorted list that the groups' indices refer to.
// `source_lines`, when given, is the physical line count of all files, counted
// before their sources were released; otherwise the sources are counted.
// `analyzed_lines`, when given, is the count of their significant lines, as
// the corpus counted them; otherwise the lines are read for it.
Result<Metrics, MetricsError> calculate_metrics(std::span<const PreparedFile> files,
                                                std::span<const DuplicateGroup> groups,
                                                std::optional<uint64_t> source_lines = {},
                                                std::optional<uint64_t> analyzed_lines = {});

}  // namespace dovo
