#include "config/config.h"

namespace dovo {

std::string ConfigError::message() const {
    return {};
}

Result<LoadedSettings, ConfigError> load_settings_with_options(const std::filesystem::path&,
                                                               SettingsOverrides, ProjectOptions) {
    return fail(ConfigError{});
}

}  // namespace dovo
