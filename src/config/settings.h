#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace dovo {

// The analysis settings and the one table that lists them: the merge of the
// configuration layers, the [tool.dovo] reader, the command-line options and
// the configuration display all walk the table instead of naming each setting.

// The resolved analysis settings of one run.
struct Settings {
    uint32_t min_lines = 4;
    bool ignore_comments = true;
    bool ignore_docstrings = true;
    bool ignore_imports = true;
    bool ignore_signatures = true;
    bool same_file = true;
    bool hidden = false;
    std::vector<std::string> exclude{};               // patterns exactly as written
    std::optional<std::filesystem::path> baseline{};  // absolute after resolution

    bool operator==(const Settings&) const = default;
};

// One layer of settings over the defaults: the [tool.dovo] table or the
// command line. An absent member changes nothing; a present one replaces the
// setting whole (a list of patterns included).
struct SettingsLayer {
    std::optional<uint32_t> min_lines{};
    std::optional<bool> ignore_comments{};
    std::optional<bool> ignore_docstrings{};
    std::optional<bool> ignore_imports{};
    std::optional<bool> ignore_signatures{};
    std::optional<bool> same_file{};
    std::optional<bool> hidden{};
    std::optional<std::vector<std::string>> exclude{};
    std::optional<std::filesystem::path> baseline{};  // only the file sets it

    bool operator==(const SettingsLayer&) const = default;
};

// The [tool.dovo] table; every key is optional.
using DovoConfig = SettingsLayer;
// The command-line values that replace settings.
using SettingsOverrides = SettingsLayer;

// Where one setting lives: `Stored` in Settings, an optional `Value` in a layer.
template <typename Value, typename Stored = Value>
struct SettingMembers {
    Stored Settings::*value;
    std::optional<Value> SettingsLayer::*layer;
};

// A setting's type is its kind: a count, a flag, a list of patterns or a path.
using SettingMember =
    std::variant<SettingMembers<uint32_t>, SettingMembers<bool>,
                 SettingMembers<std::vector<std::string>>,
                 SettingMembers<std::filesystem::path, std::optional<std::filesystem::path>>>;

struct SettingField {
    std::string_view key;       // kebab-case: the [tool.dovo] key and the command-line option
    std::string_view json_key;  // snake_case: the key in JSON documents
    std::string_view label;     // the name in the text display of the configuration
    SettingMember member;
};

// Every setting, in the order in which documents list them.
inline constexpr SettingField setting_fields[] = {
    {"min-lines", "min_lines", "Min lines",
     SettingMembers{&Settings::min_lines, &SettingsLayer::min_lines}},
    {"ignore-comments", "ignore_comments", "Ignore comments",
     SettingMembers{&Settings::ignore_comments, &SettingsLayer::ignore_comments}},
    {"ignore-docstrings", "ignore_docstrings", "Ignore docstrings",
     SettingMembers{&Settings::ignore_docstrings, &SettingsLayer::ignore_docstrings}},
    {"ignore-imports", "ignore_imports", "Ignore imports",
     SettingMembers{&Settings::ignore_imports, &SettingsLayer::ignore_imports}},
    {"ignore-signatures", "ignore_signatures", "Ignore signatures",
     SettingMembers{&Settings::ignore_signatures, &SettingsLayer::ignore_signatures}},
    {"same-file", "same_file", "Same-file detection",
     SettingMembers{&Settings::same_file, &SettingsLayer::same_file}},
    {"hidden", "hidden", "Hidden files", SettingMembers{&Settings::hidden, &SettingsLayer::hidden}},
    {"exclude", "exclude", "Exclude", SettingMembers{&Settings::exclude, &SettingsLayer::exclude}},
    {"baseline", "baseline", "Baseline",
     SettingMembers{&Settings::baseline, &SettingsLayer::baseline}},
};

// The row of the setting named `key`; a key that names no setting does not compile.
consteval size_t setting_index(std::string_view key) {
    for (size_t i = 0; i < std::size(setting_fields); ++i) {
        if (setting_fields[i].key == key) return i;
    }
    throw "no setting has this key";
}

// Replaces every setting that the layer holds.
void apply_layer(Settings& settings, const SettingsLayer& layer);

}  // namespace dovo
