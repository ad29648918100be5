/*
 * Checks --list-files end to end: which files discovery keeps, how they are ordered and named
 * relative to the project root, how control characters in names are written, and how a discovery
 * error is reported in text and in JSON. Every row goes through run_case.
 */
#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace dovo::e2e {
namespace {

// Only .py and .pyi files are listed, notes.txt never, and .hidden/ only with --hidden. build/ is
// listed because nothing excludes it here. Byte order puts "B.py" before "a.py" and "pkg.py"
// before "pkg/c.pyi", since '.' sorts before '/'.
const std::vector<FixtureFile> mixed_tree = {
    {"a.py", "x = 1\n"},         {"B.py", "x = 1\n"},       {"pkg/c.pyi", "x: int\n"},
    {"pkg/d.py", "x = 1\n"},     {"pkg.py", "x = 1\n"},     {"notes.txt", "not python\n"},
    {".hidden/e.py", "x = 1\n"}, {"build/f.py", "x = 1\n"},
};

// Parameterised over E2eCase; the rows come from list_files_cases.
class ListFilesE2e : public ::testing::TestWithParam<E2eCase> {};

TEST_P(ListFilesE2e, Runs) {
    run_case(GetParam());
}

const E2eCase list_files_cases[] = {
    {.name = "sorted_byte_wise_without_hidden_or_other_files",
     .files = mixed_tree,
     .args = {"--list-files"},
     .expected_stdout = "B.py\na.py\nbuild/f.py\npkg.py\npkg/c.pyi\npkg/d.py\n"},
    {.name = "json",
     .files = mixed_tree,
     .args = {"--list-files", "--json", "--exclude", "build/", "--exclude", "pkg/"},
     .expected_stdout = "[\n  \"B.py\",\n  \"a.py\",\n  \"pkg.py\"\n]\n"},
    // A name cannot move a terminal's cursor or split its line; JSON keeps it.
    {.name = "control_characters_escaped_in_text",
     .files = {{"ev\x1b[31mil\nname.py", "x = 1\n"}},
     .args = {"--list-files"},
     .expected_stdout = "ev\\u{1b}[31mil\\nname.py\n"},
    {.name = "control_characters_kept_in_json",
     .files = {{"ev\x1bil\nname.py", "x = 1\n"}},
     .args = {"--list-files", "--json"},
     .expected_stdout = "[\n  \"ev\\u001bil\\nname.py\"\n]\n"},
    {.name = "hidden_included_on_request",
     .files = mixed_tree,
     .args = {"--list-files", "--hidden", "--project-root", "{root}", "{root}/.hidden"},
     .expected_stdout = ".hidden/e.py\n"},
    {.name = "explicit_files_named_relative_to_the_project",
     .files = {{"pyproject.toml", "[tool.dovo]\n"}, {"src/app/m.py", "x = 1\n"}},
     .args = {"--list-files", "m.py"},
     .expected_stdout = "src/app/m.py\n",
     .working_directory = "src/app"},
    {.name = "one_file_named_twice_is_listed_once",
     .files = {{"pyproject.toml", "[tool.dovo]\n"}, {"pkg/mod.py", "x = 1\n"}, {"pkg/sub/", ""}},
     .args = {"--list-files", "pkg/sub/../mod.py", "pkg/mod.py"},
     .expected_stdout = "pkg/mod.py\n"},
    // Outside the project root a file is listed by its path; walked or named
    // explicitly, it keeps the scan path's "./".
    {.name = "walked_files_outside_the_root_keep_the_scan_path_as_written",
     .files = {{"proj/pyproject.toml", "[tool.dovo]\n"}, {"outside/b.py", "x = 1\n"}},
     .args = {"--list-files", "--project-root", "proj", "./outside"},
     .expected_stdout = "{root}/./outside/b.py\n"},
    {.name = "explicit_files_outside_the_root_keep_the_scan_path_as_written",
     .files = {{"proj/pyproject.toml", "[tool.dovo]\n"}, {"outside/b.py", "x = 1\n"}},
     .args = {"--list-files", "--project-root", "proj", "./outside/b.py"},
     .expected_stdout = "{root}/./outside/b.py\n"},
    {.name = "no_python_files_prints_nothing",
     .files = {{"notes.txt", "text\n"}},
     .args = {"--list-files"}},
    {.name = "no_python_files_json",
     .files = {{"notes.txt", "text\n"}},
     .args = {"--list-files", "--json"},
     .expected_stdout = "[]\n"},
    {.name = "missing_scan_path_is_a_discovery_error",
     .files = {{"a.py", "x = 1\n"}},
     .args = {"--list-files", ".", "missing"},
     .expected_stderr =
         "error: failed to discover Python files: input path does not exist: \"{root}/missing\"\n",
     .expected_status = 2},
    {.name = "discovery_error_json",
     .files = {{"a.py", "x = 1\n"}},
     .args = {"--list-files", "--json", ".", "missing"},
     .expected_stdout =
         "{\n"
         "  \"schema_version\": 1,\n"
         "  \"tool_version\": \"2.2.2\",\n"
         "  \"error\": {\n"
         "    \"kind\": \"discovery\",\n"
         "    \"message\": \"failed to discover Python files: input path does not exist: "
         "\\\"{root}/missing\\\"\"\n"
         "  }\n"
         "}\n",
     .expected_status = 2},
};

// CaseName gives each instance its row's name, so the names in list_files_cases must be unique.
INSTANTIATE_TEST_SUITE_P(E2e, ListFilesE2e, ::testing::ValuesIn(list_files_cases), CaseName());

}  // namespace
}  // namespace dovo::e2e
