#include "selection/files.h"

namespace dovo {

std::string DiscoveryError::message() const {
    return detail;
}

bool is_python_file_text(std::string_view) {
    return false;
}
bool is_python_file(const std::filesystem::path& path) {
    return is_python_file_text(path.native());
}

Result<ExcludeMatcher, DiscoveryError> build_exclude_matcher(const std::filesystem::path& root,
                                                             std::span<const std::string>) {
    return ExcludeMatcher{root, {}};
}

bool is_excluded_text(const ExcludeMatcher&, std::string_view, std::string_view, IsDir) {
    return false;
}

bool is_excluded(const ExcludeMatcher& matcher, const std::filesystem::path& root,
                 const std::filesystem::path& path, IsDir is_dir) {
    return is_excluded_text(matcher, root.native(), path.native(), is_dir);
}

Result<bool, DiscoveryError> is_excluded_path(const std::filesystem::path&,
                                              std::span<const std::string>,
                                              const std::filesystem::path&) {
    return false;
}

Result<Ok, DiscoveryError> discover_directory(const std::filesystem::path&, const Settings&,
                                              const ExcludeMatcher&, const std::filesystem::path&,
                                              IgnoreFiles, std::vector<std::filesystem::path>&) {
    return Ok{};
}

Result<std::vector<std::filesystem::path>, DiscoveryError> discover_python_files(
    std::span<const std::filesystem::path>, const Settings&, const std::filesystem::path&,
    IgnoreFiles) {
    return std::vector<std::filesystem::path>{};
}

}  // namespace dovo
