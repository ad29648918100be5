#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/result.h"

namespace dovo {

enum class ProjectPathErrorKind : uint8_t {
    OutsideRoot,       // the path does not lie under the project root
    NotCanonical,      // a ".." component after the root
    NotUtf8,           // a component after the root is not valid UTF-8
    InvalidSerialized  // the joined text is not a canonical project-relative path
};

struct ProjectPathError {
    ProjectPathErrorKind kind = ProjectPathErrorKind::OutsideRoot;
    std::string path;  // the path's bytes, or the joined text for InvalidSerialized
    std::string root;  // the root's bytes, for OutsideRoot only

    std::string message() const;
    bool operator==(const ProjectPathError&) const = default;
};

// The project-relative text of an absolute path: the components after the
// root's, joined by "/". Purely lexical: never touches the file system.
Result<std::string, ProjectPathError> project_relative_path(const std::filesystem::path& path,
                                                            const std::filesystem::path& root);

// True when `text` is valid UTF-8 and a canonical project-relative path:
// non-empty "/"-separated names, none empty, "." or "..", no backslash, no NUL,
// no leading or trailing "/", no drive prefix such as "c:".
bool is_canonical_project_path(std::string_view text);

// The error with its path replaced by `path`'s project-relative text; when the
// conversion fails the error comes back unchanged.
OperationalError with_project_path(OperationalError error, const std::filesystem::path& path,
                                   const std::filesystem::path& root);

}  // namespace dovo
