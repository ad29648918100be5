/*
 * Table-driven checks of load_settings_with_options, plus a few direct checks of absolute_path,
 * read_project and read_optional_dovo_config. Each LoadCase gets a fresh temporary tree built by
 * ConfigTree from its file table. The loader then runs from the case's start path with the case's
 * options and overrides. All paths in a case are relative to that tree, with the empty string
 * naming the tree root. Expected error messages use "{T}", which expand() replaces with the
 * absolute root before comparing. A case expects failure exactly when its error text is non-empty;
 * otherwise the project root, the configuration path and the settings are compared.
 */
#include "config/config.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "support/temp_tree.h"

namespace dovo {
namespace {
namespace fs = std::filesystem;

// A temporary tree whose file table may also hold symbolic links: contents
// starting with "->" name the link's target.
class ConfigTree {
  public:
    // The tag keeps trees apart; the load test passes the case index so no two cases share a
    // directory.
    explicit ConfigTree(const std::string& tag) : tree_("config-" + tag) {}

    const fs::path& root() const { return tree_.root(); }
    // The empty name is the root itself, without a trailing separator.
    fs::path at(const std::string& relative) const {
        // fs::path equality compares element by element, and a trailing separator adds an empty
        // final element, so a root spelled with one would not equal the loader's project root.
        return relative.empty() ? tree_.root() : tree_.path(relative);
    }

    // Names ending in '/' are directories and never become links. For a file name, content such as
    // "->../real/settings.toml" makes a link whose target is the text after the two-character
    // prefix, kept relative as written.
    void add(const std::string& relative, const std::string& content) const {
        if (!relative.ends_with('/') && content.starts_with("->")) {
            tree_.link(relative, content.substr(2));
        } else {
            tree_.add(relative, content);
        }
    }

    // Replaces every "{T}" with the tree's root.
    std::string expand(std::string text) const {
        const std::string root = tree_.root().string();
        // The search resumes just past the inserted root, so a root that itself contains "{T}" is
        // not expanded again. For example, with text "x{T}y" and root "/tmp/r", the match is at 1,
        // the next search starts at 7 and finds nothing.
        for (size_t at = text.find("{T}"); at != std::string::npos; at = text.find("{T}", at)) {
            text.replace(at, 3, root);
            at += root.size();
        }
        return text;
    }

  private:
    TempTree tree_;
};

// A minimal [tool.dovo] table; a result with min_lines 6 shows that this particular file was the
// one applied.
const char* const kTable6 = "[tool.dovo]\nmin-lines = 6\n";

// Default settings except for min_lines, used as the expected value for cases whose file or
// command line sets only that key.
Settings with_min_lines(uint32_t n) {
    Settings settings;
    settings.min_lines = n;
    return settings;
}

// Built by assignment: nested designated initializers of optional members
// trip a false maybe-uninitialized warning in GCC 12.
template <typename Set>
SettingsOverrides overriding(Set set) {
    // Starts from default overrides, so only the members the callable assigns are set and every
    // other layer member stays empty.
    SettingsOverrides overrides;
    set(overrides);
    return overrides;
}

// Inputs come first: the file table, the start path, optional --config and --project-root paths,
// no-config mode and the overrides. An absent config or project_root means the option is not given
// at all, which differs from "" (the tree root).
struct LoadCase {
    const char* name = "";
    std::vector<std::pair<std::string, std::string>> files{};
    std::string start{};
    std::optional<std::string> config{};
    std::optional<std::string> project_root{};
    bool no_config = false;
    SettingsOverrides overrides{};
    // Expected: an error message, or else the loaded settings ({T} is the tree).
    std::string error{};
    // Checked only when error is empty. root is the expected project root; config_path is absent
    // when no file should be in use. baseline is expanded and written into settings before
    // comparing, because its absolute form depends on the tree's location.
    std::string root{};
    std::optional<std::string> config_path{};
    Settings settings{};
    std::optional<std::string> baseline{};
};

// The search walks up past the fixture; a stray pyproject.toml above the
// temporary directory would change every result.
bool stray_configuration_above(const fs::path& directory) {
    // The error_code overload of exists reports failure instead of throwing, so an unreadable
    // ancestor counts as holding no file. The loop ends at the file system root, whose parent_path
    // is itself.
    std::error_code error;
    for (fs::path current = directory;; current = current.parent_path()) {
        if (fs::exists(current / "pyproject.toml", error)) return true;
        if (current == current.parent_path()) return false;
    }
}

TEST(ConfigLoad, Cases) {
    // The expected result of "file flags with one flag overridden". The file sets ignore-comments
    // to false and every other flag as listed here; only the command line's true for
    // ignore_comments wins over the file.
    Settings file_flags;
    file_flags.ignore_comments = true;  // the command line turned it back on
    file_flags.ignore_docstrings = false;
    file_flags.ignore_imports = false;
    file_flags.ignore_signatures = false;
    file_flags.same_file = false;
    file_flags.hidden = true;
    file_flags.exclude = {"x/**", "y"};

    Settings replaced_exclude;
    replaced_exclude.exclude = {"b/*"};

    // Groups: upward search, layering of file and command line, explicit configuration, explicit
    // project root, no-config mode, and start-path checks. Within groups, pairs such as "root
    // checked before config" pin down the order of validation by giving two faults and expecting
    // only the first.
    const LoadCase cases[] = {
        // Upward search.
        {.name = "no configuration anywhere", .files = {{"a/", ""}}, .start = "a", .root = "a"},
        {.name = "start path is a file", .files = {{"a/m.py", ""}}, .start = "a/m.py", .root = "a"},
        {.name = "table in an ancestor",
         .files = {{"pyproject.toml", kTable6}, {"a/b/", ""}},
         .start = "a/b",
         .root = "",
         .config_path = "pyproject.toml",
         .settings = with_min_lines(6)},
        {.name = "nearer file without the table is passed over",
         .files = {{"pyproject.toml", kTable6}, {"a/pyproject.toml", "[tool.black]\nx = 1\n"}},
         .start = "a",
         .root = "",
         .config_path = "pyproject.toml",
         .settings = with_min_lines(6)},
        {.name = "malformed nearer file stops the search",
         .files = {{"pyproject.toml", kTable6}, {"a/pyproject.toml", "[tool.dovo\n"}},
         .start = "a",
         .error = "failed to parse configuration \"{T}/a/pyproject.toml\": Error while parsing "
                  "table header: expected ']', saw '\\n' at line 1, column 11"},
        {.name = "directory named pyproject.toml",
         .files = {{"pyproject.toml", kTable6}, {"a/pyproject.toml/", ""}},
         .start = "a",
         .error = "failed to read configuration \"{T}/a/pyproject.toml\": Is a directory"},
        {.name = "invalid UTF-8",
         .files = {{"pyproject.toml", "[tool.dovo]\n# \xff\n"}},
         .start = "",
         .error = "failed to read configuration \"{T}/pyproject.toml\": stream did not contain "
                  "valid UTF-8"},
        {.name = "dangling link named pyproject.toml is no file",
         .files = {{"pyproject.toml", kTable6}, {"a/pyproject.toml", "->gone"}},
         .start = "a",
         .root = "",
         .config_path = "pyproject.toml",
         .settings = with_min_lines(6)},
        {.name = "ancestors are lexical and keep their spelling",
         .files = {{"a/pyproject.toml", kTable6}, {"a/b/", ""}},
         .start = "a/./b",
         .root = "a/.",
         .config_path = "a/./pyproject.toml",
         .settings = with_min_lines(6)},
        {.name = "misspelled key",
         .files = {{"pyproject.toml", "[tool.dovo]\nmin_lines = 5\n"}},
         .start = "",
         .error = "failed to parse configuration \"{T}/pyproject.toml\": unknown key "
                  "\"min_lines\" in [tool.dovo] at line 2, column 1; expected one of min-lines, "
                  "ignore-comments, ignore-docstrings, ignore-imports, ignore-signatures, "
                  "same-file, hidden, exclude, baseline"},
        {.name = "misspelled key outside the table is ignored",
         .files = {{"pyproject.toml",
                    "min_lines = 1\n[tool.black]\nmin_lines = 2\n[tool.dovo]\nmin-lines = 6\n"}},
         .start = "",
         .root = "",
         .config_path = "pyproject.toml",
         .settings = with_min_lines(6)},

        // Layering.
        {.name = "min-lines 0 in the file",
         .files = {{"pyproject.toml", "[tool.dovo]\nmin-lines = 0\n"}},
         .start = "",
         .error = "min-lines must be at least 1"},
        {.name = "min-lines 0 in the file overridden",
         .files = {{"pyproject.toml", "[tool.dovo]\nmin-lines = 0\n"}},
         .start = "",
         .overrides = overriding([](SettingsOverrides& o) { o.min_lines = 5; }),
         .root = "",
         .config_path = "pyproject.toml",
         .settings = with_min_lines(5)},
        {.name = "min-lines 0 on the command line",
         .files = {{"pyproject.toml", kTable6}},
         .start = "",
         .overrides = overriding([](SettingsOverrides& o) { o.min_lines = 0; }),
         .error = "min-lines must be at least 1"},
        {.name = "command-line exclude replaces the file's list",
         .files = {{"pyproject.toml", "[tool.dovo]\nexclude = [\"a/*\", \"c/*\"]\n"}},
         .start = "",
         .overrides =
             overriding([](SettingsOverrides& o) { o.exclude = std::vector<std::string>{"b/*"}; }),
         .root = "",
         .config_path = "pyproject.toml",
         .settings = replaced_exclude},
        {.name = "file flags with one flag overridden",
         .files = {{"pyproject.toml",
                    "[tool.dovo]\nignore-comments = false\nignore-docstrings = false\n"
                    "ignore-imports = false\nignore-signatures = false\nsame-file = false\n"
                    "hidden = true\nexclude = [\"x/**\", \"y\"]\n"}},
         .start = "",
         .overrides = overriding([](SettingsOverrides& o) { o.ignore_comments = true; }),
         .root = "",
         .config_path = "pyproject.toml",
         .settings = file_flags},
        {.name = "relative baseline joins the file's directory",
         .files = {{"p/pyproject.toml", "[tool.dovo]\nbaseline = \"base/b.json\"\n"},
                   {"p/src/", ""}},
         .start = "p/src",
         .root = "p",
         .config_path = "p/pyproject.toml",
         .baseline = "{T}/p/base/b.json"},
        {.name = "absolute baseline stays",
         .files = {{"pyproject.toml", "[tool.dovo]\nbaseline = \"/abs/b.json\"\n"}},
         .start = "",
         .root = "",
         .config_path = "pyproject.toml",
         .baseline = "/abs/b.json"},

        // Explicit configuration.
        {.name = "config with another name",
         .files = {{"other.toml", kTable6}},
         .start = "",
         .config = "other.toml",
         .error = "configuration file must be named pyproject.toml: \"{T}/other.toml\""},
        {.name = "config is a directory",
         .files = {{"dir/", ""}},
         .start = "",
         .config = "dir",
         .error = "configuration path is not a regular file: \"{T}/dir\""},
        {.name = "config does not exist",
         .start = "",
         .config = "nope/pyproject.toml",
         .error = "configuration file does not exist: \"{T}/nope/pyproject.toml\""},
        {.name = "config name checked before links are resolved",
         .files = {{"real/settings.toml", kTable6},
                   {"l/pyproject.toml", "->../real/settings.toml"}},
         .start = "",
         .config = "l/pyproject.toml",
         .root = "real",
         .config_path = "real/settings.toml",
         .settings = with_min_lines(6)},
        {.name = "link with another name to a pyproject.toml",
         .files = {{"real/pyproject.toml", kTable6}, {"link.toml", "->real/pyproject.toml"}},
         .start = "",
         .config = "link.toml",
         .error = "configuration file must be named pyproject.toml: \"{T}/link.toml\""},
        {.name = "config replaces the search",
         .files = {{"cfg/pyproject.toml", kTable6},
                   {"a/pyproject.toml", "[tool.dovo]\nhidden = true\n"}},
         .start = "a",
         .config = "cfg/pyproject.toml",
         .root = "cfg",
         .config_path = "cfg/pyproject.toml",
         .settings = with_min_lines(6)},
        {.name = "config without the table is still in use",
         .files = {{"pyproject.toml", "[tool.black]\n"}, {"x/", ""}},
         .start = "x",
         .config = "pyproject.toml",
         .overrides = overriding([](SettingsOverrides& o) { o.min_lines = 9; }),
         .root = "",
         .config_path = "pyproject.toml",
         .settings = with_min_lines(9)},
        {.name = "malformed explicit config",
         .files = {{"pyproject.toml", "[tool.dovo]\nexclude = \"a\"\n"}},
         .start = "",
         .config = "pyproject.toml",
         .error = "failed to parse configuration \"{T}/pyproject.toml\": invalid type for "
                  "\"exclude\" in [tool.dovo] at line 2, column 11: expected an array of "
                  "strings, found a string"},
        {.name = "config below the explicit root",
         .files = {{"sub/pyproject.toml", kTable6}},
         .start = "",
         .config = "sub/pyproject.toml",
         .project_root = "",
         .error = "configuration \"{T}/sub/pyproject.toml\" is outside explicit project root "
                  "\"{T}\""},
        {.name = "config directly in the explicit root",
         .files = {{"pyproject.toml", kTable6}, {"a/", ""}},
         .start = "a",
         .config = "pyproject.toml",
         .project_root = "a/..",
         .root = "",
         .config_path = "pyproject.toml",
         .settings = with_min_lines(6)},

        // Explicit project root.
        {.name = "root without a file; ancestors not searched",
         .files = {{"pyproject.toml", kTable6}, {"sub/", ""}},
         .start = "sub",
         .project_root = "sub",
         .root = "sub"},
        {.name = "root with a table",
         .files = {{"sub/pyproject.toml", kTable6}},
         .start = "",
         .project_root = "sub",
         .root = "sub",
         .config_path = "sub/pyproject.toml",
         .settings = with_min_lines(6)},
        {.name = "root with a file without the table",
         .files = {{"sub/pyproject.toml", "[project]\n"}},
         .start = "",
         .project_root = "sub",
         .root = "sub"},
        {.name = "root does not exist",
         .start = "",
         .project_root = "nope",
         .error = "project root does not exist: \"{T}/nope\""},
        {.name = "root is a file",
         .files = {{"f.txt", ""}},
         .start = "",
         .project_root = "f.txt",
         .error = "project root is not a directory: \"{T}/f.txt\""},
        {.name = "root checked before config",
         .files = {{"other.toml", ""}},
         .start = "",
         .config = "other.toml",
         .project_root = "nope",
         .error = "project root does not exist: \"{T}/nope\""},

        // No configuration.
        {.name = "no-config reads no file",
         .files = {{"pyproject.toml", "[tool.dovo\n"}},
         .start = "",
         .no_config = true,
         .overrides = overriding([](SettingsOverrides& o) { o.hidden = true; }),
         .root = "",
         .settings = Settings{.hidden = true}},
        {.name = "no-config with a root through a link",
         .files = {{"real/pyproject.toml", kTable6}, {"link", "->real"}, {"a/", ""}},
         .start = "a",
         .project_root = "a/../link/.",
         .no_config = true,
         .root = "real"},
        {.name = "no-config with config, nothing on disk",
         .start = "missing",
         .config = "missing/pyproject.toml",
         .no_config = true,
         .error = "explicit configuration and no-config mode cannot be combined"},

        // Start path.
        {.name = "start path does not exist",
         .start = "missing",
         .error = "configuration search path does not exist: \"{T}/missing\""},
        {.name = "start path does not exist, no-config",
         .start = "missing",
         .no_config = true,
         .error = "configuration search path does not exist: \"{T}/missing\""},
        {.name = "start path below a file",
         .files = {{"f.py", ""}},
         .start = "f.py/x",
         .error = "configuration search path does not exist: \"{T}/f.py/x\""},
        {.name = "start path checked before root",
         .start = "missing",
         .project_root = "nope",
         .error = "configuration search path does not exist: \"{T}/missing\""},
        {.name = "path in quoted form",
         .start = "mis\"sing\xff",
         .error = "configuration search path does not exist: \"{T}/mis\\\"sing\\xFF\""},
    };
    // Each case runs in its own tree, so files from one case never appear in another case's
    // search.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const LoadCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const ConfigTree tree("load-" + std::to_string(i));
        // The parent of the root is checked because the upward search goes past the tree.
        // GTEST_SKIP returns from the test body, so one stray file skips this case and every later
        // one.
        if (stray_configuration_above(tree.root().parent_path())) {
            GTEST_SKIP() << "a pyproject.toml lies above " << tree.root();
        }
        for (const auto& [path, content] : c.files)
            tree.add(path, content);

        ProjectOptions options;
        // Option paths are made absolute through the tree, like the start path. Error texts
        // therefore show "{T}/..." forms, and the loader is never given a path relative to the
        // working directory.
        if (c.config) options.config = tree.at(*c.config);
        if (c.project_root) options.project_root = tree.at(*c.project_root);
        options.no_config = c.no_config;
        auto result = load_settings_with_options(tree.at(c.start), c.overrides, options);

        // When the load unexpectedly succeeds, the streamed message shows the root it chose;
        // result is dereferenced only in that case, because the message is built only when the
        // assertion fails.
        if (!c.error.empty()) {
            ASSERT_FALSE(result) << "loaded with root " << result->project_root;
            EXPECT_EQ(result.error().message(), tree.expand(c.error));
            continue;
        }
        // The error message is built only when the assertion fails, so error() is read only on a
        // failed result.
        ASSERT_TRUE(result) << result.error().message();
        EXPECT_EQ(result->project_root, tree.at(c.root));
        // The expected path stays absent unless the case names one. For example, "root with a file
        // without the table" expects no configuration path even though sub/pyproject.toml exists.
        std::optional<fs::path> config_path;
        if (c.config_path) config_path = tree.at(*c.config_path);
        EXPECT_EQ(result->config_path, config_path);
        Settings expected = c.settings;
        // For example, "base/b.json" given in p/pyproject.toml is expected as "{T}/p/base/b.json",
        // which checks that the join uses the file's directory.
        if (c.baseline) expected.baseline = fs::path(tree.expand(*c.baseline));
        EXPECT_EQ(result->settings, expected);
    }
}

// Relative start paths are made absolute against the working directory; the
// tests do not change it, so they only use it.
TEST(ConfigLoad, RelativeStartPathIsShownAbsolute) {
    // The expected text is built from the working directory, read here with the error_code
    // overload so a failure to read it stops the test rather than throwing.
    std::error_code error;
    const fs::path cwd = fs::current_path(error);
    ASSERT_FALSE(error);
    // A name assumed not to exist in the working directory; the message must show it joined to the
    // working directory, with no resolution.
    auto result = load_settings_with_options("dovo-no-such-start-path", {}, {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "configuration search path does not exist: \"" +
                                            (cwd / "dovo-no-such-start-path").string() + "\"");
}

TEST(ConfigLoad, AbsolutePathJoinsWithoutResolving) {
    std::error_code error;
    const fs::path cwd = fs::current_path(error);
    ASSERT_FALSE(error);
    // An absolute input is returned unchanged, ".." and "." included. Relative inputs are appended
    // to the working directory, so "." becomes cwd / "." rather than cwd itself.
    const std::vector<std::pair<fs::path, fs::path>> cases = {
        {"/a/../b/./c", "/a/../b/./c"},
        {"x/../y", cwd / "x/../y"},
        {".", cwd / "."},
    };
    for (const auto& [given, expected] : cases) {
        auto result = absolute_path(given);
        ASSERT_TRUE(result);
        // native() compares the exact spelling, so a normalized result that happened to be
        // element-wise equal would still fail.
        EXPECT_EQ(result->native(), expected.native());
    }
}

// A missing file and a directory with the file's name behave differently. Only the first counts as
// absent for the optional read.
TEST(ConfigLoad, OptionalReadTreatsOnlyAMissingFileAsAbsent) {
    const ConfigTree tree("optional");
    tree.add("none/", "");
    tree.add("dir/pyproject.toml/", "");
    // The optional read of a missing file succeeds and holds no table.
    auto missing = read_optional_dovo_config(tree.at("none/pyproject.toml"));
    ASSERT_TRUE(missing);
    EXPECT_FALSE(*missing);
    // The same missing path through read_project is an error, and its message carries the system's
    // description.
    auto strict = read_project(tree.at("none/pyproject.toml"));
    ASSERT_FALSE(strict);
    EXPECT_EQ(strict.error().message(), tree.expand("failed to read configuration "
                                                    "\"{T}/none/pyproject.toml\": No such file "
                                                    "or directory"));
    // The name exists but cannot be read as a file, so this is a Read error rather than an absent
    // configuration.
    auto directory = read_optional_dovo_config(tree.at("dir/pyproject.toml"));
    ASSERT_FALSE(directory);
    EXPECT_EQ(directory.error().kind, ConfigErrorKind::Read);
}

}  // namespace
}  // namespace dovo
