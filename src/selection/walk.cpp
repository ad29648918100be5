#include "selection/walk.h"

namespace dovo {

WalkConfig configured_walk_builder(const std::filesystem::path& directory, HiddenEntries hidden,
                                   IgnoreFiles) {
    WalkConfig config;
    config.root = directory;
    config.hidden = hidden;
    return config;
}

Result<Ok, WalkError> walk(const WalkConfig&, const EntryVisitor&) {
    return Ok{};
}

Result<SkipVerdict, WalkError> would_skip(const WalkConfig&, const std::filesystem::path&, IsDir) {
    return SkipVerdict{};
}

}  // namespace dovo
