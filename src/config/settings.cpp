/*
 * Applies a layer by walking setting_fields, copying each present value over its setting and
 * leaving absent ones alone.
 */
#include "config/settings.h"

namespace dovo {

void apply_layer(Settings& settings, const SettingsLayer& layer) {
    for (const SettingField& field : setting_fields) {
        std::visit(
            [&](const auto& members) {
                if (const auto& value = layer.*members.layer) settings.*members.value = *value;
            },
            field.member);
    }
}

}  // namespace dovo
