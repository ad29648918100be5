#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/json_writer.h"
#include "common/result.h"
#include "config/config.h"

namespace dovo {

enum class ConfigDisabled : bool { No, Yes };

// The resolved configuration as "Key: value" lines; `baseline` is the
// effective baseline (the command line's, else the configured one).
std::string render_config_text(const LoadedSettings& loaded, ConfigDisabled no_config,
                               const std::optional<std::filesystem::path>& baseline);

// The same as a JSON document whose keys are sorted at every level.
Result<std::string, JsonError> render_config_json(
    const LoadedSettings& loaded, ConfigDisabled no_config,
    const std::optional<std::filesystem::path>& baseline);

// Project-relative names of the discovered files (the plain path text when
// a file has none), in ascending byte order.
std::vector<std::string> discovered_file_names(std::span<const std::filesystem::path> files,
                                               const std::filesystem::path& project_root);

// One name per line; no names give the empty text.
std::string render_file_list_text(std::span<const std::string> names);

Result<std::string, JsonError> render_file_list_json(std::span<const std::string> names);

}  // namespace dovo
