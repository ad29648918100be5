/*
 * Computes a run's totals from prepared files and duplicate groups, validating each group before
 * reading any of its lines. The first group that fails stops the computation with its
 * MetricsError. Covered lines are tracked in one flag vector that spans every file's normalized
 * lines, found through per-file offsets, so a line reached by several groups or occurrences counts
 * once. In each group the smallest occurrence by Occurrence ordering is the source and is skipped.
 */
#include "detection/metrics.h"

#include <algorithm>

namespace dovo {
namespace {

std::string group_prefix(size_t group) {
    return "duplicate group " + std::to_string(group);
}

MetricsError length_error(size_t group, uint32_t expected, uint32_t actual) {
    return {MetricsErrorKind::LengthMismatch,
            group_prefix(group) + " declares length " + std::to_string(expected) +
                ", but an occurrence declares length " + std::to_string(actual)};
}

MetricsError file_error(size_t group, uint32_t file) {
    return {MetricsErrorKind::UnknownFile,
            group_prefix(group) + " occurrence references unknown file " + std::to_string(file)};
}

MetricsError range_error(size_t group, const Occurrence& place) {
    return {MetricsErrorKind::InvalidRange,
            group_prefix(group) + " occurrence in file " + std::to_string(place.file) +
                " has invalid normalized range " + std::to_string(place.start) + ".." +
                std::to_string(uint64_t{place.start} + place.length)};
}

Result<Ok, MetricsError> check_group(std::span<const PreparedFile> files,
                                     const DuplicateGroup& group, size_t index) {
    if (group.occurrences.empty()) {
        return fail(MetricsError{MetricsErrorKind::NoOccurrences,
                                 group_prefix(index) + " has no occurrences"});
    }
    // Sorting a copy puts equal occurrences next to each other so that adjacent_find finds any
    // repeat while the group keeps its order; the repeat reported is the first one in sort order.
    std::vector<Occurrence> sorted = group.occurrences;
    std::sort(sorted.begin(), sorted.end());
    const auto repeated = std::adjacent_find(sorted.begin(), sorted.end());
    if (repeated != sorted.end()) {
        return fail(MetricsError{MetricsErrorKind::DuplicateOccurrence,
                                 group_prefix(index) + " contains duplicate occurrence in file " +
                                     std::to_string(repeated->file) + " at normalized line " +
                                     std::to_string(repeated->start)});
    }
    // A group of length 0 always fails, and only its first occurrence chooses which error is
    // reported: length first, then file, then range.
    if (group.length == 0) {
        const Occurrence& first = group.occurrences.front();
        if (first.length != 0) return fail(length_error(index, group.length, first.length));
        if (first.file >= files.size()) return fail(file_error(index, first.file));
        return fail(range_error(index, first));
    }
    // Length is checked before file, and file before range, so the file index is known to be valid
    // before files[place.file] is read.
    for (const Occurrence& place : group.occurrences) {
        if (place.length != group.length) {
            return fail(length_error(index, group.length, place.length));
        }
        if (place.file >= files.size()) return fail(file_error(index, place.file));
        // The sum is widened to 64 bits so that start plus length cannot wrap: start 2 and length
        // 2 in a 3-line file give 4 > 3, reported as range 2..4.
        if (uint64_t{place.start} + place.length > files[place.file].lines.size()) {
            return fail(range_error(index, place));
        }
    }
    return Ok{};
}

}  // namespace

uint64_t count_source_lines(std::string_view source) {
    const auto breaks = static_cast<uint64_t>(std::count(source.begin(), source.end(), '\n'));
    // An unterminated last line adds one: "a\nb" has one break and gives 2, "a\nb\n" also gives 2,
    // and an empty text gives 0.
    return breaks + (!source.empty() && source.back() != '\n' ? 1 : 0);
}

Result<Metrics, MetricsError> calculate_metrics(std::span<const PreparedFile> files,
                                                std::span<const DuplicateGroup> groups,
                                                std::optional<uint64_t> source_lines,
                                                std::optional<uint64_t> analyzed_lines) {
    Metrics metrics;
    metrics.files = files.size();
    if (source_lines) metrics.source_lines = *source_lines;
    if (analyzed_lines) metrics.analyzed_lines = *analyzed_lines;
    // One covered flag per normalized line, laid out file after file.
    std::vector<size_t> first_flag(files.size() + 1, 0);
    for (size_t f = 0; f < files.size(); ++f) {
        if (!source_lines) metrics.source_lines += count_source_lines(files[f].source);
        if (!analyzed_lines) {
            for (const NormalizedLine& line : files[f].lines) {
                if (line.significant) ++metrics.analyzed_lines;
            }
        }
        first_flag[f + 1] = first_flag[f] + files[f].lines.size();
    }
    // Counted as the flags are first set, which spares a pass over all of them.
    std::vector<bool> covered(first_flag.back(), false);

    for (size_t index = 0; index < groups.size(); ++index) {
        const DuplicateGroup& group = groups[index];
        // Validation comes before marking, which keeps file.lines[i] and the flag index in range
        // below.
        if (auto checked = check_group(files, group, index); !checked) {
            return fail(checked.error());
        }
        // The source is the smallest occurrence whatever the list order; its lines still count if
        // a copy in another group covers them.
        const auto source = std::min_element(group.occurrences.begin(), group.occurrences.end());
        for (auto place = group.occurrences.begin(); place != group.occurrences.end(); ++place) {
            if (place == source) continue;
            const PreparedFile& file = files[place->file];
            const size_t first = first_flag[place->file];
            const uint64_t end = uint64_t{place->start} + place->length;
            for (uint64_t i = place->start; i < end; ++i) {
                // Only significant lines count, and each one counts only when its flag is first
                // set, so overlapping copies are not counted twice.
                if (file.lines[i].significant && !covered[first + i]) {
                    covered[first + i] = true;
                    ++metrics.duplicate_lines;
                }
            }
        }
    }
    metrics.duplicate_groups = groups.size();
    // With nothing analyzed the percent stays 0 rather than dividing by zero.
    if (metrics.analyzed_lines > 0) {
        metrics.duplication_percent = static_cast<double>(metrics.duplicate_lines) /
                                      static_cast<double>(metrics.analyzed_lines) * 100.0;
    }
    return metrics;
}

}  // namespace dovo
