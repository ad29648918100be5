#include "config/settings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace dovo {
namespace {

// A layer that sets everything reaches every setting, each in its own member.
TEST(SettingsTable, FullLayerReplacesEverySetting) {
    SettingsLayer layer;
    layer.min_lines = 9;
    layer.ignore_comments = false;
    layer.ignore_docstrings = false;
    layer.ignore_imports = false;
    layer.ignore_signatures = false;
    layer.same_file = false;
    layer.hidden = true;
    layer.exclude = std::vector<std::string>{"b/", ""};
    layer.baseline = "debt.json";
    Settings settings;
    apply_layer(settings, layer);
    EXPECT_EQ(settings, (Settings{9,
                                  false,
                                  false,
                                  false,
                                  false,
                                  false,
                                  true,
                                  {"b/", ""},
                                  std::filesystem::path("debt.json")}));
}

TEST(SettingsTable, EmptyLayerChangesNothing) {
    Settings settings{7, false, true, false, true, false, true, {"x"}, std::nullopt};
    const Settings before = settings;
    apply_layer(settings, SettingsLayer{});
    EXPECT_EQ(settings, before);
    // An empty list is a value: it replaces the patterns.
    SettingsLayer layer;
    layer.exclude = std::vector<std::string>{};
    apply_layer(settings, layer);
    EXPECT_TRUE(settings.exclude.empty());
}

// The JSON key is the kebab-case key in snake_case; keys and labels are unique.
TEST(SettingsTable, KeysAgree) {
    std::set<std::string_view> keys;
    std::set<std::string_view> labels;
    for (const SettingField& field : setting_fields) {
        std::string snake(field.key);
        for (char& c : snake)
            if (c == '-') c = '_';
        EXPECT_EQ(field.json_key, snake);
        EXPECT_TRUE(keys.insert(field.key).second) << field.key;
        EXPECT_TRUE(labels.insert(field.label).second) << field.label;
    }
    static_assert(setting_index("min-lines") == 0);
    static_assert(setting_index("baseline") == std::size(setting_fields) - 1);
}

}  // namespace
}  // namespace dovo
