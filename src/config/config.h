#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "config/settings.h"

namespace dovo {

// The result of a successful resolution.
struct LoadedSettings {
    Settings settings;
    std::filesystem::path project_root{};                // absolute
    std::optional<std::filesystem::path> config_path{};  // the pyproject.toml in use, if any

    bool operator==(const LoadedSettings&) const = default;
};

// How the configuration file is chosen: --config, --project-root, --no-config.
struct ProjectOptions {
    std::optional<std::filesystem::path> config{};
    std::optional<std::filesystem::path> project_root{};
    bool no_config = false;
};

// The [tool] table: only its "dovo" key is read.
struct ToolTable {
    std::optional<DovoConfig> dovo{};

    bool operator==(const ToolTable&) const = default;
};

// A pyproject.toml document: only its "tool" key is read.
struct PyProject {
    std::optional<ToolTable> tool{};

    bool operator==(const PyProject&) const = default;
};

enum class ConfigErrorKind : uint8_t {
    CurrentDirectory,         // detail
    SearchPathMissing,        // path
    ConfigWithNoConfig,       // -
    ConfigMissing,            // path
    ConfigNotRegularFile,     // path
    ConfigWrongName,          // path
    ProjectRootMissing,       // path
    ProjectRootNotDirectory,  // path
    ConfigOutsideRoot,        // path (the configuration), root
    Read,                     // path, detail (system error description)
    Parse,                    // path, detail (the TOML reader's words)
    MinLinesZero,             // -
};

struct ConfigError {
    ConfigErrorKind kind = ConfigErrorKind::Read;
    std::filesystem::path path{};
    std::filesystem::path root{};
    std::string detail{};

    // The fixed text of the error, paths in quoted form.
    std::string message() const;

    bool operator==(const ConfigError&) const = default;
};

// The whole resolution: defaults, then the pyproject.toml layer, then the
// command line; fixes the project root. The only entry point callers need.
Result<LoadedSettings, ConfigError> load_settings_with_options(const std::filesystem::path& start,
                                                               SettingsOverrides overrides,
                                                               ProjectOptions options);

// Joins a relative path to the working directory; resolves nothing.
Result<std::filesystem::path, ConfigError> absolute_path(const std::filesystem::path& path);

// Parses pyproject.toml text; the error is the reader's description of the
// first fault, with its position.
Result<PyProject, std::string> parse_pyproject(std::string_view text);

// Reads and parses a pyproject.toml; a missing file is a read error.
Result<PyProject, ConfigError> read_project(const std::filesystem::path& path);

// As read_project, but a missing file, or one without [tool.dovo], gives none.
Result<std::optional<DovoConfig>, ConfigError> read_optional_dovo_config(
    const std::filesystem::path& path);

struct FoundConfig {
    std::filesystem::path path{};  // the pyproject.toml that holds the table
    DovoConfig config{};

    bool operator==(const FoundConfig&) const = default;
};

// Upward search from a directory, nearest first, for a pyproject.toml with a
// [tool.dovo] table; the first unreadable or malformed candidate is an error.
Result<std::optional<FoundConfig>, ConfigError> find_dovo_config(
    const std::filesystem::path& directory);

// A relative baseline becomes the project root joined with it.
void resolve_project_paths(Settings& settings, const std::filesystem::path& project_root);

}  // namespace dovo
