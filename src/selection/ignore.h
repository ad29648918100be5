#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "selection/glob.h"

namespace dovo {

// Where a set of ignore rules comes from, in falling precedence.
enum class IgnoreSource : uint8_t { DotIgnore, GitIgnore, GitInfoExclude, GlobalExcludes };

// The patterns of one ignore file, rooted at a directory.
struct IgnoreRules {
    IgnoreSource source = IgnoreSource::DotIgnore;
    std::string file;       // the ignore file's path
    std::string directory;  // the directory its patterns are relative to
    std::vector<GlobPattern> patterns;
};

// The rules of an ignore file's text; lines that do not compile are dropped.
IgnoreRules parse_ignore_rules(std::string_view contents, IgnoreSource source, std::string file,
                               std::string directory);

// The rules of an ignore file on disk, or nothing when it is missing,
// unreadable or holds no pattern (ignore files never stop a walk).
std::optional<IgnoreRules> load_ignore_file(const std::filesystem::path& file, IgnoreSource source,
                                            const std::filesystem::path& directory);

// The parts of the environment that locate git's global excludes file. Kept
// as a value so that tests and callers decide, not process-wide state.
struct GitEnvironment {
    std::optional<std::string> home;             // $HOME
    std::optional<std::string> xdg_config_home;  // $XDG_CONFIG_HOME
};

GitEnvironment git_environment_from_process();

// Git's global excludes file: core.excludesFile from ~/.gitconfig or
// $XDG_CONFIG_HOME/git/config ("~/" expanded), else
// $XDG_CONFIG_HOME/git/ignore or ~/.config/git/ignore. Nothing when no
// candidate can be named (the file itself may still be missing).
std::optional<std::filesystem::path> global_excludes_path(const GitEnvironment& environment);

// The value of core.excludesFile in a git config text, if set.
std::optional<std::string> git_config_excludes_file(std::string_view config);

// The ignore rules that start at one directory. A level holds each kind
// at most once; the repository kinds sit at the repository's top directory.
struct IgnoreLevel {
    std::optional<IgnoreRules> dot_ignore;
    std::optional<IgnoreRules> gitignore;
    std::optional<IgnoreRules> info_exclude;
    std::optional<IgnoreRules> global_excludes;

    bool empty() const { return !dot_ignore && !gitignore && !info_exclude && !global_excludes; }
};

// The ignore rules of the directories from the file-system root down to the
// directory being walked, one level per directory. Paths given to `match`
// are lexically clean absolute paths ("/"-joined names).
class IgnoreStack {
  public:
    void push(IgnoreLevel level);
    void pop();
    size_t depth() const { return levels_.size(); }

    struct Match {
        GlobVerdict verdict = GlobVerdict::None;
        const IgnoreRules* rules = nullptr;  // the deciding file, when verdict is not None
        size_t index = 0;                    // the deciding pattern in it
    };

    // `.ignore` rules decide over `.gitignore`, over info/exclude, over the
    // global file; within each kind the deepest directory with a match decides.
    Match match(std::string_view path, IsDir is_dir) const;

  private:
    // A deque keeps the rules in place, so the per-kind lists below can
    // point at them.
    std::deque<IgnoreLevel> levels_;
    // For each kind of rules, the levels' rules of that kind, shallowest first.
    std::array<std::vector<const IgnoreRules*>, 4> by_kind_;
};

// The part of `path` below `directory`, both clean absolute texts, or nothing
// when `path` does not lie strictly below it.
std::optional<std::string_view> relative_below(std::string_view path, std::string_view directory);

}  // namespace dovo
