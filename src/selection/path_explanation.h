#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/error.h"
#include "common/given_options.h"
#include "common/output_format.h"
#include "common/result.h"
#include "config/config.h"
#include "selection/ignore.h"
#include "selection/walk.h"

namespace dovo {

// How discovery would treat one path, and why: `--explain-path`. The answer
// follows discovery's rules path by path (scan roots, links on the way,
// excludes, hidden entries, ignore files, the Python-file test) and asks the
// walker about the directories on the way only, never walking a tree.

enum class PathKind : uint8_t { File, Directory, Other };  // Other: only scan roots
enum class PathDecision : uint8_t { Include, Exclude };

// The first three include and come alone; the others exclude and combine.
enum class PathReason : uint8_t {
    ExplicitFile,
    ExplicitDirectory,
    Discovered,
    OutsideScanRoots,
    DovoExclude,
    IgnoreFile,
    Hidden,
    UnsupportedSourceType,
    SymlinkDirectory,
    SymlinkTraversal,
};

std::string_view reason_code(PathReason reason);        // "explicit-file", "dovo-exclude", ...
uint8_t reason_priority(PathReason reason);             // orders exclusion reasons, lower first
std::string_view path_kind_name(PathKind kind);         // "file", "directory", "other"
std::string_view decision_name(PathDecision decision);  // "include", "exclude"

struct PathExplanation {
    std::string path;  // project-relative, else the absolute path in plain display form
    PathKind kind = PathKind::File;  // after following links
    bool symlink = false;            // the target itself is a link
    bool is_explicit = false;        // named as a scan path on the command line
    PathDecision decision = PathDecision::Exclude;
    std::vector<PathReason> reasons;  // never empty

    bool operator==(const PathExplanation&) const = default;
};

// The options that decide whether the command line may explain a path, and
// in which format; the driver fills them from its parsed command line.
struct ExplainOptions {
    GivenOptions given;  // checked against the options an explanation refuses
    bool json = false;
    std::optional<OutputFormat> format;
};

// The output format of the explanation (text or json), or the configuration
// error of the first refused option, checked before anything touches the disk.
Result<OutputFormat, OperationalError> check_explain_options(const ExplainOptions& options);

// The directory relative paths are joined to, or why it is unknown.
struct WorkingDirectory {
    std::filesystem::path path;  // absolute; empty when unknown
    std::error_code error;

    static WorkingDirectory of_process();
};

struct InspectedPath {
    std::filesystem::path absolute;  // lexically clean; ".." kept as written
    bool symlink = false;
    PathKind kind = PathKind::Other;  // after following links
};

enum class KindRequirement : uint8_t { Any, FileOrDirectory };

// A path made absolute without resolving anything, and its metadata; errors
// are of kind "discovery".
Result<InspectedPath, OperationalError> inspect_path(const std::filesystem::path& path,
                                                     const WorkingDirectory& working_directory,
                                                     KindRequirement requirement);

// The error of a failed metadata query on `path`.
OperationalError metadata_error(const std::filesystem::path& path, const std::error_code& error);

// Everything an explanation reads besides the file system.
struct ExplainRequest {
    std::filesystem::path target;                   // the --explain-path value as typed
    std::vector<std::filesystem::path> scan_paths;  // as typed; empty: the default "."
    LoadedSettings loaded;  // loaded as a scan loads it, from the first scan path or "."
    IgnoreFiles ignore_files = IgnoreFiles::Respect;
    WorkingDirectory working_directory;
    // The environment that locates git's global excludes file; this process's
    // when absent, as discovery does.
    std::optional<GitEnvironment> git_environment;
};

Result<PathExplanation, OperationalError> explain_path(const ExplainRequest& request);

// What the walker configured for one scan root would do with a target below
// it, rule by rule; `skipped` is the walk's own verdict.
struct WalkerVerdict {
    bool skipped = false;
    bool excluded = false;  // an exclude pattern drops the target or a directory on the way
    bool hidden = false;    // the target or a directory on the way is hidden
    bool ignored = false;   // an ignore file's rule drops it or a directory on the way
};

// `target` lies lexically below `root` with no link on the way; its ".."
// names are resolved lexically and must stay below the root. Asks the
// ignore-rule stack of the directories on the way only.
Result<WalkerVerdict, OperationalError> incremental_ignored(
    const std::filesystem::path& root, const std::filesystem::path& target, IsDir is_dir,
    const Settings& settings, const std::filesystem::path& project_root, IgnoreFiles ignore_files,
    const std::optional<GitEnvironment>& git_environment);

// The text block: "Path explanation" and one "Name: value" line per member.
std::string render_path_explanation_text(const PathExplanation& explanation);
// The JSON document, ending with a newline; errors are of kind "output".
Result<std::string, OperationalError> render_path_explanation_json(
    const PathExplanation& explanation);

// What the run prints on standard output, and the JSON document when report
// files want it (rendered once; the same text as `output` in JSON mode).
struct ExplainAnswer {
    PathExplanation explanation;
    std::string output;
    std::optional<std::string> json;
};

// The driver's entry after the option checks and the configuration: explains
// the target and renders the answer in `format` (text or json), plus the JSON
// document when `json_reports` is true. On success the run's exit status is
// 0 whatever the decision; any error ends the run with status 2.
Result<ExplainAnswer, OperationalError> answer_path_explanation(const ExplainRequest& request,
                                                                OutputFormat format,
                                                                bool json_reports);

}  // namespace dovo
