#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovo {

// Lexical path components: a leading "/" is a component of its own, names
// between separators are the others. Repeated and trailing separators and "."
// components other than a leading one are not components. Nothing is resolved.
std::vector<std::string_view> path_components(std::string_view path);

// The lexically clean text of an absolute path: "/" followed by its names
// joined by "/" (just "/" for the root); ".." stays as written.
std::string clean_path_text(std::string_view path);

// Order of paths component by component, each component by its bytes, so a
// directory's contents sort before a sibling whose name extends the
// directory's name ("pkg/x.py" before "pkg.py"). Returns <0, 0 or >0.
int compare_paths(std::string_view a, std::string_view b);

bool path_less(const std::filesystem::path& a, const std::filesystem::path& b);

// True when both paths have the same lexical components.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// The components of `path` after those of `root`, or nothing when the root's
// components are not a prefix of the path's. Views point into `path`.
std::optional<std::vector<std::string_view>> components_below(std::string_view path,
                                                              std::string_view root);

// The rest of `path` after the components of `root`, as one view into `path`
// with its separators as written (a leading separator removed), or nothing
// when the root is not a component-wise prefix. No allocation.
std::optional<std::string_view> text_below(std::string_view path, std::string_view root);

}  // namespace dovo
