#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "selection/glob.h"
#include "selection/ignore.h"
#include "selection/ignore_files.h"

namespace dovo {

enum class HiddenEntries : uint8_t { Skip, Include };

// An entry's own type: a symbolic link is a link, whatever it points to.
enum class EntryType : uint8_t { File, Directory, Symlink, Other };

struct WalkEntry {
    std::string_view path;  // absolute: the clean root followed by "/"-joined names
    std::string_view name;
    EntryType type = EntryType::Other;
    uint32_t depth = 0;  // 1 for the root's own entries
};

// Decides whether an entry below the root is kept; a rejected directory is
// not descended.
using EntryFilter = std::function<bool(std::string_view path, IsDir is_dir)>;

struct WalkConfig {
    std::filesystem::path root;
    HiddenEntries hidden = HiddenEntries::Skip;
    // The five ignore sources. `.gitignore`, info/exclude and the global file
    // apply only inside a repository (".git" or ".jj" in a directory on the
    // way from the file-system root to the entry).
    bool dot_ignore = true;
    bool gitignore = true;
    bool git_info_exclude = true;
    bool git_global_excludes = true;
    bool parent_ignore_files = true;  // ignore files of the root's ancestors
    GitEnvironment environment;
    EntryFilter filter;  // empty: keep everything
};

// The configuration discovery walks with: hidden entries and ignore files as
// asked, the environment of this process for git's global excludes file.
WalkConfig configured_walk_builder(const std::filesystem::path& directory, HiddenEntries hidden,
                                   IgnoreFiles ignore_files);

enum class WalkErrorKind : uint8_t {
    Io,           // a directory or entry could not be read
    NotUnderRoot  // a targeted query for a path outside the root
};

struct WalkError {
    WalkErrorKind kind = WalkErrorKind::Io;
    std::string text;

    const std::string& message() const { return text; }
};

// Entries go to a visitor instead of into a returned list: their paths are
// views into one buffer the walk reuses, so a walk allocates per directory,
// not per entry, and the caller keeps only what it wants.
using EntryVisitor = std::function<void(const WalkEntry& entry)>;

// Visits every kept entry below the root, depth first, the entries of each
// directory in byte order of their names. Links are reported, never followed.
// The first unreadable directory ends the walk with an error.
Result<Ok, WalkError> walk(const WalkConfig& config, const EntryVisitor& visit);

enum class SkipReason : uint8_t { None, Hidden, IgnoreRule, Filter };

struct SkipVerdict {
    SkipReason reason = SkipReason::None;
    std::string path;         // the skipped entry: the target or one of its ancestors
    std::string ignore_file;  // for IgnoreRule: the file holding the deciding pattern
    std::string pattern;      // for IgnoreRule: the deciding pattern as written
};

// Each rule of the walk taken alone on the way from the root to a target:
// the first entry it would skip were it the only rule. The ignore rules look
// into hidden directories too (their ignore files included), as a walk that
// shows hidden entries would.
struct SkipRules {
    SkipVerdict hidden;       // Hidden, or None
    SkipVerdict ignore_rule;  // IgnoreRule, or None
    SkipVerdict filter;       // Filter, or None

    // The rule the walk itself meets first: the shallowest entry, and for one
    // entry the hidden rule before the ignore rules before the filter.
    const SkipVerdict& first() const;
};

// Whether the walk of `config` would skip `target` (or a directory on the way
// to it), rule by rule, without walking whole trees: only the ignore files of
// the directories on the way are read. `target` must lie lexically under the
// root without ".." names; the names between them are taken as directories,
// `is_dir` tells the target's own kind.
Result<SkipRules, WalkError> skip_rules(const WalkConfig& config,
                                        const std::filesystem::path& target, IsDir is_dir);

// The rule the walk meets first (`skip_rules(...).first()`).
Result<SkipVerdict, WalkError> would_skip(const WalkConfig& config,
                                          const std::filesystem::path& target, IsDir is_dir);

}  // namespace dovo
