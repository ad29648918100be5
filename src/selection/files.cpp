#include "selection/files.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <system_error>
#include <unordered_set>

#include "common/filesystem.h"
#include "common/path_order.h"
#include "common/path_text.h"

namespace dovo {

std::string DiscoveryError::message() const {
    switch (kind) {
        case DiscoveryErrorKind::CurrentDirectory:
            return "failed to determine current directory: " + detail;
        case DiscoveryErrorKind::PathNotFound:
            return "input path does not exist: " + quote_path(subject);
        case DiscoveryErrorKind::InspectFailed:
            return "failed to inspect path " + quote_path(subject) + ": " + detail;
        case DiscoveryErrorKind::WalkFailed:
            return "failed while discovering files: " + detail;
        case DiscoveryErrorKind::InvalidPattern:
            return "invalid exclude pattern " + quote_text(subject) + ": " + detail;
        case DiscoveryErrorKind::MatcherFailed:
            return "failed to build exclude matcher: " + detail;
    }
    return detail;
}

namespace {

Result<std::filesystem::path, DiscoveryError> absolute_for_discovery(
    const std::filesystem::path& path) {
    auto made = make_absolute(path);
    if (!made) {
        return fail(
            DiscoveryError{DiscoveryErrorKind::CurrentDirectory, {}, describe(made.error())});
    }
    return std::move(*made);
}

// True when `relative` has no empty or "." segment and no trailing "/", so
// it can be matched as it stands.
bool is_clean_relative(std::string_view relative) {
    if (relative.empty() || relative.back() == '/') return false;
    if (relative == "." || relative.starts_with("./") || relative.ends_with("/.")) return false;
    return relative.find("//") == std::string_view::npos &&
           relative.find("/./") == std::string_view::npos;
}

// The verdict of the last matching pattern, or of the nearest ancestor
// directory that some pattern matches.
bool excluded_relative(std::span<const GlobPattern> patterns, std::string_view relative,
                       IsDir is_dir) {
    GlobMatch found = match_globs(patterns, relative, is_dir);
    while (found.verdict == GlobVerdict::None) {
        const size_t slash = relative.rfind('/');
        if (slash == std::string_view::npos) return false;
        relative = relative.substr(0, slash);
        found = match_globs(patterns, relative, IsDir::Yes);
    }
    return found.verdict == GlobVerdict::Ignore;
}

}  // namespace

bool is_python_file_text(std::string_view path) {
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view extension = name.substr(dot + 1);
    return extension == "py" || extension == "pyi";
}

bool is_python_file(const std::filesystem::path& path) {
    return is_python_file_text(path.native());
}

Result<ExcludeMatcher, DiscoveryError> build_exclude_matcher(
    std::span<const std::string> patterns) {
    ExcludeMatcher matcher;
    for (const std::string& pattern : patterns) {
        auto compiled = compile_glob(pattern);
        if (!compiled) {
            return fail(DiscoveryError{DiscoveryErrorKind::InvalidPattern, pattern,
                                       compiled.error().message()});
        }
        if (compiled->has_value()) matcher.patterns.push_back(std::move(**compiled));
    }
    return matcher;
}

bool is_excluded_text(const ExcludeMatcher& matcher, std::string_view root, std::string_view path,
                      IsDir is_dir) {
    if (matcher.patterns.empty()) return false;
    const auto rest = text_below(path, root);
    if (!rest) return false;
    if (is_clean_relative(*rest)) return excluded_relative(matcher.patterns, *rest, is_dir);
    std::string relative;
    for (const std::string_view name : path_components(*rest)) {
        if (name == ".") continue;
        if (!relative.empty()) relative += '/';
        relative += name;
    }
    if (relative.empty()) return false;  // the root itself
    return excluded_relative(matcher.patterns, relative, is_dir);
}

bool is_excluded(const ExcludeMatcher& matcher, const std::filesystem::path& root,
                 const std::filesystem::path& path, IsDir is_dir) {
    return is_excluded_text(matcher, root.native(), path.native(), is_dir);
}

Result<bool, DiscoveryError> is_excluded_path(const std::filesystem::path& path,
                                              std::span<const std::string> exclude,
                                              const std::filesystem::path& root) {
    auto absolute_path = absolute_for_discovery(path);
    if (!absolute_path) return fail(absolute_path.error());
    auto absolute_root = absolute_for_discovery(root);
    if (!absolute_root) return fail(absolute_root.error());
    auto matcher = build_exclude_matcher(exclude);
    if (!matcher) return fail(matcher.error());
    std::error_code error;
    const bool directory = std::filesystem::is_directory(*absolute_path, error) && !error;
    return is_excluded(*matcher, *absolute_root, *absolute_path,
                       directory ? IsDir::Yes : IsDir::No);
}

WalkConfig discovery_walk_config(const std::filesystem::path& directory, const Settings& settings,
                                 const ExcludeMatcher& matcher, const std::filesystem::path& root,
                                 IgnoreFiles ignore_files) {
    WalkConfig config = configured_walk_builder(
        directory, settings.hidden ? HiddenEntries::Include : HiddenEntries::Skip, ignore_files);
    if (matcher.patterns.empty()) return config;
    // Walked paths are clean, so a plain prefix test against the clean root
    // is the component-wise test.
    config.filter = [&matcher, root_text = clean_path_text(root.native()),
                     walk_root = clean_path_text(directory.native())](std::string_view path,
                                                                      IsDir is_dir) {
        const auto relative = relative_below(path, root_text);
        if (!relative) return true;
        // Below the first level the parent directory has passed this filter,
        // i.e. it and its ancestors are not excluded, so the ancestor search
        // would end without effect: the entry's own match decides alone.
        if (path.rfind('/') > walk_root.size()) {
            return match_globs(matcher.patterns, *relative, is_dir).verdict != GlobVerdict::Ignore;
        }
        return !excluded_relative(matcher.patterns, *relative, is_dir);
    };
    return config;
}

namespace {

// The directories the walks of one discovery went into, as clean absolute
// texts, walk roots included. Below such a directory a walk meets what a
// walk started there meets (the same ignore files, hidden names and excludes
// apply), so a scan directory already in the set is not walked again and a
// later walk does not go into one: every file there was collected first, and
// of equal paths the first collected is the one kept. Repeated or nested scan
// paths thus cost one walk of each directory, not one per scan path.
using WalkedDirectories = std::set<std::string, std::less<>>;

// A walked file's path as listed: the walk yields clean paths (the root's
// clean text and "/"-joined names), and the names go under the scan
// directory as written ("./src" gives "..././src/a.py"), as with a file named
// explicitly, so that both name one file alike.
std::filesystem::path as_listed(std::string_view written, std::string_view clean_root,
                                std::string_view walked) {
    if (written == clean_root) return std::filesystem::path(walked);
    std::string_view names = walked.substr(clean_root.size());
    if (names.starts_with('/')) names.remove_prefix(1);
    std::string path(written);
    if (!path.ends_with('/')) path += '/';
    path += names;
    return path;
}

// Walks one scan directory unless an earlier walk went into it, handing each
// Python file's path (clean: the root's clean text and "/"-joined names) to
// `add`.
Result<Ok, DiscoveryError> walk_scan_directory(
    const std::filesystem::path& directory, const Settings& settings, const ExcludeMatcher& matcher,
    const std::filesystem::path& root, IgnoreFiles ignore_files, WalkedDirectories& walked,
    const std::function<void(std::string_view path)>& add) {
    std::string walk_root = clean_path_text(directory.native());
    if (walked.contains(walk_root)) return Ok{};
    WalkConfig config = discovery_walk_config(directory, settings, matcher, root, ignore_files);
    if (!walked.empty()) {
        config.filter = [&walked, filter = std::move(config.filter)](std::string_view path,
                                                                     IsDir is_dir) {
            if (is_dir == IsDir::Yes && walked.contains(path)) return false;
            return !filter || filter(path, is_dir);
        };
    }
    walked.insert(std::move(walk_root));
    auto result = walk(config, [&](const WalkEntry& entry) {
        if (entry.type == EntryType::Directory) {
            walked.emplace(entry.path);
        } else if (entry.type == EntryType::File && is_python_file_text(entry.name)) {
            add(entry.path);
        }
    });
    if (!result) {
        return fail(DiscoveryError{DiscoveryErrorKind::WalkFailed, {}, result.error().message()});
    }
    return Ok{};
}

// The canonical text of a path (links and ".." resolved), or nothing when it
// is the path's clean text already or cannot be found out.
std::optional<std::string> canonical_if_other(const std::filesystem::path& path,
                                              std::string_view clean) {
    std::error_code error;
    std::filesystem::path real = std::filesystem::canonical(path, error);
    if (error || real.native() == clean) return std::nullopt;
    return std::move(real).native();
}

// The files the scan paths of one discovery select. One file may be named
// by several paths: through a symbolic link, with "..", or as a hard link's
// other name. A file is its canonical path, so the first two count once,
// while hard links, whose canonical paths differ, stay separate files.
class Selection {
  public:
    void add_file(const std::filesystem::path& path) {
        auto canonical = canonical_if_other(path, clean_path_text(path.native()));
        aliases_ = aliases_ || canonical.has_value();
        files_.push_back(Selected{path, canonical.value_or(std::string())});
    }

    Result<Ok, DiscoveryError> add_directory(const std::filesystem::path& directory,
                                             const Settings& settings,
                                             const ExcludeMatcher& matcher,
                                             const std::filesystem::path& root,
                                             IgnoreFiles ignore_files) {
        // Below the root a walk meets neither links nor "..": a file's
        // canonical path is the root's followed by the file's names.
        const std::string walk_root = clean_path_text(directory.native());
        const std::string canonical_root = canonical_if_other(directory, walk_root).value_or("");
        aliases_ = aliases_ || !canonical_root.empty();
        return walk_scan_directory(
            directory, settings, matcher, root, ignore_files, walked_, [&](std::string_view path) {
                // The names follow a "/": the root "/" is its own canonical path.
                std::string canonical;
                if (!canonical_root.empty()) {
                    canonical = canonical_root == "/" ? "" : canonical_root;
                    canonical += path.substr(walk_root.size());
                }
                files_.push_back(
                    Selected{as_listed(directory.native(), walk_root, path), std::move(canonical)});
            });
    }

    // The selected files in component-wise order, each path once and, of the
    // paths of one file, the first.
    std::vector<std::filesystem::path> take() {
        const auto path_order = [](const Selected& a, const Selected& b) {
            return path_less(a.path, b.path);
        };
        // A single walk yields its files in this order already.
        if (!std::is_sorted(files_.begin(), files_.end(), path_order)) {
            std::stable_sort(files_.begin(), files_.end(), path_order);
        }
        files_.erase(std::unique(files_.begin(), files_.end(),
                                 [](const Selected& a, const Selected& b) {
                                     return same_path(a.path, b.path);
                                 }),
                     files_.end());
        if (aliases_) {
            std::unordered_set<std::string> seen;
            std::erase_if(files_, [&](const Selected& file) {
                return !seen.insert(file.canonical.empty() ? clean_path_text(file.path.native())
                                                           : file.canonical)
                            .second;
            });
        }
        std::vector<std::filesystem::path> paths;
        paths.reserve(files_.size());
        for (Selected& file : files_)
            paths.push_back(std::move(file.path));
        return paths;
    }

  private:
    struct Selected {
        std::filesystem::path path;
        std::string canonical;  // empty: the path's clean text is canonical
    };

    std::vector<Selected> files_;
    bool aliases_ = false;  // whether some file's path is not canonical
    WalkedDirectories walked_;
};

}  // namespace

Result<Ok, DiscoveryError> discover_directory(const std::filesystem::path& directory,
                                              const Settings& settings,
                                              const ExcludeMatcher& matcher,
                                              const std::filesystem::path& root,
                                              IgnoreFiles ignore_files,
                                              std::vector<std::filesystem::path>& found) {
    WalkedDirectories walked;
    const std::string walk_root = clean_path_text(directory.native());
    return walk_scan_directory(directory, settings, matcher, root, ignore_files, walked,
                               [&](std::string_view path) {
                                   found.push_back(as_listed(directory.native(), walk_root, path));
                               });
}

namespace {

DiscoveryError inspect_error(const std::filesystem::path& path, const std::error_code& error) {
    return DiscoveryError{DiscoveryErrorKind::InspectFailed, path.native(), describe(error)};
}

// Adds one scan path's files to the selection.
Result<Ok, DiscoveryError> discover_scan_path(const std::filesystem::path& path,
                                              const Settings& settings,
                                              const ExcludeMatcher& matcher,
                                              const std::filesystem::path& root,
                                              IgnoreFiles ignore_files, Selection& selection) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status own = fs::symlink_status(path, error);
    if (own.type() == fs::file_type::not_found) {
        return fail(DiscoveryError{DiscoveryErrorKind::PathNotFound, path.native(), {}});
    }
    if (error) return fail(inspect_error(path, error));
    const auto add_file = [&] {
        if (is_python_file(path) && !is_excluded(matcher, root, path, IsDir::No)) {
            selection.add_file(path);
        }
    };
    switch (own.type()) {
        case fs::file_type::regular:
            add_file();
            return Ok{};
        case fs::file_type::directory:
            return selection.add_directory(path, settings, matcher, root, ignore_files);
        case fs::file_type::symlink: {
            const fs::file_status target = fs::status(path, error);
            if (target.type() == fs::file_type::not_found && !error) {
                error = std::make_error_code(std::errc::no_such_file_or_directory);
            }
            if (error) return fail(inspect_error(path, error));
            if (target.type() == fs::file_type::regular) add_file();
            return Ok{};
        }
        default:
            return Ok{};
    }
}

}  // namespace

Result<std::vector<std::filesystem::path>, DiscoveryError> discover_python_files(
    std::span<const std::filesystem::path> scan_paths, const Settings& settings,
    const std::filesystem::path& project_root, IgnoreFiles ignore_files) {
    auto root = absolute_for_discovery(project_root);
    if (!root) return fail(root.error());
    auto matcher = build_exclude_matcher(settings.exclude);
    if (!matcher) return fail(matcher.error());
    Selection selection;
    for (const std::filesystem::path& scan_path : scan_paths) {
        auto path = absolute_for_discovery(scan_path);
        if (!path) return fail(path.error());
        auto added = discover_scan_path(*path, settings, *matcher, *root, ignore_files, selection);
        if (!added) return fail(added.error());
    }
    return selection.take();
}

}  // namespace dovo
