#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/result.h"
#include "preparation/model.h"
#include "preparation/source.h"

namespace dovo {

// The files and directories a review asks about, as project-relative
// selectors sorted by bytes, each once. A selector touches a path equal to
// it or under it on a segment boundary ("src" touches "src/a.py", not
// "src2/a.py"). Empty: no focus, every group is kept.
struct FocusSet {
    std::vector<std::string> selectors;

    bool touches(std::string_view project_path) const;

    // The groups with at least one occurrence in a focused file, whole and in
    // their order. Detection ran over every file, so a focused file's copies
    // in other files are still found.
    std::vector<DuplicateGroup> filter_groups(std::span<const PreparedFile> files,
                                              std::vector<DuplicateGroup> groups,
                                              const std::filesystem::path& project_root) const;
};

// One --focus path as a project-relative selector; a relative selector is
// relative to the project root. The root itself is no selector.
Result<std::string, OperationalError> normalize_selector(const std::filesystem::path& selector,
                                                         const std::filesystem::path& project_root);

// All --focus paths, each of which must touch at least one source input, so a
// misspelt selector is an error rather than an empty report.
Result<FocusSet, OperationalError> resolve_focus(std::span<const std::filesystem::path> selectors,
                                                 std::span<const SourceInput> inputs,
                                                 const std::filesystem::path& project_root);

}  // namespace dovo
