// Reading pyproject.toml text into the configuration documents. toml++ does
// the TOML parsing; the [tool.dovo] table is walked here so that unknown keys
// and wrong types are reported with their position in the file.
#include <toml++/toml.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/path_text.h"
#include "config/config.h"

namespace dovo {
namespace {

// Indexed by the reader's node types, which run from none to date-time.
std::string_view type_noun(toml::node_type type) {
    static constexpr std::string_view kNouns[] = {
        "nothing", "a table",   "an array", "a string", "an integer",
        "a float", "a boolean", "a date",   "a time",   "a date-time",
    };
    static_assert(std::size(kNouns) == static_cast<size_t>(toml::node_type::date_time) + 1);
    const auto index = static_cast<size_t>(type);
    return index < std::size(kNouns) ? kNouns[index] : kNouns[0];
}

std::string position_text(const toml::source_position& position) {
    // Implicitly created tables have no position of their own.
    if (position.line == 0) return {};
    return " at line " + std::to_string(position.line) + ", column " +
           std::to_string(position.column);
}

// One fault in the [tool.dovo] table; the first one in file order is reported.
struct Fault {
    toml::source_position position;
    std::string text;
};

Fault type_fault(std::string_view key, const toml::node& value, std::string_view expected) {
    const toml::source_position position = value.source().begin;
    return Fault{position, "invalid type for " + quote_text(key) + " in [tool.dovo]" +
                               position_text(position) + ": expected " + std::string(expected) +
                               ", found " + std::string(type_noun(value.type()))};
}

Fault value_fault(std::string_view key, const toml::node& value, std::string_view reason) {
    const toml::source_position position = value.source().begin;
    return Fault{position, "invalid value for " + quote_text(key) + " in [tool.dovo]" +
                               position_text(position) + ": " + std::string(reason)};
}

// One reader per kind of setting, chosen by the type of the layer member.
std::optional<Fault> read_value(std::string_view key, const toml::node& value,
                                std::optional<bool>& out) {
    const auto* flag = value.as_boolean();
    if (!flag) return type_fault(key, value, "a boolean");
    out = flag->get();
    return std::nullopt;
}

std::optional<Fault> read_value(std::string_view key, const toml::node& value,
                                std::optional<uint32_t>& out) {
    const auto* number = value.as_integer();
    if (!number) return type_fault(key, value, "an integer");
    const int64_t n = number->get();
    if (n < 0 || n > int64_t{std::numeric_limits<uint32_t>::max()}) {
        return value_fault(key, value, std::to_string(n) + " is outside the range 0 to 4294967295");
    }
    out = static_cast<uint32_t>(n);
    return std::nullopt;
}

std::optional<Fault> read_value(std::string_view key, const toml::node& value,
                                std::optional<std::vector<std::string>>& out) {
    const auto* array = value.as_array();
    if (!array) return type_fault(key, value, "an array of strings");
    std::vector<std::string> patterns;
    for (const toml::node& element : *array) {
        const auto* pattern = element.as_string();
        if (!pattern) return type_fault(key, element, "a string in the array");
        patterns.push_back(pattern->get());
    }
    out = std::move(patterns);
    return std::nullopt;
}

std::optional<Fault> read_value(std::string_view key, const toml::node& value,
                                std::optional<std::filesystem::path>& out) {
    const auto* text = value.as_string();
    if (!text) return type_fault(key, value, "a string");
    const std::string& path = text->get();
    // An empty path would name the project root itself, and a NUL cannot be
    // passed to the file system: neither can name a baseline file.
    if (path.empty()) return value_fault(key, value, "the path is empty");
    if (path.find('\0') != std::string::npos) {
        return value_fault(key, value, "the path contains a NUL character");
    }
    out = std::filesystem::path(path);
    return std::nullopt;
}

// The settings' keys as the unknown-key message lists them.
std::string accepted_keys() {
    std::string keys;
    for (const SettingField& field : setting_fields) {
        if (!keys.empty()) keys += ", ";
        keys += field.key;
    }
    return keys;
}

std::optional<Fault> read_entry(std::string_view key, const toml::node& value, DovoConfig& config,
                                const toml::source_position& key_position) {
    for (const SettingField& field : setting_fields) {
        if (field.key != key) continue;
        return std::visit(
            [&](const auto& members) { return read_value(key, value, config.*members.layer); },
            field.member);
    }
    return Fault{key_position, "unknown key " + quote_text(key) + " in [tool.dovo]" +
                                   position_text(key_position) + "; expected one of " +
                                   accepted_keys()};
}

bool earlier(const Fault& a, const Fault& b) {
    if (a.position.line != b.position.line) return a.position.line < b.position.line;
    return a.position.column < b.position.column;
}

// The table iterates its keys in sorted order, not file order: collect every
// fault and report the one that comes first in the file.
Result<DovoConfig, std::string> read_dovo_table(const toml::table& table) {
    DovoConfig config;
    std::vector<Fault> faults;
    for (const auto& [key, value] : table) {
        if (auto fault = read_entry(key.str(), value, config, key.source().begin)) {
            faults.push_back(std::move(*fault));
        }
    }
    if (faults.empty()) return config;
    return fail(std::min_element(faults.begin(), faults.end(), earlier)->text);
}

std::string not_a_table(std::string_view name, const toml::node& value) {
    return "invalid type for " + std::string(name) + position_text(value.source().begin) +
           ": expected a table, found " + std::string(type_noun(value.type()));
}

Result<PyProject, std::string> read_document(const toml::table& document) {
    PyProject project;
    const toml::node* tool = document.get("tool");
    if (!tool) return project;
    const toml::table* tool_table = tool->as_table();
    if (!tool_table) return fail(not_a_table("\"tool\"", *tool));
    project.tool = ToolTable{};
    const toml::node* dovo = tool_table->get("dovo");
    if (!dovo) return project;
    const toml::table* dovo_table = dovo->as_table();
    if (!dovo_table) return fail(not_a_table("\"tool.dovo\"", *dovo));
    auto config = read_dovo_table(*dovo_table);
    if (!config) return fail(std::move(config.error()));
    project.tool->dovo = std::move(*config);
    return project;
}

// Each part of a dotted key or table header is one more level of nested
// tables, which the TOML library builds and frees recursively: a header of
// tens of thousands of parts overflows the stack. No real file comes near
// this bound, so such a file is refused before it is parsed.
constexpr size_t kMaxKeyParts = 128;

// The line of the first dotted key or header with more than kMaxKeyParts
// parts, found in one pass that skips strings and comments. A dot in a value
// (a float) counts too; values have at most a couple.
std::optional<size_t> overlong_key_line(std::string_view text) {
    size_t line = 1;
    size_t parts = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            parts = 1;
        } else if (c == '#') {
            while (i + 1 < text.size() && text[i + 1] != '\n')
                ++i;
        } else if (c == '"' || c == '\'') {
            const bool multi = text.substr(i, 3) == std::string(3, c);
            const std::string_view close = multi ? text.substr(i, 3) : text.substr(i, 1);
            size_t j = i + close.size();
            while (j < text.size() && text.substr(j, close.size()) != close) {
                if (text[j] == '\\' && c == '"') ++j;
                if (j < text.size() && text[j] == '\n') ++line;
                ++j;
            }
            i = std::min(text.size(), j + close.size()) - 1;
        } else if (c == '.') {
            if (++parts > kMaxKeyParts) return line;
        } else if (c == '=' || c == ',' || c == '[' || c == ']' || c == '{' || c == '}') {
            parts = 1;
        }
    }
    return std::nullopt;
}

}  // namespace

Result<PyProject, std::string> parse_pyproject(std::string_view text) {
    if (const auto line = overlong_key_line(text)) {
        return fail("a dotted key or table header has more than " + std::to_string(kMaxKeyParts) +
                    " parts at line " + std::to_string(*line));
    }
    toml::table document;
    try {
        document = toml::parse(text);
    } catch (const toml::parse_error& error) {
        return fail(std::string(error.description()) + position_text(error.source().begin));
    } catch (const std::exception& error) {
        return fail(std::string(error.what()));
    }
    return read_document(document);
}

}  // namespace dovo
