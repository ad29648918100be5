#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/result.h"
#include "preparation/source.h"

namespace dovo {

// The source given on standard input, standing for the file `stdin_path` of
// the project. A relative stdin path is relative to the project root, not to
// the working directory, so an editor can pass the path it shows. Only the
// exclude patterns apply to it: hidden-entry rules and ignore files do not.
// No path and no text: no virtual source. The path need not exist.
Result<std::optional<VirtualSource>, OperationalError> resolve_virtual_source(
    const std::optional<std::filesystem::path>& stdin_path,
    const std::optional<std::string>& stdin_text, std::span<const std::string> exclude,
    const std::filesystem::path& project_root);

}  // namespace dovo
