/*
 * Decides for each suppression region whether it hides any duplicate. Files prepared with nothing
 * suppressed are sorted, built into a corpus and run through duplicate detection; each
 * occurrence's normalized range is then mapped back to 1-based source lines and matched against
 * that file's regions. build_suppression_status keeps the regions in a vector parallel to the
 * corpus files, so the input order must match the corpus order. The result lists every region with
 * its path and status, re-sorted by path and lines, with active and stale counts; any corpus,
 * detection or mapping failure ends the whole audit with an error.
 */
#include "audit/suppression_status.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "common/path_order.h"
#include "common/path_text.h"
#include "detection/corpus.h"
#include "detection/detect.h"
#include "selection/project_path.h"

namespace dovo {
namespace {

constexpr uint32_t kU32Max = std::numeric_limits<uint32_t>::max();

// The end is computed in 64 bits and capped at the uint32 maximum, so the message can show it even
// when start + length passes 32 bits.
SuppressionAuditError unmappable(const Occurrence& occurrence) {
    const uint64_t end =
        std::min<uint64_t>(uint64_t{occurrence.start} + occurrence.length, kU32Max);
    return {SuppressionAuditErrorKind::Unmappable,
            "duplicate occurrence for file " + std::to_string(occurrence.file) +
                " at normalized range " + std::to_string(occurrence.start) + ".." +
                std::to_string(end) + " cannot be mapped to source lines"};
}

// 1-based source lines of an occurrence's first and last normalized line.
struct TouchedLines {
    uint32_t first = 0;
    uint32_t last = 0;
};

Result<TouchedLines, SuppressionAuditError> touched_lines(const Corpus& corpus,
                                                          const Occurrence& occurrence) {
    // Rejects an occurrence with an out-of-range file index, an empty length or a range past the
    // file's normalized lines; end is 64-bit, so start + length cannot wrap.
    if (occurrence.file >= corpus.files.size()) return fail(unmappable(occurrence));
    const std::vector<NormalizedLine>& lines = corpus.files[occurrence.file].lines;
    const uint64_t end = uint64_t{occurrence.start} + occurrence.length;
    if (occurrence.length == 0 || end > lines.size()) return fail(unmappable(occurrence));
    const uint32_t first = lines[occurrence.start].source_line;
    const uint32_t last = lines[end - 1].source_line;
    // A source_line equal to the uint32 maximum is refused, which also keeps the + 1 below from
    // wrapping to 0.
    if (first == kU32Max || last == kU32Max) return fail(unmappable(occurrence));
    return TouchedLines{first + 1, last + 1};
}

// Regions of one file are disjoint and in line order, so their end lines
// never decrease and the eof region, if any, is the last: the regions that
// end before `first` form a prefix.
void mark_touched(const std::vector<SuppressionRegion>& regions, TouchedLines touched,
                  std::vector<SuppressionStatusKind>& status) {
    auto ends_before = [&](const SuppressionRegion& region) {
        return region.end_line && *region.end_line < touched.first;
    };
    auto it = std::partition_point(regions.begin(), regions.end(), ends_before);
    for (; it != regions.end() && it->start_line < touched.last; ++it)
        status[static_cast<size_t>(it - regions.begin())] = SuppressionStatusKind::Active;
}

// Falls back to display_path when no project-relative path is found.
std::string record_path(const std::filesystem::path& path, const std::filesystem::path& root) {
    auto relative = project_relative_path(path, root);
    if (relative) return std::move(*relative);
    return display_path(path);
}

// Path byte-wise, then start line, then end line with a missing end last.
bool record_less(const SuppressionStatusRegion& a, const SuppressionStatusRegion& b) {
    if (const int order = a.path.compare(b.path); order != 0) return order < 0;
    if (a.start_line != b.start_line) return a.start_line < b.start_line;
    // At the same start, a region with an end line sorts before an open one.
    if (a.end_line.has_value() != b.end_line.has_value()) return a.end_line.has_value();
    return a.end_line.value_or(0) < b.end_line.value_or(0);
}

}  // namespace

// Any kind other than Active prints as 'stale'.
std::string_view status_kind_name(SuppressionStatusKind kind) {
    return kind == SuppressionStatusKind::Active ? "active" : "stale";
}

// ignore_files is true only for IgnoreFiles::Respect; every other field copies the settings.
SuppressionAnalysis suppression_analysis(const Settings& settings, IgnoreFiles ignore_files) {
    return SuppressionAnalysis{
        .min_lines = settings.min_lines,
        .ignore_comments = settings.ignore_comments,
        .ignore_docstrings = settings.ignore_docstrings,
        .ignore_imports = settings.ignore_imports,
        .ignore_signatures = settings.ignore_signatures,
        .same_file = settings.same_file,
        .hidden = settings.hidden,
        .exclude = settings.exclude,
        .ignore_files = ignore_files == IgnoreFiles::Respect,
    };
}

Result<SuppressionStatus, SuppressionAuditError> build_suppression_status(
    std::vector<AuditPreparedFile> files, const Settings& settings,
    const std::filesystem::path& project_root, IgnoreFiles ignore_files) {
    // The corpus sorts its files the same way; sorting the pairs first keeps
    // each file's regions at the file's corpus index (its stable sort then
    // changes nothing).
    std::stable_sort(files.begin(), files.end(),
                     [](const AuditPreparedFile& a, const AuditPreparedFile& b) {
                         return compare_paths(a.file.path.native(), b.file.path.native()) < 0;
                     });
    // regions[i] and prepared[i] describe the same file, so after the corpus build, index i also
    // addresses corpus->files[i] and status[i].
    std::vector<std::vector<SuppressionRegion>> regions;
    std::vector<PreparedFile> prepared;
    regions.reserve(files.size());
    prepared.reserve(files.size());
    for (AuditPreparedFile& file : files) {
        regions.push_back(std::move(file.regions));
        prepared.push_back(std::move(file.file));
    }

    auto corpus = build_corpus(std::move(prepared));
    if (!corpus) {
        return fail(
            SuppressionAuditError{SuppressionAuditErrorKind::Corpus, corpus.error().message()});
    }
    auto groups = detect_duplicates(*corpus, settings.min_lines,
                                    settings.same_file ? SameFile::Include : SameFile::Exclude);
    if (!groups) {
        return fail(
            SuppressionAuditError{SuppressionAuditErrorKind::Detect, groups.error().message()});
    }

    // Every region starts stale and becomes active only when an occurrence touches it; a region
    // touched several times simply stays active.
    std::vector<std::vector<SuppressionStatusKind>> status(regions.size());
    for (size_t i = 0; i < regions.size(); ++i)
        status[i].assign(regions[i].size(), SuppressionStatusKind::Stale);
    for (const DuplicateGroup& group : *groups) {
        for (const Occurrence& occurrence : group.occurrences) {
            auto touched = touched_lines(*corpus, occurrence);
            // A single unmappable occurrence fails the whole audit rather than leaving its regions
            // stale.
            if (!touched) return fail(std::move(touched).error());
            mark_touched(regions[occurrence.file], *touched, status[occurrence.file]);
        }
    }

    SuppressionStatus result;
    // files counts all corpus files, including those with no regions.
    result.files = corpus->files.size();
    result.analysis = suppression_analysis(settings, ignore_files);
    for (size_t i = 0; i < regions.size(); ++i) {
        if (regions[i].empty()) continue;
        // The path is computed once per file and shared by all of that file's records.
        const std::string path = record_path(corpus->files[i].path, project_root);
        for (size_t r = 0; r < regions[i].size(); ++r) {
            const SuppressionRegion& region = regions[i][r];
            result.regions.push_back(
                {path, region.start_line, region.end_line, region.termination, status[i][r]});
        }
    }
    // Records are sorted by their printed path with record_less, which compares the path strings
    // byte-wise rather than with the compare_paths order used above.
    std::stable_sort(result.regions.begin(), result.regions.end(), record_less);
    for (const SuppressionStatusRegion& region : result.regions) {
        ++(region.status == SuppressionStatusKind::Active ? result.summary.active
                                                          : result.summary.stale);
    }
    // total is the record count, and each record adds to exactly one of active or stale, so total
    // equals active plus stale.
    result.summary.total = result.regions.size();
    return result;
}

}  // namespace dovo
