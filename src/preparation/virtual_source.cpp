/*
 * Checks the standard-input options and turns them into a VirtualSource. Path and text must both
 * be given, or neither. The path is then made absolute against the project root and must lie
 * within the project, name a Python file and match no exclude pattern, checked in that order; the
 * first check that fails is the error returned.
 */
#include "preparation/virtual_source.h"

#include <utility>

#include "common/path_text.h"
#include "selection/files.h"
#include "selection/project_path.h"

namespace dovo {
namespace {

// Every fault found here is a configuration error, except a failure to evaluate the exclude
// patterns.
OperationalError configuration_error(std::string message) {
    return make_operational_error(OperationalErrorKind::Configuration, std::move(message));
}

}  // namespace

Result<std::optional<VirtualSource>, OperationalError> resolve_virtual_source(
    const std::optional<std::filesystem::path>& stdin_path,
    const std::optional<std::string>& stdin_text, std::span<const std::string> exclude,
    const std::filesystem::path& project_root) {
    // With neither a path nor text, the result is a success holding no virtual source, not an
    // error.
    if (!stdin_path && !stdin_text) return std::optional<VirtualSource>();
    if (!stdin_text) {
        return fail(configuration_error("--stdin-path requires virtual source text in RunContext"));
    }
    if (!stdin_path) return fail(configuration_error("virtual stdin source requires --stdin-path"));

    // A relative path is joined to the project root, not to the working directory.
    const std::filesystem::path path =
        stdin_path->is_absolute() ? *stdin_path : project_root / *stdin_path;
    auto project_path = project_relative_path(path, project_root);
    if (!project_path) {
        return fail(configuration_error("invalid --stdin-path " + display_path(*stdin_path) + ": " +
                                        project_path.error().message()));
    }
    if (!is_python_file(path)) {
        return fail(configuration_error("--stdin-path must identify a .py or .pyi file"));
    }
    // Failing to evaluate the patterns is a Discovery error, apart from the path being excluded,
    // which is a configuration error.
    auto excluded = is_excluded_path(path, exclude, project_root);
    if (!excluded) {
        return fail(make_operational_error(
            OperationalErrorKind::Discovery,
            "failed to evaluate --stdin-path excludes: " + excluded.error().message()));
    }
    if (*excluded) {
        return fail(configuration_error("--stdin-path is excluded by Dovo configuration: " +
                                        *project_path));
    }
    // The text is copied from the caller's optional, while the project path is moved out of its
    // result.
    return std::optional<VirtualSource>(VirtualSource{path, std::move(*project_path), *stdin_text});
}

}  // namespace dovo
