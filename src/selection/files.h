#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "config/config.h"
#include "selection/glob.h"
#include "selection/walk.h"

namespace dovo {

enum class DiscoveryErrorKind : uint8_t {
    CurrentDirectory,  // detail: the system's reason
    PathNotFound,      // subject: the path
    InspectFailed,     // subject: the path; detail: the system's reason
    WalkFailed,        // detail: the walker's description
    InvalidPattern,    // subject: the pattern; detail: the compiler's description
    MatcherFailed      // detail: the reason
};

struct DiscoveryError {
    DiscoveryErrorKind kind = DiscoveryErrorKind::WalkFailed;
    std::string subject;
    std::string detail;

    std::string message() const;
    bool operator==(const DiscoveryError&) const = default;
};

// The configured exclude patterns, compiled in order; they match paths
// relative to the project root, which every query passes in.
struct ExcludeMatcher {
    std::vector<GlobPattern> patterns;
};

// True for names ending in ".py" or ".pyi" (case-sensitive); a name whose only
// "." is its first byte has no extension, so ".py" is not a Python file.
bool is_python_file(const std::filesystem::path& path);
bool is_python_file_text(std::string_view path);

// Compiles the patterns in order; the first invalid one is the error.
Result<ExcludeMatcher, DiscoveryError> build_exclude_matcher(std::span<const std::string> patterns);

// Whether an absolute path is excluded: the last matching pattern decides,
// else the nearest ancestor directory that some pattern matches. Paths not
// lexically under the root are never excluded.
bool is_excluded(const ExcludeMatcher& matcher, const std::filesystem::path& root,
                 const std::filesystem::path& path, IsDir is_dir);
// The same for a path given as text (no conversion per walked entry).
bool is_excluded_text(const ExcludeMatcher& matcher, std::string_view root, std::string_view path,
                      IsDir is_dir);

// is_excluded for one path, building the matcher; the directory flag comes
// from the file's metadata (following links; unreadable means not a directory).
Result<bool, DiscoveryError> is_excluded_path(const std::filesystem::path& path,
                                              std::span<const std::string> exclude,
                                              const std::filesystem::path& root);

// The walk of one scan directory: the configured walker whose entry filter
// drops excluded entries (a dropped directory is not descended). The filter
// refers to `matcher`, which must outlive the configuration.
WalkConfig discovery_walk_config(const std::filesystem::path& directory, const Settings& settings,
                                 const ExcludeMatcher& matcher, const std::filesystem::path& root,
                                 IgnoreFiles ignore_files);

// Walks one scan directory and appends the Python files found to `found`.
Result<Ok, DiscoveryError> discover_directory(const std::filesystem::path& directory,
                                              const Settings& settings,
                                              const ExcludeMatcher& matcher,
                                              const std::filesystem::path& root,
                                              IgnoreFiles ignore_files,
                                              std::vector<std::filesystem::path>& found);

// The Python files selected by the scan paths: absolute, unresolved, in
// component-wise byte order, each once.
Result<std::vector<std::filesystem::path>, DiscoveryError> discover_python_files(
    std::span<const std::filesystem::path> scan_paths, const Settings& settings,
    const std::filesystem::path& project_root, IgnoreFiles ignore_files);

}  // namespace dovo
