/*
 * Checks the settings report and the discovered-file list against exact expected strings. Two
 * fixture builders supply settings: a default LoadedSettings with only a project root, and a
 * configured one with a config path and several overridden settings. The ConfigDisplay tests feed
 * these through render_config_text and render_config_json with different ConfigDisabled values and
 * baselines. The FileList tests cover discovered_file_names and both list renderers. The fixtures
 * are rebuilt on each call, so no test shares state with another.
 */
#include "run/introspection.h"

#include <gtest/gtest.h>

namespace dovo {
namespace {

LoadedSettings default_settings() {
    LoadedSettings loaded;
    loaded.project_root = "/work/proj";
    return loaded;
}

// Moves three settings off their defaults (min_lines 6, ignore_imports false, hidden true) and
// adds two exclude patterns. The expected output can then show which lines follow the settings and
// that exclude patterns keep their given order.
LoadedSettings configured_settings() {
    LoadedSettings loaded;
    loaded.project_root = "/work/proj";
    loaded.config_path = "/work/proj/pyproject.toml";
    loaded.settings.min_lines = 6;
    loaded.settings.ignore_imports = false;
    loaded.settings.hidden = true;
    loaded.settings.exclude = {"build/", "*_pb2.py"};
    return loaded;
}

// Compares the whole text report for each case, so any change to a label, the line order or a line
// end fails the case.
TEST(ConfigDisplay, Text) {
    struct Case {
        const char* name;
        LoadedSettings loaded;
        ConfigDisabled no_config;
        std::optional<std::filesystem::path> baseline;
        std::string expected;
    };
    // The "disabled" row differs from "defaults" only in ConfigDisabled::Yes and a baseline. The
    // configuration line then reads "disabled (--no-config)" instead of "none", and a relative
    // baseline path is printed as given.
    const Case cases[] = {
        {"defaults", default_settings(), ConfigDisabled::No, std::nullopt,
         "Project root: /work/proj\n"
         "Configuration: none\n"
         "Min lines: 4\n"
         "Ignore comments: true\n"
         "Ignore docstrings: true\n"
         "Ignore imports: true\n"
         "Ignore signatures: true\n"
         "Same-file detection: true\n"
         "Hidden files: false\n"
         "Exclude: none\n"
         "Baseline: disabled\n"},
        {"configured", configured_settings(), ConfigDisabled::No, "/work/proj/base.json",
         "Project root: /work/proj\n"
         "Configuration: /work/proj/pyproject.toml\n"
         "Min lines: 6\n"
         "Ignore comments: true\n"
         "Ignore docstrings: true\n"
         "Ignore imports: false\n"
         "Ignore signatures: true\n"
         "Same-file detection: true\n"
         "Hidden files: true\n"
         "Exclude:\n"
         "  build/\n"
         "  *_pb2.py\n"
         "Baseline: /work/proj/base.json\n"},
        {"disabled", default_settings(), ConfigDisabled::Yes, "b.json",
         "Project root: /work/proj\n"
         "Configuration: disabled (--no-config)\n"
         "Min lines: 4\n"
         "Ignore comments: true\n"
         "Ignore docstrings: true\n"
         "Ignore imports: true\n"
         "Ignore signatures: true\n"
         "Same-file detection: true\n"
         "Hidden files: false\n"
         "Exclude: none\n"
         "Baseline: b.json\n"},
    };
    for (const auto& c : cases) {
        // The case name is streamed after the expectation so a failing row can be identified.
        EXPECT_EQ(render_config_text(c.loaded, c.no_config, c.baseline), c.expected) << c.name;
    }
}

// At every level the JSON keys come out in byte order, not in the order of the text report. An
// absent config path or baseline is written as null rather than left out, and the sorting places
// schema_version between project_root and settings.
TEST(ConfigDisplay, JsonKeysSortedAndNullsForAbsentPaths) {
    auto text = render_config_json(default_settings(), ConfigDisabled::No, std::nullopt);
    // render_config_json returns a result that can fail, so its value is read only after
    // ASSERT_TRUE has stopped the test on failure.
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text,
              "{\n"
              "  \"configuration\": {\n"
              "    \"path\": null,\n"
              "    \"state\": \"none\"\n"
              "  },\n"
              "  \"project_root\": \"/work/proj\",\n"
              "  \"schema_version\": 1,\n"
              "  \"settings\": {\n"
              "    \"baseline\": null,\n"
              "    \"exclude\": [],\n"
              "    \"hidden\": false,\n"
              "    \"ignore_comments\": true,\n"
              "    \"ignore_docstrings\": true,\n"
              "    \"ignore_imports\": true,\n"
              "    \"ignore_signatures\": true,\n"
              "    \"min_lines\": 4,\n"
              "    \"same_file\": true\n"
              "  }\n"
              "}");
}

// Searches for fragments instead of comparing whole outputs. These checks pin only the state/path
// pairing and the layout of the exclude array: a config file gives state "file" with its path, and
// ConfigDisabled::Yes gives "disabled" with a null path.
TEST(ConfigDisplay, JsonStatesAndPaths) {
    auto file = render_config_json(configured_settings(), ConfigDisabled::No,
                                   std::filesystem::path("/work/proj/base.json"));
    ASSERT_TRUE(file.ok());
    EXPECT_NE(file->find("    \"path\": \"/work/proj/pyproject.toml\",\n    \"state\": \"file\"\n"),
              std::string::npos);
    // The exclude patterns stay in the order given, unsorted, even though the object keys are
    // sorted.
    EXPECT_NE(file->find("    \"baseline\": \"/work/proj/base.json\",\n"
                         "    \"exclude\": [\n      \"build/\",\n      \"*_pb2.py\"\n    ],\n"),
              std::string::npos);
    auto disabled = render_config_json(default_settings(), ConfigDisabled::Yes, std::nullopt);
    ASSERT_TRUE(disabled.ok());
    EXPECT_NE(disabled->find("    \"path\": null,\n    \"state\": \"disabled\"\n"),
              std::string::npos);
}

// A project root ending in a byte that is not valid UTF-8 must not break either renderer. Both put
// the same three-byte sequence in its place, so the JSON output stays valid text.
TEST(ConfigDisplay, InvalidUtf8InPathsIsReplaced) {
    LoadedSettings loaded = default_settings();
    loaded.project_root = "/work/pro\xff";
    auto text = render_config_json(loaded, ConfigDisabled::No, std::nullopt);
    ASSERT_TRUE(text.ok());
    EXPECT_NE(text->find("\"project_root\": \"/work/pro\xef\xbf\xbd\""), std::string::npos);
    EXPECT_NE(render_config_text(loaded, ConfigDisabled::No, std::nullopt)
                  .find("Project root: /work/pro\xef\xbf\xbd\n"),
              std::string::npos);
}

// Paths under the root lose the root prefix, and a path outside it stays absolute. The result is
// sorted by bytes, so "/elsewhere/x.py" comes first ('/' sorts below letters) and "B.py" precedes
// "a.py".
TEST(FileList, NamesAreProjectRelativeAndSortedByteWise) {
    const std::vector<std::filesystem::path> files = {"/work/proj/pkg/z.py", "/work/proj/a.py",
                                                      "/work/proj/B.py", "/elsewhere/x.py",
                                                      "/work/proj/pkg/a b.pyi"};
    EXPECT_EQ(
        discovered_file_names(files, "/work/proj"),
        (std::vector<std::string>{"/elsewhere/x.py", "B.py", "a.py", "pkg/a b.pyi", "pkg/z.py"}));
}

// An empty list renders as empty text and as "[]". The text form writes names raw, one per line,
// each ending with a line end, while the JSON form escapes the quotes inside a name.
TEST(FileList, TextAndJson) {
    const std::vector<std::string> none;
    const std::vector<std::string> two = {"B.py", "pkg/\"q\".py"};
    EXPECT_EQ(render_file_list_text(none), "");
    EXPECT_EQ(render_file_list_text(two), "B.py\npkg/\"q\".py\n");
    EXPECT_EQ(*render_file_list_json(none), "[]");
    EXPECT_EQ(*render_file_list_json(two), "[\n  \"B.py\",\n  \"pkg/\\\"q\\\".py\"\n]");
}

}  // namespace
}  // namespace dovo
