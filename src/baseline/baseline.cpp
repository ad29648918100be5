/*
 * Builds, validates, reads, serializes and writes baselines, which record accepted duplicate
 * groups by a content fingerprint plus an occurrence count per project-relative path.
 * build_baseline hashes each group's first occurrence into a fingerprint, counts occurrences per
 * path, then sorts the groups and rejects clashing fingerprints. read_baseline and
 * serialize_baseline both pass through validate_baseline_groups, which sorts each path list and
 * the group list so that stored and written forms share one canonical order. The stage helpers at
 * the end turn each baseline step into a message prefix and an error kind.
 */
#include "baseline/baseline.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <utility>

#include "baseline/baseline_reader.h"
#include "common/atomic_file.h"
#include "common/filesystem.h"
#include "common/json_writer.h"
#include "common/path_order.h"
#include "common/path_text.h"
#include "common/sha256.h"
#include "common/utf8.h"
#include "common/version.h"
#include "detection/corpus.h"
#include "selection/project_path.h"

namespace dovo {
namespace {

constexpr std::string_view kFingerprintPrefix = "sha256:";
// The domain includes its terminating zero byte.
constexpr std::string_view kFingerprintDomain{"dovo-baseline-group-v1\0", 23};
constexpr uint8_t kVersion = static_cast<uint8_t>(baseline_file_version);

BaselineError baseline_error(BaselineErrorKind kind, std::string text) {
    return BaselineError{kind, std::move(text)};
}

std::string bool_text(bool value) {
    return value ? "true" : "false";
}

// The file an occurrence lies in, once its index and its line range are known
// to fit that file and the group.
Result<const PreparedFile*, BaselineError> occurrence_file(std::span<const PreparedFile> files,
                                                           const DuplicateGroup& group,
                                                           const Occurrence& occurrence) {
    if (occurrence.file >= files.size()) {
        return fail(baseline_error(
            BaselineErrorKind::UnknownFile,
            "duplicate group references unknown file id " + std::to_string(occurrence.file)));
    }
    const PreparedFile& file = files[occurrence.file];
    // The sum is taken in 64 bits so a large start cannot wrap. For example, start 4294967295 with
    // length 2 gives 4294967297, which exceeds any line count, instead of wrapping to 1. A length
    // that differs from the group's, or a length of zero, is rejected as well.
    if (occurrence.length != group.length || occurrence.length == 0 ||
        uint64_t{occurrence.start} + occurrence.length > file.lines.size()) {
        return fail(baseline_error(BaselineErrorKind::OccurrenceOutOfRange,
                                   quote_path(file.path) + ": duplicate occurrence start " +
                                       std::to_string(occurrence.start) + " with length " +
                                       std::to_string(occurrence.length) +
                                       " is outside normalized source lines"));
    }
    return &file;
}

// The path's names below the root joined by "/"; every name must be an
// ordinary name in UTF-8.
Result<std::string, BaselineError> relative_path(const std::filesystem::path& path,
                                                 const std::filesystem::path& root) {
    // A missing result from components_below is reported as lying outside the root.
    const auto names = components_below(path.native(), root.native());
    if (!names) {
        return fail(baseline_error(
            BaselineErrorKind::OutsideRoot,
            "source path " + quote_path(path) + " is outside project root " + quote_path(root)));
    }
    const auto unclean = [&] {
        return baseline_error(BaselineErrorKind::UncleanPath,
                              "source path " + quote_path(path) +
                                  " cannot be represented as a clean project-relative path");
    };
    // A path equal to the root has no names below it and cannot be written as a relative path.
    if (names->empty()) return fail(unclean());
    std::string text;
    for (const std::string_view name : *names) {
        // Root, current-directory and parent names are refused, so the joined text cannot climb
        // above the root or hold empty steps.
        if (name == "/" || name == "." || name == "..") return fail(unclean());
        if (!is_valid_utf8(name)) {
            return fail(baseline_error(BaselineErrorKind::NotUtf8,
                                       "source path " + quote_path(path) + " is not valid UTF-8"));
        }
        // The names are joined with "/", so the names "pkg" and "a.py" give "pkg/a.py" on every
        // platform.
        if (!text.empty()) text += '/';
        text += name;
    }
    return text;
}

bool is_fingerprint(std::string_view text) {
    // The length must be exactly 7 + 64 = 71 characters.
    if (text.size() != kFingerprintPrefix.size() + 64 || !text.starts_with(kFingerprintPrefix)) {
        return false;
    }
    // Only lowercase hex digits pass, so a digest written in uppercase is rejected.
    return std::all_of(text.begin() + kFingerprintPrefix.size(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// One group's checks in the order the faults are reported; sorts its paths.
Result<Ok, BaselineError> validate_group(BaselineGroup& group) {
    // The fingerprint is checked first, then the line count, then whether any paths exist, then
    // each path and count in list order.
    const std::string& fingerprint = group.fingerprint;
    if (!is_fingerprint(fingerprint)) {
        return fail(baseline_error(BaselineErrorKind::BadFingerprint,
                                   "invalid baseline fingerprint " + quote_text(fingerprint)));
    }
    if (group.lines == 0) {
        return fail(baseline_error(
            BaselineErrorKind::NoLines,
            "baseline group " + fingerprint + " must contain at least one duplicate line"));
    }
    if (group.occurrences.empty()) {
        return fail(baseline_error(BaselineErrorKind::NoPaths,
                                   "baseline group " + fingerprint + " has no occurrence paths"));
    }
    for (const BaselinePathCount& entry : group.occurrences) {
        if (!is_canonical_project_path(entry.path)) {
            return fail(baseline_error(BaselineErrorKind::BadPath,
                                       "invalid baseline path " + quote_text(entry.path)));
        }
        if (entry.count == 0) {
            return fail(baseline_error(BaselineErrorKind::ZeroCount,
                                       "baseline occurrence count for " + quote_text(entry.path) +
                                           " in group " + fingerprint + " must be at least 1"));
        }
    }
    // Sorting compares path and then count, so entries for the same path with different counts
    // still end up next to each other for adjacent_find.
    std::sort(group.occurrences.begin(), group.occurrences.end());
    const auto same_path = [](const BaselinePathCount& a, const BaselinePathCount& b) {
        return a.path == b.path;
    };
    const auto twice =
        std::adjacent_find(group.occurrences.begin(), group.occurrences.end(), same_path);
    if (twice != group.occurrences.end()) {
        return fail(
            baseline_error(BaselineErrorKind::DuplicatePath, "baseline group " + fingerprint +
                                                                 " contains duplicate path entry " +
                                                                 quote_text(twice->path)));
    }
    return Ok{};
}

// The first fingerprint that two neighbours of a sorted list share.
const std::string* repeated_fingerprint(const std::vector<BaselineGroup>& sorted) {
    // Groups compare by fingerprint first, so after sorting, equal fingerprints are always
    // neighbours.
    const auto twice = std::adjacent_find(sorted.begin(), sorted.end(),
                                          [](const BaselineGroup& a, const BaselineGroup& b) {
                                              return a.fingerprint == b.fingerprint;
                                          });
    return twice == sorted.end() ? nullptr : &twice->fingerprint;
}

BaselineError version_error(unsigned found) {
    return baseline_error(BaselineErrorKind::Version,
                          "unsupported baseline schema version " + std::to_string(found) +
                              "; supported version is " + std::to_string(kVersion));
}

// The groups are passed in separately from the baseline so that serialize_baseline can write its
// sorted and validated copy. The version and normalization are still taken from the baseline, and
// the key order here is fixed.
void write_document(JsonWriter& writer, const Baseline& baseline,
                    const std::vector<BaselineGroup>& groups) {
    writer.begin_object();
    writer.key("version").unsigned_integer(baseline.version);
    writer.key("normalization").begin_object();
    writer.key("ignore_comments").boolean(baseline.normalization.ignore_comments);
    writer.key("ignore_docstrings").boolean(baseline.normalization.ignore_docstrings);
    writer.key("ignore_imports").boolean(baseline.normalization.ignore_imports);
    writer.key("ignore_signatures").boolean(baseline.normalization.ignore_signatures);
    writer.end_object();
    writer.key("groups").begin_array();
    for (const BaselineGroup& group : groups) {
        writer.begin_object();
        writer.key("fingerprint").string(group.fingerprint);
        writer.key("lines").unsigned_integer(group.lines);
        writer.key("occurrences").begin_array();
        for (const BaselinePathCount& entry : group.occurrences) {
            writer.begin_object();
            writer.key("path").string(entry.path);
            writer.key("count").unsigned_integer(entry.count);
            writer.end_object();
        }
        writer.end_array();
        writer.end_object();
    }
    writer.end_array();
    writer.end_object();
}

}  // namespace

BaselineNormalization baseline_normalization(const Settings& settings) {
    return BaselineNormalization{
        .ignore_comments = settings.ignore_comments,
        .ignore_docstrings = settings.ignore_docstrings,
        .ignore_imports = settings.ignore_imports,
        .ignore_signatures = settings.ignore_signatures,
    };
}

std::string normalization_text(const BaselineNormalization& normalization) {
    return "BaselineNormalization { ignore_comments: " + bool_text(normalization.ignore_comments) +
           ", ignore_docstrings: " + bool_text(normalization.ignore_docstrings) +
           ", ignore_imports: " + bool_text(normalization.ignore_imports) +
           ", ignore_signatures: " + bool_text(normalization.ignore_signatures) + " }";
}

// Only the first occurrence's normalized lines are hashed, so the fingerprint does not depend on
// where the other occurrences lie. An empty group is rejected before front() is used.
Result<std::string, BaselineError> group_fingerprint(std::span<const PreparedFile> files,
                                                     const DuplicateGroup& group) {
    if (group.occurrences.empty()) {
        return fail(
            baseline_error(BaselineErrorKind::NoOccurrences, "duplicate group has no occurrences"));
    }
    const Occurrence& first = group.occurrences.front();
    auto file = occurrence_file(files, group, first);
    if (!file) return fail(std::move(file).error());

    Sha256 hasher;
    hasher.update(kFingerprintDomain);
    // The hash covers the group's significant-line count, not the first occurrence's length.
    hasher.update_u32(group.lines);
    // The bound is computed in 64 bits, and occurrence_file has already confirmed the range fits
    // the file's lines.
    for (uint64_t i = first.start; i < uint64_t{first.start} + first.length; ++i) {
        const NormalizedLine& line = (*file)->lines[i];
        const std::optional<std::string_view> text = normalized_line_text(**file, line);
        if (!text) {
            return fail(baseline_error(BaselineErrorKind::LineOutOfRange,
                                       line_range_message(**file, line)));
        }
        // Each line's byte length is hashed before the line itself so line boundaries stay
        // distinct. For example, the lines "ab" and "c" hash differently from "a" and "bc".
        hasher.update_u32(static_cast<uint32_t>(text->size()));
        hasher.update(*text);
    }
    auto digest = hasher.finish();
    if (!digest) {
        return fail(baseline_error(BaselineErrorKind::DigestFailed, digest.error().message()));
    }
    std::string fingerprint(kFingerprintPrefix);
    fingerprint += to_hex(*digest);
    return fingerprint;
}

Result<std::vector<BaselinePathCount>, BaselineError> group_path_counts(
    std::span<const PreparedFile> files, const DuplicateGroup& group,
    const std::filesystem::path& project_root) {
    // An ordered map: the result comes out sorted by path, byte-wise.
    std::map<std::string, uint32_t> counts;
    for (const Occurrence& occurrence : group.occurrences) {
        auto file = occurrence_file(files, group, occurrence);
        if (!file) return fail(std::move(file).error());
        auto path = relative_path((*file)->path, project_root);
        if (!path) return fail(std::move(path).error());
        // operator[] inserts a zero count the first time a path is seen.
        uint32_t& count = counts[*path];
        // The overflow check comes before the increment, so a count never wraps back to zero.
        if (count == std::numeric_limits<uint32_t>::max()) {
            return fail(baseline_error(
                BaselineErrorKind::CountOverflow,
                "duplicate occurrence count exceeds u32 capacity for " + quote_text(*path)));
        }
        ++count;
    }
    std::vector<BaselinePathCount> result;
    result.reserve(counts.size());
    for (auto& [path, count] : counts)
        result.push_back(BaselinePathCount{path, count});
    return result;
}

Result<Baseline, BaselineError> build_baseline(std::span<const PreparedFile> files,
                                               std::span<const DuplicateGroup> groups,
                                               const BaselineNormalization& normalization,
                                               const std::filesystem::path& project_root) {
    // The version is always set to the supported one, and the caller's normalization is stored
    // unchanged.
    Baseline baseline{.groups = {}, .normalization = normalization, .version = kVersion};
    baseline.groups.reserve(groups.size());
    for (const DuplicateGroup& group : groups) {
        // Any failing group aborts the whole build, and no partial baseline is returned.
        auto fingerprint = group_fingerprint(files, group);
        if (!fingerprint) return fail(std::move(fingerprint).error());
        auto counts = group_path_counts(files, group, project_root);
        if (!counts) return fail(std::move(counts).error());
        baseline.groups.push_back(
            BaselineGroup{std::move(*fingerprint), group.lines, std::move(*counts)});
    }
    // Two detected groups that hash to the same fingerprint are reported as FingerprintClash. This
    // is a different kind from the DuplicateFingerprint that validation reports.
    std::sort(baseline.groups.begin(), baseline.groups.end());
    if (const std::string* clash = repeated_fingerprint(baseline.groups)) {
        return fail(baseline_error(
            BaselineErrorKind::FingerprintClash,
            "multiple detected groups have the same baseline fingerprint " + *clash));
    }
    return baseline;
}

Result<Baseline, BaselineError> read_baseline(const std::filesystem::path& path,
                                              const BaselineNormalization& normalization) {
    auto bytes = read_file(path);
    if (!bytes) {
        return fail(baseline_error(
            BaselineErrorKind::Read,
            "failed to read baseline " + quote_path(path) + ": " + describe(bytes.error())));
    }
    // Invalid UTF-8 is reported with the Read kind, before parsing is attempted.
    if (!is_valid_utf8(*bytes)) {
        return fail(
            baseline_error(BaselineErrorKind::Read, "failed to read baseline " + quote_path(path) +
                                                        ": stream did not contain valid UTF-8"));
    }
    auto baseline = parse_baseline_text(*bytes);
    if (!baseline) {
        return fail(baseline_error(
            BaselineErrorKind::Parse,
            "failed to parse baseline " + quote_path(path) + ": " + baseline.error()));
    }
    // The version is checked before the normalization, and both before group validation, so a file
    // with several faults reports the first of these.
    if (baseline->version != kVersion) return fail(version_error(baseline->version));
    if (baseline->normalization != normalization) {
        return fail(baseline_error(BaselineErrorKind::Normalization,
                                   "baseline normalization settings do not match current "
                                   "settings: baseline " +
                                       normalization_text(baseline->normalization) + ", current " +
                                       normalization_text(normalization)));
    }
    // Validation sorts the parsed groups in place, which is how they come back in canonical order.
    if (auto valid = validate_baseline_groups(baseline->groups); !valid) {
        return fail(std::move(valid).error());
    }
    return std::move(*baseline);
}

Result<Ok, BaselineError> validate_baseline_groups(std::vector<BaselineGroup>& groups) {
    // Each group's checks run in list order and stop at the first failure. The group list is
    // sorted only after every group has passed.
    for (BaselineGroup& group : groups) {
        if (auto valid = validate_group(group); !valid) return valid;
    }
    std::sort(groups.begin(), groups.end());
    if (const std::string* twice = repeated_fingerprint(groups)) {
        return fail(baseline_error(BaselineErrorKind::DuplicateFingerprint,
                                   "baseline contains duplicate group fingerprint " + *twice));
    }
    return Ok{};
}

Result<std::string, BaselineError> serialize_baseline(const Baseline& baseline) {
    // Validation runs on a copy so the caller's const baseline stays untouched while an unsorted
    // group list still gets written in sorted form.
    if (baseline.version != kVersion) return fail(version_error(baseline.version));
    std::vector<BaselineGroup> groups = baseline.groups;
    if (auto valid = validate_baseline_groups(groups); !valid)
        return fail(std::move(valid).error());
    JsonWriter writer;
    write_document(writer, baseline, groups);
    auto text = std::move(writer).finish();
    if (!text) {
        return fail(baseline_error(BaselineErrorKind::Serialize,
                                   "failed to serialize baseline: " + text.error().message()));
    }
    return std::move(*text);
}

Result<Ok, BaselineError> write_baseline(const std::filesystem::path& path,
                                         const Baseline& baseline) {
    auto text = serialize_baseline(baseline);
    if (!text) return fail(std::move(text).error());
    // The text is fully serialized and validated before anything touches the file.
    if (auto written = write_file_atomically(path, *text); !written) {
        return fail(baseline_error(
            BaselineErrorKind::Write,
            "failed to write baseline " + quote_path(path) + ": " + written.error().message()));
    }
    return Ok{};
}

namespace {

struct StageRow {
    std::string_view prefix;
    OperationalErrorKind kind;
    bool names_file;  // the error carries the baseline file's path
};

// Only RenderStatusJson maps to the Output kind. Build and RenderStatusJson are the only stages
// that do not attach the baseline file's path.
StageRow stage_row(BaselineStage stage) {
    constexpr auto kBaseline = OperationalErrorKind::Baseline;
    switch (stage) {
        case BaselineStage::Build:
            return {"failed to build baseline: ", kBaseline, false};
        case BaselineStage::Write:
            return {"failed to write baseline: ", kBaseline, true};
        case BaselineStage::Load:
            return {"failed to load baseline: ", kBaseline, true};
        case BaselineStage::Apply:
            return {"failed to apply baseline: ", kBaseline, true};
        case BaselineStage::Compare:
            return {"failed to compare baseline: ", kBaseline, true};
        case BaselineStage::SerializeBeforePruning:
            return {"failed to serialize baseline before pruning: ", kBaseline, true};
        case BaselineStage::SerializePruned:
            return {"failed to serialize pruned baseline: ", kBaseline, true};
        case BaselineStage::Prune:
            return {"failed to prune baseline: ", kBaseline, true};
        case BaselineStage::RenderStatusJson:
            return {"failed to render baseline status JSON: ", OperationalErrorKind::Output, false};
    }
    // This is reached only for a stage value outside the listed enumerators.
    return {"failed to use baseline: ", kBaseline, false};
}

}  // namespace

std::string_view baseline_stage_prefix(BaselineStage stage) {
    return stage_row(stage).prefix;
}

OperationalError baseline_stage_error(BaselineStage stage, std::string_view detail,
                                      const std::filesystem::path& baseline_path,
                                      const std::filesystem::path& project_root) {
    const StageRow row = stage_row(stage);
    OperationalError error = stage_error(row.kind, row.prefix, detail);
    // The path is attached only when the stage names the file and make_absolute succeeds.
    // Otherwise the plain prefixed error is returned.
    if (!row.names_file) return error;
    auto absolute = make_absolute(baseline_path);
    if (!absolute) return error;
    return with_project_path(std::move(error), *absolute, project_root);
}

}  // namespace dovo
