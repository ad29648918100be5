// Settings resolution: defaults, then the [tool.dovo] table of a
// pyproject.toml, then the command line; and the choice of the project root.
#include "config/config.h"

#include <system_error>
#include <utility>

#include "common/filesystem.h"
#include "common/path_text.h"
#include "common/utf8.h"

namespace dovo {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view config_file_name = "pyproject.toml";

// This error has no second path and no detail; message() builds its text from the kind and path.
ConfigError error_at(ConfigErrorKind kind, fs::path path) {
    return ConfigError{kind, std::move(path), {}, {}};
}

ConfigError read_error(fs::path path, const std::error_code& error) {
    return ConfigError{ConfigErrorKind::Read, std::move(path), {}, describe(error)};
}

// Resolves symbolic links and dot segments so a root and a config's directory can be compared by
// equality. A failure becomes a Read error carrying the system message.
Result<fs::path, ConfigError> canonical_path(const fs::path& path) {
    std::error_code error;
    fs::path canonical = fs::canonical(path, error);
    if (error) return fail(read_error(path, error));
    return canonical;
}

// A given path made absolute, with its metadata following symbolic links.
struct Located {
    fs::path path;
    fs::file_status status;
};

// A missing path is the `missing` error: each caller has its own message.
Result<Located, ConfigError> locate(const fs::path& given, ConfigErrorKind missing) {
    // The path is made absolute, not canonical, so links stay as written and explicit_config sees
    // the file name as given.
    auto absolute = absolute_path(given);
    if (!absolute) return fail(absolute.error());
    std::error_code error;
    const fs::file_status status = fs::status(*absolute, error);
    // A missing path is told apart by its type before any other error, so it gets the caller's
    // kind rather than Read.
    if (status.type() == fs::file_type::not_found) return fail(error_at(missing, *absolute));
    if (error) return fail(read_error(*absolute, error));
    return Located{std::move(*absolute), status};
}

// A file given as the start searches from its containing directory, and a directory from itself.
Result<fs::path, ConfigError> search_directory(const fs::path& start) {
    auto located = locate(start, ConfigErrorKind::SearchPathMissing);
    if (!located) return fail(located.error());
    if (fs::is_directory(located->status)) return std::move(located->path);
    return located->path.parent_path();
}

// The result is canonical so load_settings_with_options can compare it with the config's parent
// directory.
Result<fs::path, ConfigError> explicit_root(const fs::path& given) {
    auto located = locate(given, ConfigErrorKind::ProjectRootMissing);
    if (!located) return fail(located.error());
    if (!fs::is_directory(located->status)) {
        return fail(error_at(ConfigErrorKind::ProjectRootNotDirectory, located->path));
    }
    return canonical_path(located->path);
}

Result<fs::path, ConfigError> explicit_config(const fs::path& given) {
    auto located = locate(given, ConfigErrorKind::ConfigMissing);
    if (!located) return fail(located.error());
    if (!fs::is_regular_file(located->status)) {
        return fail(error_at(ConfigErrorKind::ConfigNotRegularFile, located->path));
    }
    // The name is checked as written, before symbolic links are resolved.
    if (located->path.filename() != config_file_name) {
        return fail(error_at(ConfigErrorKind::ConfigWrongName, located->path));
    }
    return canonical_path(located->path);
}

// Decides whether a pyproject.toml that does not exist fails the load or yields an empty optional.
enum class MissingFile { IsError, IsAbsent };

// Reads and parses one pyproject.toml. Only a file that does not exist (a
// dangling link included) can count as absent; a directory of that name or a
// file without permission is always an error.
Result<std::optional<PyProject>, ConfigError> load_project(const fs::path& path,
                                                           MissingFile missing) {
    auto bytes = read_file(path);
    if (!bytes) {
        if (missing == MissingFile::IsAbsent &&
            bytes.error() == std::errc::no_such_file_or_directory) {
            return std::optional<PyProject>{};
        }
        return fail(read_error(path, bytes.error()));
    }
    // Invalid bytes are reported as a Read error before parsing is attempted.
    if (!is_valid_utf8(*bytes)) {
        return fail(
            ConfigError{ConfigErrorKind::Read, path, {}, "stream did not contain valid UTF-8"});
    }
    auto project = parse_pyproject(*bytes);
    if (!project) {
        return fail(ConfigError{ConfigErrorKind::Parse, path, {}, std::move(project.error())});
    }
    return std::optional<PyProject>{std::move(*project)};
}

// The file layer and the project root chosen from the options.
struct FileLayer {
    // Empty with no-config, when no file was read, or when the file has no [tool.dovo] table.
    std::optional<DovoConfig> config;
    // Set for an explicit config even when it lacks the table, but for a root or searched file
    // only when the table was found.
    std::optional<fs::path> config_path;
    fs::path project_root;
};

// Cases are taken in priority order. An explicit config sets the root to its directory unless a
// root is given. No-config uses the root or the search directory. An explicit root reads only
// root/pyproject.toml. Otherwise an upward search runs, and the found file's directory becomes the
// root, or the search directory when none is found.
Result<FileLayer, ConfigError> choose_file_layer(const fs::path& search_dir,
                                                 std::optional<fs::path> root,
                                                 std::optional<fs::path> config, bool no_config) {
    if (config) {
        auto project = read_project(*config);
        if (!project) return fail(std::move(project.error()));
        std::optional<DovoConfig> table;
        if (project->tool) table = std::move(project->tool->dovo);
        // When both are given, the caller has already required the root to equal the config's
        // directory, so either branch yields the same path.
        fs::path project_root = root ? std::move(*root) : config->parent_path();
        return FileLayer{std::move(table), std::move(config), std::move(project_root)};
    }
    if (no_config) return FileLayer{std::nullopt, std::nullopt, root ? *root : search_dir};
    if (root) {
        fs::path candidate = *root / config_file_name;
        auto table = read_optional_dovo_config(candidate);
        if (!table) return fail(std::move(table.error()));
        std::optional<fs::path> config_path;
        if (*table) config_path = std::move(candidate);
        return FileLayer{std::move(*table), std::move(config_path), std::move(*root)};
    }
    auto found = find_dovo_config(search_dir);
    if (!found) return fail(std::move(found.error()));
    if (!*found) return FileLayer{std::nullopt, std::nullopt, search_dir};
    fs::path project_root = (*found)->path.parent_path();
    return FileLayer{std::move((*found)->config), std::move((*found)->path),
                     std::move(project_root)};
}

}  // namespace

std::string ConfigError::message() const {
    switch (kind) {
        case ConfigErrorKind::CurrentDirectory:
            return "failed to determine current directory: " + detail;
        case ConfigErrorKind::SearchPathMissing:
            return "configuration search path does not exist: " + quote_path(path);
        case ConfigErrorKind::ConfigWithNoConfig:
            return "explicit configuration and no-config mode cannot be combined";
        case ConfigErrorKind::ConfigMissing:
            return "configuration file does not exist: " + quote_path(path);
        case ConfigErrorKind::ConfigNotRegularFile:
            return "configuration path is not a regular file: " + quote_path(path);
        case ConfigErrorKind::ConfigWrongName:
            return "configuration file must be named pyproject.toml: " + quote_path(path);
        case ConfigErrorKind::ProjectRootMissing:
            return "project root does not exist: " + quote_path(path);
        case ConfigErrorKind::ProjectRootNotDirectory:
            return "project root is not a directory: " + quote_path(path);
        case ConfigErrorKind::ConfigOutsideRoot:
            return "configuration " + quote_path(path) + " is outside explicit project root " +
                   quote_path(root);
        case ConfigErrorKind::Read:
            return "failed to read configuration " + quote_path(path) + ": " + detail;
        case ConfigErrorKind::Parse:
            return "failed to parse configuration " + quote_path(path) + ": " + detail;
        case ConfigErrorKind::MinLinesZero:
            return "min-lines must be at least 1";
    }
    return "unknown configuration error";
}

// Any make_absolute failure is reported as CurrentDirectory, with the system message as detail.
Result<fs::path, ConfigError> absolute_path(const fs::path& path) {
    auto absolute = make_absolute(path);
    if (!absolute) {
        return fail(
            ConfigError{ConfigErrorKind::CurrentDirectory, {}, {}, describe(absolute.error())});
    }
    return std::move(*absolute);
}

Result<PyProject, ConfigError> read_project(const fs::path& path) {
    auto project = load_project(path, MissingFile::IsError);
    if (!project) return fail(std::move(project.error()));
    // With IsError a missing file is an error, so the optional is always engaged when no error is
    // returned.
    return std::move(**project);
}

Result<std::optional<DovoConfig>, ConfigError> read_optional_dovo_config(const fs::path& path) {
    auto project = load_project(path, MissingFile::IsAbsent);
    if (!project) return fail(std::move(project.error()));
    // A missing file, a file without [tool], or a [tool] without dovo all give an empty optional.
    // Only read, UTF-8 or parse failures are errors.
    if (!*project || !(*project)->tool) return std::optional<DovoConfig>{};
    return std::move((*project)->tool->dovo);
}

// Returns the nearest pyproject.toml, from directory upward, that has a [tool.dovo] table. A
// nearer file without the table is passed over, but an unreadable or unparsable file on the way
// stops the search with its error.
Result<std::optional<FoundConfig>, ConfigError> find_dovo_config(const fs::path& directory) {
    fs::path current = directory;
    for (;;) {
        fs::path candidate = current / config_file_name;
        auto table = read_optional_dovo_config(candidate);
        if (!table) return fail(std::move(table.error()));
        if (*table) return std::optional<FoundConfig>{FoundConfig{candidate, std::move(**table)}};
        fs::path parent = current.parent_path();
        // The parent of a filesystem root is itself, and the parent of a single relative component
        // is empty; either ends the walk.
        if (parent == current || parent.empty()) return std::optional<FoundConfig>{};
        current = std::move(parent);
    }
}

// A relative baseline is rebased onto the project root, not the working directory; an absolute one
// is kept.
void resolve_project_paths(Settings& settings, const fs::path& project_root) {
    if (settings.baseline && settings.baseline->is_relative()) {
        settings.baseline = project_root / *settings.baseline;
    }
}

Result<LoadedSettings, ConfigError> load_settings_with_options(const fs::path& start,
                                                               SettingsOverrides overrides,
                                                               ProjectOptions options) {
    // Conflicting flags fail before any file is touched.
    if (options.config && options.no_config) {
        return fail(ConfigError{ConfigErrorKind::ConfigWithNoConfig, {}, {}, {}});
    }
    auto search_dir = search_directory(start);
    if (!search_dir) return fail(std::move(search_dir.error()));

    std::optional<fs::path> root;
    if (options.project_root) {
        auto resolved = explicit_root(*options.project_root);
        if (!resolved) return fail(std::move(resolved.error()));
        root = std::move(*resolved);
    }
    std::optional<fs::path> config;
    if (options.config) {
        auto resolved = explicit_config(*options.config);
        if (!resolved) return fail(std::move(resolved.error()));
        config = std::move(*resolved);
    }
    // Both paths are canonical here, so the config must sit directly in the root. Root /p with
    // config /p/sub/pyproject.toml fails.
    if (root && config && config->parent_path() != *root) {
        return fail(ConfigError{ConfigErrorKind::ConfigOutsideRoot, *config, *root, {}});
    }

    auto layer =
        choose_file_layer(*search_dir, std::move(root), std::move(config), options.no_config);
    if (!layer) return fail(std::move(layer.error()));

    LoadedSettings loaded;
    // Settings start at their defaults, then the file table is applied, then the overrides, so a
    // command-line value wins over the file.
    if (layer->config) apply_layer(loaded.settings, *layer->config);
    apply_layer(loaded.settings, overrides);
    // Rebasing after both layers makes a relative baseline from either layer relative to the
    // project root.
    resolve_project_paths(loaded.settings, layer->project_root);
    // The check runs on the merged result, so a zero from either layer is rejected.
    if (loaded.settings.min_lines == 0) {
        return fail(ConfigError{ConfigErrorKind::MinLinesZero, {}, {}, {}});
    }
    loaded.project_root = std::move(layer->project_root);
    loaded.config_path = std::move(layer->config_path);
    return loaded;
}

}  // namespace dovo
