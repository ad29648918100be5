#include "selection/glob.h"

namespace dovo {

Result<std::optional<GlobPattern>, GlobError> compile_glob(std::string_view) {
    return std::optional<GlobPattern>{};
}

bool glob_matches(const GlobPattern&, std::string_view, IsDir) {
    return false;
}

GlobMatch match_globs(std::span<const GlobPattern>, std::string_view, IsDir) {
    return {};
}

}  // namespace dovo
