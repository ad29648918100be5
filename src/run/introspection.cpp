#include "run/introspection.h"

#include <algorithm>

#include "common/path_text.h"
#include "run/capabilities.h"
#include "selection/project_path.h"

namespace dovo {

namespace {

std::string_view bool_text(bool value) {
    return value ? "true" : "false";
}

std::string configuration_state(const LoadedSettings& loaded, ConfigDisabled no_config) {
    if (no_config == ConfigDisabled::Yes) return "disabled";
    return loaded.config_path ? "file" : "none";
}

JsonValue optional_path_json(const std::optional<std::filesystem::path>& path) {
    if (!path) return JsonValue(nullptr);
    return JsonValue(display_path(*path));
}

}  // namespace

std::string render_config_text(const LoadedSettings& loaded, ConfigDisabled no_config,
                               const std::optional<std::filesystem::path>& baseline) {
    const Settings& settings = loaded.settings;
    std::string out;
    out += "Project root: " + display_path(loaded.project_root) + "\n";
    if (no_config == ConfigDisabled::Yes) {
        out += "Configuration: disabled (--no-config)\n";
    } else if (!loaded.config_path) {
        out += "Configuration: none\n";
    } else {
        out += "Configuration: " + display_path(*loaded.config_path) + "\n";
    }
    out += "Min lines: " + std::to_string(settings.min_lines) + "\n";
    out += "Ignore comments: " + std::string(bool_text(settings.ignore_comments)) + "\n";
    out += "Ignore docstrings: " + std::string(bool_text(settings.ignore_docstrings)) + "\n";
    out += "Ignore imports: " + std::string(bool_text(settings.ignore_imports)) + "\n";
    out += "Ignore signatures: " + std::string(bool_text(settings.ignore_signatures)) + "\n";
    out += "Same-file detection: " + std::string(bool_text(settings.same_file)) + "\n";
    out += "Hidden files: " + std::string(bool_text(settings.hidden)) + "\n";
    if (settings.exclude.empty()) {
        out += "Exclude: none\n";
    } else {
        out += "Exclude:\n";
        for (const auto& pattern : settings.exclude)
            out += "  " + pattern + "\n";
    }
    out += "Baseline: " + (baseline ? display_path(*baseline) : std::string("disabled")) + "\n";
    return out;
}

Result<std::string, JsonError> render_config_json(
    const LoadedSettings& loaded, ConfigDisabled no_config,
    const std::optional<std::filesystem::path>& baseline) {
    const Settings& settings = loaded.settings;
    JsonValue configuration = JsonValue::object();
    configuration.set("path", optional_path_json(loaded.config_path))
        .set("state", configuration_state(loaded, no_config));
    JsonValue values = JsonValue::object();
    values.set("baseline", optional_path_json(baseline))
        .set("exclude", json_string_array(settings.exclude))
        .set("hidden", settings.hidden)
        .set("ignore_comments", settings.ignore_comments)
        .set("ignore_docstrings", settings.ignore_docstrings)
        .set("ignore_imports", settings.ignore_imports)
        .set("ignore_signatures", settings.ignore_signatures)
        .set("min_lines", settings.min_lines)
        .set("same_file", settings.same_file);
    JsonValue document = JsonValue::object();
    document.set("configuration", std::move(configuration))
        .set("project_root", display_path(loaded.project_root))
        .set("schema_version", configuration_schema_version)
        .set("settings", std::move(values));
    // The display is a sorted map: sorting here keeps that true if a key is
    // ever added out of order above.
    return write_json(with_sorted_keys(std::move(document)));
}

std::vector<std::string> discovered_file_names(std::span<const std::filesystem::path> files,
                                               const std::filesystem::path& project_root) {
    std::vector<std::string> names;
    names.reserve(files.size());
    for (const auto& file : files) {
        auto relative = project_relative_path(file, project_root);
        names.push_back(relative ? std::move(*relative) : display_path(file));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string render_file_list_text(std::span<const std::string> names) {
    std::string out;
    for (const auto& name : names) {
        out += name;
        out.push_back('\n');
    }
    return out;
}

Result<std::string, JsonError> render_file_list_json(std::span<const std::string> names) {
    JsonArray array(names.begin(), names.end());
    return write_json(JsonValue(std::move(array)));
}

}  // namespace dovo
