/*
 * Renders the resolved configuration and the list of discovered files, each as text or JSON. Both
 * configuration renderers walk setting_fields, whose entries carry a label, a JSON key and a
 * variant of pointers into Settings. std::visit picks the value_text or value_json overload for
 * each member's type. shown_settings swaps in the effective baseline first. File names are made
 * project-relative and sorted by discovered_file_names before either list renderer formats them.
 */
#include "run/introspection.h"

#include <algorithm>
#include <variant>

#include "common/path_text.h"
#include "run/capabilities.h"
#include "selection/project_path.h"

namespace dovo {

namespace {

// What follows a setting's label and colon in the text display.
std::string value_text(uint32_t count) {
    return " " + std::to_string(count);
}

std::string value_text(bool flag) {
    return flag ? " true" : " false";
}

std::string value_text(const std::vector<std::string>& patterns) {
    // A non-empty list puts each pattern on its own indented line, leaving only the colon on the
    // label's line, e.g. ["a", "b"] gives ":\n  a\n  b".
    if (patterns.empty()) return " none";
    std::string out;
    for (const auto& pattern : patterns)
        out += "\n  " + pattern;
    return out;
}

std::string value_text(const std::optional<std::filesystem::path>& path) {
    // An absent path shows as "disabled".
    return " " + (path ? display_path(*path) : std::string("disabled"));
}

JsonValue optional_path_json(const std::optional<std::filesystem::path>& path) {
    // An absent path becomes JSON null.
    if (!path) return JsonValue(nullptr);
    return JsonValue(display_path(*path));
}

JsonValue value_json(uint32_t count) {
    return JsonValue(count);
}

JsonValue value_json(bool flag) {
    return JsonValue(flag);
}

JsonValue value_json(const std::vector<std::string>& patterns) {
    return json_string_array(patterns);
}

JsonValue value_json(const std::optional<std::filesystem::path>& path) {
    return optional_path_json(path);
}

// The settings as displayed: the baseline is the effective one.
Settings shown_settings(const LoadedSettings& loaded,
                        const std::optional<std::filesystem::path>& baseline) {
    Settings settings = loaded.settings;
    // Overwritten unconditionally, so the caller must pass the already resolved baseline; nullopt
    // hides a configured one.
    settings.baseline = baseline;
    return settings;
}

std::string configuration_state(const LoadedSettings& loaded, ConfigDisabled no_config) {
    // --no-config reports "disabled" even when a config path is present.
    if (no_config == ConfigDisabled::Yes) return "disabled";
    return loaded.config_path ? "file" : "none";
}

}  // namespace

std::string render_config_text(const LoadedSettings& loaded, ConfigDisabled no_config,
                               const std::optional<std::filesystem::path>& baseline) {
    std::string out;
    out += "Project root: " + display_path(loaded.project_root) + "\n";
    if (no_config == ConfigDisabled::Yes) {
        out += "Configuration: disabled (--no-config)\n";
    } else if (!loaded.config_path) {
        out += "Configuration: none\n";
    } else {
        out += "Configuration: " + display_path(*loaded.config_path) + "\n";
    }
    const Settings shown = shown_settings(loaded, baseline);
    for (const SettingField& field : setting_fields) {
        out += field.label;
        out += ':';
        // members.value points to a Settings member, and its type selects the overload. A setting
        // of a new type needs both a value_text and a value_json overload.
        out += std::visit([&](const auto& members) { return value_text(shown.*members.value); },
                          field.member);
        out += '\n';
    }
    return out;
}

Result<std::string, JsonError> render_config_json(
    const LoadedSettings& loaded, ConfigDisabled no_config,
    const std::optional<std::filesystem::path>& baseline) {
    JsonValue configuration = JsonValue::object();
    configuration.set("path", optional_path_json(loaded.config_path))
        .set("state", configuration_state(loaded, no_config));
    const Settings shown = shown_settings(loaded, baseline);
    JsonValue values = JsonValue::object();
    for (const SettingField& field : setting_fields) {
        values.set(std::string(field.json_key),
                   std::visit([&](const auto& members) { return value_json(shown.*members.value); },
                              field.member));
    }
    JsonValue document = JsonValue::object();
    document.set("configuration", std::move(configuration))
        .set("project_root", display_path(loaded.project_root))
        .set("schema_version", configuration_schema_version)
        .set("settings", std::move(values));
    // The display is a sorted map; the settings table is in document order.
    return write_json(with_sorted_keys(std::move(document)));
}

std::vector<std::string> discovered_file_names(std::span<const std::filesystem::path> files,
                                               const std::filesystem::path& project_root) {
    std::vector<std::string> names;
    names.reserve(files.size());
    for (const auto& file : files) {
        // A file with no project-relative name falls back to its display path text. Sorting after
        // this mapping orders both kinds of name together.
        auto relative = project_relative_path(file, project_root);
        names.push_back(relative ? std::move(*relative) : display_path(file));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string render_file_list_text(std::span<const std::string> names) {
    std::string out;
    for (const auto& name : names) {
        // Only the text list passes names through terminal_text; the JSON array takes them as
        // given.
        out += terminal_text(name);
        out.push_back('\n');
    }
    return out;
}

Result<std::string, JsonError> render_file_list_json(std::span<const std::string> names) {
    JsonArray array(names.begin(), names.end());
    return write_json(JsonValue(std::move(array)));
}

}  // namespace dovo
