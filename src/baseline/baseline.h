#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/result.h"
#include "config/config.h"
#include "preparation/model.h"

namespace dovo {

// The normalization switches a baseline was made under. They change the
// normalized text and so every group fingerprint: a baseline only applies to
// runs with the same four switches.
struct BaselineNormalization {
    bool ignore_comments = true;
    bool ignore_docstrings = true;
    bool ignore_imports = true;
    bool ignore_signatures = true;

    bool operator==(const BaselineNormalization&) const = default;
};

// The run's switches, taken from its resolved settings.
BaselineNormalization baseline_normalization(const Settings& settings);

// "BaselineNormalization { ignore_comments: true, ... }", as messages show it.
std::string normalization_text(const BaselineNormalization& normalization);

// How many occurrences of one group one file holds.
struct BaselinePathCount {
    std::string path;  // project-relative, "/"-separated
    uint32_t count = 0;

    auto operator<=>(const BaselinePathCount&) const = default;
};

// One accepted group: its identity and its occurrences per file, without line
// numbers, so that moving code does not change it.
struct BaselineGroup {
    std::string fingerprint;                     // "sha256:" and 64 lowercase hex digits
    uint32_t lines = 0;                          // significant lines of one occurrence
    std::vector<BaselinePathCount> occurrences;  // sorted, one entry per path

    auto operator<=>(const BaselineGroup&) const = default;
};

struct Baseline {
    std::vector<BaselineGroup> groups;  // sorted, fingerprints unique
    BaselineNormalization normalization;
    uint8_t version = 1;

    bool operator==(const Baseline&) const = default;
};

enum class BaselineErrorKind : uint8_t {
    // building from a scan
    NoOccurrences,
    UnknownFile,
    OccurrenceOutOfRange,
    LineOutOfRange,
    OutsideRoot,
    UncleanPath,
    NotUtf8,
    CountOverflow,
    FingerprintClash,
    DigestFailed,  // the crypto library itself failed
    // reading and writing the file
    Read,
    Write,
    Parse,
    Serialize,
    Version,
    Normalization,
    // validating a group list
    BadFingerprint,
    NoLines,
    NoPaths,
    BadPath,
    ZeroCount,
    DuplicateFingerprint,
    DuplicatePath,
    // comparing: a status asked for with neither a current nor a stored group
    MissingGroup,
};

struct BaselineError {
    BaselineErrorKind kind = BaselineErrorKind::Read;
    std::string text;

    const std::string& message() const { return text; }
    bool operator==(const BaselineError&) const = default;
};

// The baseline group fingerprint: "sha256:" and the hex SHA-256 of a domain
// string, the group's significant-line count and each normalized line of its
// first occurrence preceded by its byte length. Differs from the finding
// fingerprint of the same group, which also hashes the occurrence length.
Result<std::string, BaselineError> group_fingerprint(std::span<const PreparedFile> files,
                                                     const DuplicateGroup& group);

// Occurrences of the group per project-relative path, sorted by path.
Result<std::vector<BaselinePathCount>, BaselineError> group_path_counts(
    std::span<const PreparedFile> files, const DuplicateGroup& group,
    const std::filesystem::path& project_root);

// The baseline of a scan's groups; `files` is the path-sorted list the
// groups' file indices point into. Fails as a whole on the first bad group.
Result<Baseline, BaselineError> build_baseline(std::span<const PreparedFile> files,
                                               std::span<const DuplicateGroup> groups,
                                               const BaselineNormalization& normalization,
                                               const std::filesystem::path& project_root);

// Reads, parses strictly, checks the version and the normalization against
// the run's, and validates; the groups come back sorted.
Result<Baseline, BaselineError> read_baseline(const std::filesystem::path& path,
                                              const BaselineNormalization& normalization);

// Checks each group in list order, sorts each path list and then the groups;
// stops at the first fault.
Result<Ok, BaselineError> validate_baseline_groups(std::vector<BaselineGroup>& groups);

// The file's text, after checking the version and validating a sorted copy of
// the groups: a baseline that would not read back is never produced.
Result<std::string, BaselineError> serialize_baseline(const Baseline& baseline);

// Serializes and replaces the file atomically; on failure the file keeps its
// previous content.
Result<Ok, BaselineError> write_baseline(const std::filesystem::path& path,
                                         const Baseline& baseline);

// The run's steps that involve a baseline, each with the words that introduce
// its failure.
enum class BaselineStage : uint8_t {
    Build,                   // --write-baseline: building from the scan
    Write,                   // --write-baseline: writing the file
    Load,                    // any mode: reading the file
    Apply,                   // a scan with a baseline: keeping the active groups
    Compare,                 // --baseline-status, --prune-baseline
    SerializeBeforePruning,  // --prune-baseline: the baseline as read
    SerializePruned,         // --prune-baseline: the pruned baseline
    Prune,                   // --prune-baseline: writing the pruned baseline
    RenderStatusJson,        // the status report as JSON
};

// "failed to load baseline: " and the like.
std::string_view baseline_stage_prefix(BaselineStage stage);

// The run's error for a failed stage: its prefix and `detail`, of kind
// baseline (output for rendering), and for the stages that concern the
// baseline file that file's project-relative path when it lies under the
// project root. A relative `baseline_path` is taken from the working
// directory.
OperationalError baseline_stage_error(BaselineStage stage, std::string_view detail,
                                      const std::filesystem::path& baseline_path,
                                      const std::filesystem::path& project_root);

}  // namespace dovo
