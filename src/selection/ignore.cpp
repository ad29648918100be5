/*
 * Reads ignore files and git's global excludes setting, and answers which ignore rule decides a
 * path. parse_ignore_rules turns file text into compiled globs rooted at a directory, and
 * load_ignore_file does the same for a file on disk. global_excludes_path reads git config texts
 * through git_config_excludes_file to name the global file. IgnoreStack keeps one IgnoreLevel per
 * directory of a walk, pushed on entry and popped on leaving in last-in-first-out order. Beside
 * the levels it keeps per-kind pointer lists into them, which match searches kind by kind, deepest
 * directory first.
 */
#include "selection/ignore.h"

#include <cstdlib>

#include "common/filesystem.h"

namespace dovo {

IgnoreRules parse_ignore_rules(std::string_view contents, IgnoreSource source, std::string file,
                               std::string directory) {
    // The patterns start empty, and kept patterns are appended in file order; dropped lines leave
    // no gap, so a pattern's position counts kept lines only.
    IgnoreRules rules{source, std::move(file), std::move(directory), {}};
    // Editors on some systems start text files with a byte order mark; it is
    // not part of the first pattern.
    if (contents.starts_with("\xEF\xBB\xBF")) contents.remove_prefix(3);
    size_t start = 0;
    // Lines are split on '\n' alone. A final line without a newline is still read, and a trailing
    // newline adds no empty last line because start then passes the end. Example: "a\r\nb" gives
    // "a" (its '\r' removed below) and "b".
    while (start < contents.size()) {
        size_t end = contents.find('\n', start);
        if (end == std::string_view::npos) end = contents.size();
        std::string_view line = contents.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        start = end + 1;
        // The result has two layers: the outer one fails on a malformed line, and the inner one
        // may hold no pattern. Only a present pattern is kept.
        auto compiled = compile_glob(line);
        // A malformed line costs only itself; the rest of the file still applies.
        if (compiled && compiled->has_value()) rules.patterns.push_back(std::move(**compiled));
    }
    return rules;
}

std::optional<IgnoreRules> load_ignore_file(const std::filesystem::path& file, IgnoreSource source,
                                            const std::filesystem::path& directory) {
    auto contents = read_file(file);
    if (!contents) return std::nullopt;
    IgnoreRules rules = parse_ignore_rules(*contents, source, file.native(), directory.native());
    // An empty rule set is returned as nothing, the same as a missing or unreadable file.
    if (rules.patterns.empty()) return std::nullopt;
    return rules;
}

namespace {

// An unset variable and one set to the empty string are both treated as absent, so an empty HOME
// behaves like no HOME.
std::optional<std::string> environment_value(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

// Strips spaces, tabs and carriage returns from both ends only, and returns a view into the same
// text.
std::string_view trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Compares ASCII letters without case and requires every other byte to be equal; this is how
// "[Core]" and "EXCLUDESFILE" match git's names.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// A git config value: quotes removed, "\"", "\\", "\t", "\n" unescaped, and an
// unquoted "#" or ";" starting a comment.
std::string config_value(std::string_view raw) {
    std::string value;
    bool quoted = false;
    // Walks the raw text once. A '"' toggles quoting and is dropped. A backslash takes the next
    // character, with t and n mapped to tab and newline and any other character kept as itself. A
    // '#' or ';' ends the value only outside quotes, and a backslash as the very last character is
    // kept literally. Example: ` "/a b/ignore" # x` gives `/a b/ignore`.
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '\\' && i + 1 < raw.size()) {
            const char next = raw[++i];
            value += next == 't' ? '\t' : next == 'n' ? '\n' : next;
        } else if ((c == '#' || c == ';') && !quoted) {
            break;
        } else {
            value += c;
        }
    }
    return std::string(trim(value));
}

std::optional<std::filesystem::path> expand_home(const std::string& value,
                                                 const GitEnvironment& environment) {
    // Only a leading "~/" is expanded; "~" alone or "~user/..." is returned unchanged as a path.
    // Without a home, a "~/" value names no file and gives nothing.
    if (value.starts_with("~/")) {
        if (!environment.home) return std::nullopt;
        return std::filesystem::path(*environment.home) / value.substr(2);
    }
    return std::filesystem::path(value);
}

}  // namespace

GitEnvironment git_environment_from_process() {
    return GitEnvironment{environment_value("HOME"), environment_value("XDG_CONFIG_HOME")};
}

std::optional<std::string> git_config_excludes_file(std::string_view config) {
    std::optional<std::string> found;
    bool in_core = false;
    size_t start = 0;
    // Scans line by line and tracks whether the last section header named core; keys are read only
    // inside it.
    while (start < config.size()) {
        size_t end = config.find('\n', start);
        if (end == std::string_view::npos) end = config.size();
        const std::string_view line = trim(config.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        // A header's name is the trimmed text between "[" and the first "]". So "[ Core ]" counts
        // as core, while "[core "sub"]" has the name `core "sub"` and does not. A header without
        // "]" gets an empty name and so leaves core.
        if (line.front() == '[') {
            const size_t close = line.find(']');
            const std::string_view section =
                trim(line.substr(1, close == std::string_view::npos ? 0 : close - 1));
            in_core = equals_ignoring_case(section, "core");
            continue;
        }
        if (!in_core) continue;
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        // The key is the trimmed text before the first '='; lines without '=' were skipped above.
        if (equals_ignoring_case(trim(line.substr(0, equals)), "excludesfile")) {
            found = config_value(line.substr(equals + 1));  // the last setting wins
        }
    }
    // The last setting decides even when it is empty, so an empty final value hides an earlier one
    // and yields nothing.
    if (found && found->empty()) return std::nullopt;
    return found;
}

std::optional<std::filesystem::path> global_excludes_path(const GitEnvironment& environment) {
    // Git reads the XDG file first and ~/.gitconfig after it, so the latter wins.
    std::vector<std::filesystem::path> configs;
    // Only one XDG-style config is read: the one under $XDG_CONFIG_HOME when set, else the one
    // under ~/.config.
    if (environment.xdg_config_home) {
        configs.push_back(std::filesystem::path(*environment.xdg_config_home) / "git/config");
    } else if (environment.home) {
        configs.push_back(std::filesystem::path(*environment.home) / ".config/git/config");
    }
    if (environment.home)
        configs.push_back(std::filesystem::path(*environment.home) / ".gitconfig");
    std::optional<std::string> configured;
    for (const auto& config : configs) {
        auto text = read_file(config);
        if (!text) continue;
        // A file without the setting keeps the value found so far; a file with it replaces that
        // value.
        if (auto value = git_config_excludes_file(*text)) configured = std::move(value);
    }
    // A configured value decides even when its "~/" cannot be expanded. The default files are then
    // not tried, and the result is nothing.
    if (configured) return expand_home(*configured, environment);
    if (environment.xdg_config_home) {
        return std::filesystem::path(*environment.xdg_config_home) / "git/ignore";
    }
    if (environment.home) return std::filesystem::path(*environment.home) / ".config/git/ignore";
    return std::nullopt;
}

std::optional<std::string_view> relative_below(std::string_view path, std::string_view directory) {
    // The root directory gets its own case because its text already ends in "/". So "/a" below "/"
    // is "a", while "/" itself is not below it.
    if (directory == "/") {
        if (path.size() < 2 || path.front() != '/') return std::nullopt;
        return path.substr(1);
    }
    // The separator check keeps "/rx/a" from counting as below "/r", and the size check rejects
    // "/r" and "/r/" themselves. The result views the characters of `path` and lives only as long
    // as they do.
    if (path.size() <= directory.size() + 1 || !path.starts_with(directory) ||
        path[directory.size()] != '/') {
        return std::nullopt;
    }
    return path.substr(directory.size() + 1);
}

namespace {

// The four kinds of a level in falling precedence.
constexpr std::array<std::optional<IgnoreRules> IgnoreLevel::*, 4> level_kinds{
    &IgnoreLevel::dot_ignore, &IgnoreLevel::gitignore, &IgnoreLevel::info_exclude,
    &IgnoreLevel::global_excludes};

}  // namespace

void IgnoreStack::push(IgnoreLevel level) {
    // Rules are moved into the deque first and pointed at there. Adding or removing at the back of
    // a deque leaves the other elements in place, so earlier pointers stay valid.
    levels_.push_back(std::move(level));
    for (size_t kind = 0; kind < level_kinds.size(); ++kind) {
        const std::optional<IgnoreRules>& rules = levels_.back().*level_kinds[kind];
        if (rules) by_kind_[kind].push_back(&*rules);
    }
}

void IgnoreStack::pop() {
    for (size_t kind = 0; kind < level_kinds.size(); ++kind) {
        // Each kind list's last pointer belongs to the back level, because levels are pushed and
        // popped in the same last-in-first-out order. The stack must not be empty here.
        if (levels_.back().*level_kinds[kind]) by_kind_[kind].pop_back();
    }
    levels_.pop_back();
}

IgnoreStack::Match IgnoreStack::match(std::string_view path, IsDir is_dir) const {
    // Kinds are tried in precedence order, and within one kind from the deepest level back. A rule
    // set whose directory does not hold the path is passed over. The first set giving any verdict,
    // include or ignore, ends the search. If nothing matches, the default Match is returned, with
    // no verdict and a null rules pointer.
    for (const std::vector<const IgnoreRules*>& rules_of_kind : by_kind_) {
        for (auto rules = rules_of_kind.rbegin(); rules != rules_of_kind.rend(); ++rules) {
            const auto relative = relative_below(path, (*rules)->directory);
            if (!relative) continue;
            const GlobMatch found = match_globs((*rules)->patterns, *relative, is_dir);
            if (found.verdict != GlobVerdict::None)
                return Match{found.verdict, *rules, found.index};
        }
    }
    return {};
}

}  // namespace dovo
