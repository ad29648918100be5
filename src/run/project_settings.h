#pragma once

#include <filesystem>
#include <vector>

#include "common/result.h"
#include "config/config.h"
#include "run/cli.h"
#include "selection/ignore_files.h"

namespace dovo {

// What every run that reads the project takes from its command line, in one
// place so that a scan, the path explanation and the suppression audit agree.

// The scan paths: those given, else ".".
std::vector<std::filesystem::path> scan_paths_of(const Cli& cli);

// The settings, loaded from the first scan path with the command line's
// setting options and its --config, --project-root and --no-config.
Result<LoadedSettings, ConfigError> load_settings_for(const Cli& cli);

// Ignore files are honoured unless --no-ignore-files is given.
IgnoreFiles ignore_files_of(const Cli& cli);

}  // namespace dovo
