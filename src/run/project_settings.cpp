/*
 * Derives the scan paths, the loaded settings and the ignore-file policy from the command line.
 */
#include "run/project_settings.h"

namespace dovo {

std::vector<std::filesystem::path> scan_paths_of(const Cli& cli) {
    // Never returns an empty list, so front() in load_settings_for always has a path.
    if (cli.paths.empty()) return {"."};
    return cli.paths;
}

Result<LoadedSettings, ConfigError> load_settings_for(const Cli& cli) {
    return load_settings_with_options(scan_paths_of(cli).front(), cli.settings,
                                      ProjectOptions{cli.config, cli.project_root, cli.no_config});
}

IgnoreFiles ignore_files_of(const Cli& cli) {
    return cli.no_ignore_files ? IgnoreFiles::Disregard : IgnoreFiles::Respect;
}

}  // namespace dovo
