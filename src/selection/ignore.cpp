#include "selection/ignore.h"

namespace dovo {

IgnoreRules parse_ignore_rules(std::string_view, IgnoreSource source, std::string file,
                               std::string directory) {
    return IgnoreRules{source, std::move(file), std::move(directory), {}};
}

std::optional<IgnoreRules> load_ignore_file(const std::filesystem::path&, IgnoreSource,
                                            const std::filesystem::path&) {
    return std::nullopt;
}

GitEnvironment git_environment_from_process() {
    return {};
}

std::optional<std::filesystem::path> global_excludes_path(const GitEnvironment&) {
    return std::nullopt;
}

std::optional<std::string> git_config_excludes_file(std::string_view) {
    return std::nullopt;
}

void IgnoreStack::push(std::string directory, std::optional<IgnoreRules> dot_ignore,
                       std::optional<IgnoreRules> gitignore) {
    levels_.push_back(Level{std::move(directory), std::move(dot_ignore), std::move(gitignore)});
}

void IgnoreStack::pop() {
    levels_.pop_back();
}

void IgnoreStack::add_repository_rules(IgnoreRules rules) {
    repository_rules_.push_back(std::move(rules));
}

IgnoreStack::Match IgnoreStack::match(std::string_view, IsDir) const {
    return {};
}

}  // namespace dovo
