/*
 * Limits reported duplicate groups to those touching a set of project-relative path selectors.
 * resolve_focus makes each selector relative to the project root, sorts them, removes duplicates,
 * and fails when a selector touches no input. FocusSet::filter_groups then keeps a group only when
 * at least one occurrence lies in a file under some selector. Matching works on whole path
 * components, not on raw string prefixes.
 */
#include "preparation/focus.h"

#include <algorithm>
#include <utility>

#include "common/path_text.h"
#include "selection/project_path.h"

namespace dovo {
namespace {

// With selector "src/a", both "src/a" and "src/a/b.py" match, but "src/ab.py" does not, because
// the next character must be '/'.
bool touched_by(std::string_view path, std::string_view selector) {
    return path.starts_with(selector) &&
           (path.size() == selector.size() || path[selector.size()] == '/');
}

}  // namespace

bool FocusSet::touches(std::string_view project_path) const {
    return std::any_of(selectors.begin(), selectors.end(), [&](const std::string& selector) {
        return touched_by(project_path, selector);
    });
}

std::vector<DuplicateGroup> FocusSet::filter_groups(
    std::span<const PreparedFile> files, std::vector<DuplicateGroup> groups,
    const std::filesystem::path& project_root) const {
    // An empty selector set keeps every group unchanged.
    if (selectors.empty()) return groups;
    std::vector<bool> focused(files.size(), false);
    for (size_t i = 0; i < files.size(); ++i) {
        auto path = project_relative_path(files[i].path, project_root);
        // A file whose path cannot be made project-relative counts as unfocused.
        focused[i] = path && touches(*path);
    }
    std::erase_if(groups, [&](const DuplicateGroup& group) {
        return std::none_of(group.occurrences.begin(), group.occurrences.end(),
                            [&](const Occurrence& occurrence) {
                                // An occurrence whose file index lies outside files counts as
                                // unfocused rather than being read.
                                return occurrence.file < focused.size() && focused[occurrence.file];
                            });
    });
    return groups;
}

// A relative selector is read against project_root. A failure from project_relative_path becomes a
// Configuration error that names the selector as it was given.
Result<std::string, OperationalError> normalize_selector(
    const std::filesystem::path& selector, const std::filesystem::path& project_root) {
    const std::filesystem::path path = selector.is_absolute() ? selector : project_root / selector;
    auto text = project_relative_path(path, project_root);
    if (!text) {
        return fail(make_operational_error(
            OperationalErrorKind::Configuration,
            "invalid --focus path " + display_path(selector) + ": " + text.error().message()));
    }
    return std::move(*text);
}

Result<FocusSet, OperationalError> resolve_focus(std::span<const std::filesystem::path> selectors,
                                                 std::span<const SourceInput> inputs,
                                                 const std::filesystem::path& project_root) {
    FocusSet focus;
    for (const std::filesystem::path& selector : selectors) {
        auto normalized = normalize_selector(selector, project_root);
        if (!normalized) return fail(std::move(normalized).error());
        focus.selectors.push_back(std::move(*normalized));
    }
    // Sorting makes equal selectors adjacent, so std::unique removes every duplicate. It also
    // fixes the order in which unmatched selectors are reported below.
    std::sort(focus.selectors.begin(), focus.selectors.end());
    focus.selectors.erase(std::unique(focus.selectors.begin(), focus.selectors.end()),
                          focus.selectors.end());

    std::vector<std::string> paths;
    for (const SourceInput& input : inputs) {
        // Inputs whose paths cannot be made project-relative are left out without an error.
        if (auto path = project_relative_path(input_path(input), project_root)) {
            paths.push_back(std::move(*path));
        }
    }
    // The first selector, in sorted order, that touches none of the input paths fails the whole
    // resolution.
    for (const std::string& selector : focus.selectors) {
        const bool matched = std::any_of(paths.begin(), paths.end(), [&](const std::string& path) {
            return touched_by(path, selector);
        });
        if (!matched) {
            return fail(
                make_operational_error(OperationalErrorKind::Configuration,
                                       "--focus does not match any Python source: " + selector));
        }
    }
    return focus;
}

}  // namespace dovo
