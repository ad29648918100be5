/*
 * Walks a directory tree depth first, dropping hidden entries, entries matched by layered ignore
 * files and entries a filter refuses, and tells for one target which of those rules would drop it.
 * Walker keeps one path buffer, appending each name before visiting and cutting it back after. It
 * also keeps an IgnoreStack with one level per directory: push_ancestor_levels supplies the root's
 * ancestors, and each walked directory pushes its own level before matching its entries and pops
 * it afterwards. RuleLoader picks each level's ignore files from the repository markers seen so
 * far. skip_rules rebuilds that stack along the target's names without listing directories.
 */
#include "selection/walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "common/filesystem.h"
#include "common/path_order.h"
#include "common/path_text.h"

namespace dovo {

// One switch turns all five ignore sources on or off together, and the process environment is read
// only when they are on.
WalkConfig configured_walk_builder(const std::filesystem::path& directory, HiddenEntries hidden,
                                   IgnoreFiles ignore_files) {
    WalkConfig config;
    config.root = directory;
    config.hidden = hidden;
    const bool respect = ignore_files == IgnoreFiles::Respect;
    config.dot_ignore = respect;
    config.gitignore = respect;
    config.git_info_exclude = respect;
    config.git_global_excludes = respect;
    config.parent_ignore_files = respect;
    if (respect) config.environment = git_environment_from_process();
    return config;
}

namespace {

WalkError io_error(std::string description) {
    return WalkError{WalkErrorKind::Io, std::move(description)};
}

// The absolute, lexically clean text of a path; nothing is resolved.
Result<std::string, WalkError> clean_absolute(const std::filesystem::path& path) {
    auto absolute = make_absolute(path);
    if (!absolute) {
        return fail(
            io_error("failed to determine current directory: " + describe(absolute.error())));
    }
    return clean_path_text(absolute->native());
}

// Avoids a doubled slash at the file-system root: join("/", "a") is "/a", while join("/p", "a") is
// "/p/a".
std::string join(std::string_view directory, std::string_view name) {
    std::string path(directory);
    if (path != "/") path += '/';
    path += name;
    return path;
}

// Uses lstat, so a link named .git or .jj counts as a marker by itself, even when its target is
// missing.
bool exists_no_follow(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

bool is_repository_marker(std::string_view name) {
    return name == ".git" || name == ".jj";
}

// Which ignore sources apply, and the global excludes file read at most once.
class RuleLoader {
  public:
    explicit RuleLoader(const WalkConfig& config) : config_(config) {}

    // The level of `directory`. `in_repository` tells whether a directory
    // above it is a repository top; `has_marker` whether this one is;
    // `has_dot_ignore` / `has_gitignore` say whether those files are worth
    // reading (false when a listing showed they are absent).
    IgnoreLevel level(const std::string& directory, bool in_repository, bool has_marker,
                      bool has_dot_ignore, bool has_gitignore) {
        IgnoreLevel level;
        if (config_.dot_ignore && has_dot_ignore) {
            level.dot_ignore =
                load_ignore_file(join(directory, ".ignore"), IgnoreSource::DotIgnore, directory);
        }
        // A .gitignore counts only at a repository top or below one; outside any repository it is
        // not even read.
        if (config_.gitignore && has_gitignore && (in_repository || has_marker)) {
            level.gitignore =
                load_ignore_file(join(directory, ".gitignore"), IgnoreSource::GitIgnore, directory);
        }
        // The info/exclude file is read only at the directory that holds the marker itself.
        if (config_.git_info_exclude && has_marker) {
            level.info_exclude = load_ignore_file(join(directory, ".git/info/exclude"),
                                                  IgnoreSource::GitInfoExclude, directory);
        }
        // Only the outermost repository top gets the global rules, so a nested repository below it
        // adds no second copy.
        if (config_.git_global_excludes && has_marker && !in_repository) {
            level.global_excludes = global_rules(directory);
        }
        return level;
    }

  private:
    // The file is looked up and read on the first call only. global_loaded_ also remembers a
    // lookup that found nothing, so a missing file is not searched for again.
    std::optional<IgnoreRules> global_rules(const std::string& directory) {
        if (!global_loaded_) {
            global_loaded_ = true;
            if (auto file = global_excludes_path(config_.environment)) {
                global_ = load_ignore_file(*file, IgnoreSource::GlobalExcludes, "/");
            }
        }
        if (!global_) return std::nullopt;
        IgnoreRules rules = *global_;
        rules.directory = directory;  // the global patterns are rooted at the repository top
        return rules;
    }

    const WalkConfig& config_;
    bool global_loaded_ = false;
    std::optional<IgnoreRules> global_;
};

bool ignore_rules_wanted(const WalkConfig& config) {
    return config.dot_ignore || config.gitignore || config.git_info_exclude ||
           config.git_global_excludes;
}

// Pushes the levels of the strict ancestors of `root` and returns whether
// the root lies inside a repository that starts above it.
bool push_ancestor_levels(const std::string& root, const WalkConfig& config, RuleLoader& loader,
                          IgnoreStack& stack) {
    bool in_repository = false;
    if (root == "/") return false;
    std::string directory = "/";
    size_t next = 1;
    // Each pass handles one prefix of root that ends before a slash. For "/a/b" the levels of "/"
    // and "/a" are pushed, and the loop stops before "/a/b" itself, which the caller pushes.
    for (;;) {
        const bool has_marker =
            exists_no_follow(join(directory, ".git")) || exists_no_follow(join(directory, ".jj"));
        // Without a listing the presence of .ignore and .gitignore is unknown, so both are tried
        // or both skipped. Markers are probed either way, and info/exclude and the global file
        // ignore this flag, so they may still load at an ancestor that holds a marker.
        const bool read_files = config.parent_ignore_files && ignore_rules_wanted(config);
        stack.push(loader.level(directory, in_repository, has_marker, read_files, read_files));
        in_repository = in_repository || has_marker;
        const size_t slash = root.find('/', next);
        if (slash == std::string::npos) break;
        directory = root.substr(0, slash);
        next = slash + 1;
    }
    return in_repository;
}

// Uses readdir's type when it is given. DT_UNKNOWN falls back to lstat, and a failed lstat reports
// Other rather than an error.
EntryType type_of(unsigned char d_type, const std::string& path) {
    switch (d_type) {
        case DT_REG:
            return EntryType::File;
        case DT_DIR:
            return EntryType::Directory;
        case DT_LNK:
            return EntryType::Symlink;
        case DT_UNKNOWN:
            break;
        default:
            return EntryType::Other;
    }
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return EntryType::Other;
    if (S_ISREG(info.st_mode)) return EntryType::File;
    if (S_ISDIR(info.st_mode)) return EntryType::Directory;
    if (S_ISLNK(info.st_mode)) return EntryType::Symlink;
    return EntryType::Other;
}

struct Listed {
    uint32_t offset;
    uint32_t length;
    unsigned char d_type;
};

// The names of one directory, kept in a single buffer and sorted by bytes.
struct Listing {
    std::string names;
    std::vector<Listed> entries;

    // Names are stored back to back without separators, so each is found only through its offset
    // and length. The views stay valid only as long as the Listing.
    std::string_view name(const Listed& entry) const {
        return std::string_view(names).substr(entry.offset, entry.length);
    }
};

Result<Listing, WalkError> list_directory(const std::string& path) {
    DIR* handle = ::opendir(path.c_str());
    if (handle == nullptr) {
        const std::error_code error(errno, std::generic_category());
        return fail(io_error("cannot read directory " + quote_path(path) + ": " + describe(error)));
    }
    Listing listing;
    // readdir returns null both at the end and on failure. errno, cleared first and saved before
    // closedir can change it, tells the two apart.
    errno = 0;
    while (const dirent* entry = ::readdir(handle)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        listing.entries.push_back(Listed{static_cast<uint32_t>(listing.names.size()),
                                         static_cast<uint32_t>(name.size()), entry->d_type});
        listing.names.append(name);
    }
    const int read_errno = errno;
    ::closedir(handle);
    if (read_errno != 0) {
        const std::error_code error(read_errno, std::generic_category());
        return fail(io_error("cannot read directory " + quote_path(path) + ": " + describe(error)));
    }
    // Sorted after reading, so the order does not depend on readdir's. string_view comparison
    // orders the names by their bytes.
    std::sort(listing.entries.begin(), listing.entries.end(),
              [&](const Listed& a, const Listed& b) { return listing.name(a) < listing.name(b); });
    return listing;
}

class Walker {
  public:
    Walker(const WalkConfig& config, const EntryVisitor& visit)
        : config_(config), visit_(visit), loader_(config) {}

    // The root is cleaned first so every path built below it is clean text. Ancestor levels go on
    // the stack before the root's own listing, whose entries are depth 1.
    Result<Ok, WalkError> run() {
        auto root = clean_absolute(config_.root);
        if (!root) return fail(root.error());
        path_ = std::move(*root);
        const bool in_repository = push_ancestor_levels(path_, config_, loader_, stack_);
        return walk_directory(1, in_repository);
    }

  private:
    // The first pass over the names only looks for markers and ignore files. This puts the
    // directory's level on the stack before any entry is matched, and absent ignore files are
    // never opened.
    Result<Ok, WalkError> walk_directory(uint32_t depth, bool in_repository) {
        auto listing = list_directory(path_);
        if (!listing) return fail(listing.error());
        bool has_marker = false;
        bool has_dot_ignore = false;
        bool has_gitignore = false;
        for (const Listed& entry : listing->entries) {
            const std::string_view name = listing->name(entry);
            has_marker = has_marker || is_repository_marker(name);
            has_dot_ignore = has_dot_ignore || name == ".ignore";
            has_gitignore = has_gitignore || name == ".gitignore";
        }
        stack_.push(loader_.level(path_, in_repository, has_marker, has_dot_ignore, has_gitignore));
        const size_t directory_length = path_.size();
        for (const Listed& listed : listing->entries) {
            const std::string_view name = listing->name(listed);
            // The hidden rule looks at the name alone and runs before any ignore matching, so a
            // skipped hidden directory is never listed.
            if (name.front() == '.' && config_.hidden == HiddenEntries::Skip) continue;
            // The name is appended to the shared buffer and cut back afterwards, so path_ names
            // the directory again for the next entry and no per-entry string is built.
            if (path_ != "/") path_ += '/';
            path_ += name;
            auto visited = visit_entry(listed, name, depth, in_repository || has_marker);
            path_.resize(directory_length);
            if (!visited) return visited;
        }
        stack_.pop();
        return Ok{};
    }

    // Ignore rules are matched before the filter, so the filter never sees an ignored entry. Only
    // a real directory counts as one: a link to a directory is matched with IsDir::No and never
    // descended.
    Result<Ok, WalkError> visit_entry(const Listed& listed, std::string_view name, uint32_t depth,
                                      bool in_repository) {
        const EntryType type = type_of(listed.d_type, path_);
        const IsDir is_dir = type == EntryType::Directory ? IsDir::Yes : IsDir::No;
        if (stack_.match(path_, is_dir).verdict == GlobVerdict::Ignore) return Ok{};
        if (config_.filter && !config_.filter(path_, is_dir)) return Ok{};
        // The entry's views point into path_ and are valid only during the call. A directory is
        // visited before its contents.
        visit_(WalkEntry{path_, name, type, depth});
        if (type != EntryType::Directory) return Ok{};
        return walk_directory(depth + 1, in_repository);
    }

    const WalkConfig& config_;
    const EntryVisitor& visit_;
    RuleLoader loader_;
    IgnoreStack stack_;
    std::string path_;  // the directory or entry being looked at
};

}  // namespace

Result<Ok, WalkError> walk(const WalkConfig& config, const EntryVisitor& visit) {
    return Walker(config, visit).run();
}

// Starts at hidden and replaces it only on a strictly shorter path, so ties keep hidden, then
// ignore_rule, then filter. Example: ignore_rule at "/p/b" wins over filter at "/p/b/c", while
// hidden and ignore_rule both at "/p/.a" keep hidden. With all three None, the None hidden verdict
// comes back.
const SkipVerdict& SkipRules::first() const {
    const SkipVerdict* first = &hidden;
    for (const SkipVerdict* verdict : {&ignore_rule, &filter}) {
        if (verdict->reason == SkipReason::None) continue;
        // All verdicts name a prefix of the same clean path: the shorter is
        // the shallower entry.
        if (first->reason == SkipReason::None || verdict->path.size() < first->path.size()) {
            first = verdict;
        }
    }
    return *first;
}

Result<SkipRules, WalkError> skip_rules(const WalkConfig& config,
                                        const std::filesystem::path& target, IsDir is_dir) {
    auto root = clean_absolute(config.root);
    if (!root) return fail(root.error());
    auto target_text = clean_absolute(target);
    if (!target_text) return fail(target_text.error());
    // The target must reach the root by whole names, and a ".." name could leave the tree, so both
    // cases fail as NotUnderRoot.
    const auto names = components_below(*target_text, *root);
    const auto outside = [&] {
        return WalkError{WalkErrorKind::NotUnderRoot, "path " + quote_path(*target_text) +
                                                          " is not below the walk root " +
                                                          quote_path(*root)};
    };
    if (!names) return fail(outside());
    for (const std::string_view name : *names) {
        if (name == "..") return fail(outside());
    }

    RuleLoader loader(config);
    IgnoreStack stack;
    bool in_repository = push_ancestor_levels(*root, config, loader, stack);
    std::string path = *root;
    const bool read_files = ignore_rules_wanted(config);
    SkipRules rules;
    for (size_t i = 0; i < names->size(); ++i) {
        // The level of `path`, the directory that holds the next name.
        const bool has_marker =
            exists_no_follow(join(path, ".git")) || exists_no_follow(join(path, ".jj"));
        // Pushes one level for each directory from the root down to the target's parent, each
        // before its child is matched, as walk_directory does. Nothing is popped, since the path
        // only descends.
        stack.push(loader.level(path, in_repository, has_marker, read_files, read_files));
        in_repository = in_repository || has_marker;

        const std::string_view name = (*names)[i];
        path = join(path, name);
        // Every name before the last is a directory. For names {"src", "a.py"}, "src" is matched
        // with IsDir::Yes and "a.py" with is_dir.
        const IsDir entry_is_dir = i + 1 < names->size() ? IsDir::Yes : is_dir;
        if (rules.hidden.reason == SkipReason::None && name.front() == '.' &&
            config.hidden == HiddenEntries::Skip) {
            rules.hidden = SkipVerdict{SkipReason::Hidden, path, {}, {}};
        }
        if (rules.ignore_rule.reason == SkipReason::None) {
            const IgnoreStack::Match match = stack.match(path, entry_is_dir);
            if (match.verdict == GlobVerdict::Ignore) {
                rules.ignore_rule = SkipVerdict{SkipReason::IgnoreRule, path, match.rules->file,
                                                match.rules->patterns[match.index].text};
            }
        }
        // A filter may count on having passed an entry's parent, as in a
        // walk, so it is not asked again after its first refusal.
        if (rules.filter.reason == SkipReason::None && config.filter &&
            !config.filter(path, entry_is_dir)) {
            rules.filter = SkipVerdict{SkipReason::Filter, path, {}, {}};
        }
    }
    return rules;
}

Result<SkipVerdict, WalkError> would_skip(const WalkConfig& config,
                                          const std::filesystem::path& target, IsDir is_dir) {
    auto rules = skip_rules(config, target, is_dir);
    if (!rules) return fail(rules.error());
    return rules->first();
}

}  // namespace dovo
