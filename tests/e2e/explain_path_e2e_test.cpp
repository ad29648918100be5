// End-to-end checks of --explain-path: the binary answers, in text and JSON,
// for a small project in a git repository with a .gitignore, hidden
// directories, excludes and symbolic links, and writes its JSON document to
// --report files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/golden.h"
#include "e2e/harness.h"

namespace dovo::e2e {
namespace {

namespace fs = std::filesystem;

// gen/ is excluded by the configuration, build/ by the .gitignore, and
// .venv/ by both; linkdir and link.py are links to src and src/a.py.
const std::vector<FixtureFile> project_files = {
    {"pyproject.toml", "[tool.dovo]\nexclude = [\".venv/\", \"gen/\"]\n"},
    {".gitignore", "build/\n.venv/\n"},
    {"src/a.py", "x = 1\n"},
    {"src/notes.txt", "notes\n"},
    {"gen/g.py", "g = 1\n"},
    {"build/b.py", "b = 1\n"},
    {".hidden/h.py", "h = 1\n"},
    {".venv/lib/data.txt", "data\n"},
};

class ExplainProject {
  public:
    ExplainProject() : tree_(project_files) {
        const std::string init = "git init -q " + tree_.root().native();
        EXPECT_EQ(std::system(init.c_str()), 0);
        fs::create_directory_symlink("src", tree_.root() / "linkdir");
        fs::create_symlink("src/a.py", tree_.root() / "link.py");
    }

    const fs::path& root() const { return tree_.root(); }

    // HOME points into the project, so no global git excludes file of the
    // user's takes part.
    ProcessOutput run(const std::vector<std::string>& args,
                      const std::string& working_directory = "") const {
        // Each argument has "{root}" replaced by the tree's root before the run. The working
        // directory is taken below the root, and an empty value leaves the root itself.
        RunOptions options;
        for (const std::string& arg : args)
            options.args.push_back(with_root(arg, root()));
        options.working_directory = root() / working_directory;
        // The harness drops any inherited value of a name it sets, so these two replace the
        // caller's HOME and XDG_CONFIG_HOME rather than adding second entries.
        options.set_environment = {{"HOME", root().native()},
                                   {"XDG_CONFIG_HOME", (root() / ".config").native()}};
        return run_dovo(options);
    }

  private:
    FixtureTree tree_;
};

// The defaults describe a regular file that was discovered during the walk and was not named on
// the command line, and that is included. Cases override only the fields that differ.
struct Answer {
    std::string path;
    std::string kind = "file";
    bool symlink = false;
    bool is_explicit = false;
    std::string decision = "include";
    std::vector<std::string> reasons = {"discovered"};
};

// Spells booleans the way both the text and the JSON answers print them.
const char* flag(bool value) {
    return value ? "true" : "false";
}

// Builds the expected text answer with the reasons joined by ", ". For example, {"dovo-exclude",
// "hidden"} gives "Reasons: dovo-exclude, hidden". The path goes in as given, so a "{root}" in it
// is expanded later, when the output is compared.
std::string text_answer(const Answer& answer) {
    std::string reasons;
    for (const std::string& reason : answer.reasons)
        reasons += (reasons.empty() ? "" : ", ") + reason;
    return "Path explanation\nPath: " + answer.path + "\nKind: " + answer.kind +
           "\nSymlink: " + flag(answer.symlink) + "\nExplicit: " + flag(answer.is_explicit) +
           "\nDecision: " + answer.decision + "\nReasons: " + reasons + "\n";
}

// Builds the expected JSON answer byte for byte: two-space indentation, and each reason on its own
// four-space-indented line, joined by ",\n". The path and reasons are inserted without escaping,
// which holds for the fixture's plain names.
std::string json_answer(const Answer& answer) {
    std::string reasons;
    for (const std::string& reason : answer.reasons)
        reasons += std::string(reasons.empty() ? "" : ",\n") + "    \"" + reason + "\"";
    return "{\n  \"schema_version\": 1,\n  \"tool_version\": \"2.2.2\",\n  \"path\": \"" +
           answer.path + "\",\n  \"kind\": \"" + answer.kind +
           "\",\n  \"symlink\": " + flag(answer.symlink) +
           ",\n  \"explicit\": " + flag(answer.is_explicit) + ",\n  \"decision\": \"" +
           answer.decision + "\",\n  \"reasons\": [\n" + reasons + "\n  ]\n}\n";
}

// An exclusion of an ordinary, unnamed file. Kind, symlink and explicit keep their defaults, and
// only the decision and reasons change.
Answer excluded(std::string path, std::vector<std::string> reasons) {
    return Answer{.path = std::move(path), .decision = "exclude", .reasons = std::move(reasons)};
}

// The expected streams may contain "{root}", and an empty one means that nothing may be written
// there. The working directory is relative to the project root.
struct ExplainCase {
    std::string name;
    std::vector<std::string> args;
    std::string expected_stdout = "";
    std::string expected_stderr = "";
    int expected_status = 0;
    std::string working_directory = "";
};

// Lets googletest print a failing parameter as its case name instead of as raw bytes.
void PrintTo(const ExplainCase& test_case, std::ostream* out) {
    *out << test_case.name;
}

class ExplainPathE2e : public ::testing::TestWithParam<ExplainCase> {};

// Each case gets its own project, so report files or other writes from one run never reach the
// next.
TEST_P(ExplainPathE2e, Runs) {
    const ExplainCase& test_case = GetParam();
    const ExplainProject project;
    const ProcessOutput output = project.run(test_case.args, test_case.working_directory);
    // A killed run has partial output, so the comparisons are skipped rather than reported as
    // mismatches.
    ASSERT_FALSE(output.timed_out);
    EXPECT_EQ(output.stdout_text, with_root(test_case.expected_stdout, project.root()));
    EXPECT_EQ(output.stderr_text, with_root(test_case.expected_stderr, project.root()));
    EXPECT_EQ(output.exit_status, test_case.expected_status);
}

// Order within a case's args matters only as the binary parses it. Scan paths may come before or
// after --explain-path. The cases with working_directory "src" show that a target path is taken
// relative to where the binary runs: from src, "../gen/g.py" is shown as "{root}/src/../gen/g.py"
// and falls outside the default root.
const ExplainCase explain_cases[] = {
    // Each reason code.
    {.name = "discovered_under_the_default_root",
     .args = {"--explain-path", "src/a.py"},
     .expected_stdout = text_answer({.path = "src/a.py"})},
    // The default root is not named, so it is not explicit; as the project
    // root it has no relative path.
    {.name = "default_root_itself",
     .args = {"--explain-path", "."},
     .expected_stdout = text_answer({.path = "{root}", .kind = "directory"})},
    {.name = "explicit_file",
     .args = {"src/a.py", "--explain-path", "src/a.py"},
     .expected_stdout =
         text_answer({.path = "src/a.py", .is_explicit = true, .reasons = {"explicit-file"}})},
    {.name = "explicit_directory",
     .args = {"src", "--explain-path", "src"},
     .expected_stdout = text_answer({.path = "src",
                                     .kind = "directory",
                                     .is_explicit = true,
                                     .reasons = {"explicit-directory"}})},
    {.name = "outside_scan_roots",
     .args = {"src", "--explain-path", "gen/g.py"},
     .expected_stdout = text_answer(excluded("gen/g.py", {"outside-scan-roots"}))},
    {.name = "dovo_exclude",
     .args = {"--explain-path", "gen/g.py"},
     .expected_stdout = text_answer(excluded("gen/g.py", {"dovo-exclude"}))},
    {.name = "ignore_file_in_the_git_repository",
     .args = {"--explain-path", "build/b.py"},
     .expected_stdout = text_answer(excluded("build/b.py", {"ignore-file"}))},
    {.name = "hidden_directory",
     .args = {"--explain-path", ".hidden/h.py"},
     .expected_stdout = text_answer(excluded(".hidden/h.py", {"hidden"}))},
    {.name = "unsupported_source_type",
     .args = {"--explain-path", "src/notes.txt"},
     .expected_stdout = text_answer(excluded("src/notes.txt", {"unsupported-source-type"}))},
    {.name = "symlink_directory",
     .args = {"--explain-path", "linkdir"},
     .expected_stdout = text_answer({.path = "linkdir",
                                     .kind = "directory",
                                     .symlink = true,
                                     .decision = "exclude",
                                     .reasons = {"symlink-directory"}})},
    {.name = "symlink_traversal_through_a_linked_directory",
     .args = {"--explain-path", "linkdir/a.py"},
     .expected_stdout = text_answer(excluded("linkdir/a.py", {"symlink-traversal"}))},

    // Links to a file: met during the walk, or named as a scan path.
    {.name = "symlink_to_a_file_met_during_the_walk",
     .args = {"--explain-path", "link.py"},
     .expected_stdout = text_answer({.path = "link.py",
                                     .symlink = true,
                                     .decision = "exclude",
                                     .reasons = {"symlink-traversal"}})},
    {.name = "symlink_to_a_file_named_as_a_scan_path",
     .args = {"link.py", "--explain-path", "link.py"},
     .expected_stdout = text_answer(
         {.path = "link.py", .symlink = true, .is_explicit = true, .reasons = {"explicit-file"}})},

    // Every exclusion at once, in priority order; --hidden and
    // --no-ignore-files each take one away.
    {.name = "reasons_combined_in_priority_order",
     .args = {"--explain-path", ".venv/lib/data.txt"},
     .expected_stdout =
         text_answer(excluded(".venv/lib/data.txt", {"dovo-exclude", "hidden", "ignore-file",
                                                     "unsupported-source-type"}))},
    {.name = "hidden_allowed",
     .args = {"--hidden", "--explain-path", ".venv/lib/data.txt"},
     .expected_stdout = text_answer(excluded(
         ".venv/lib/data.txt", {"dovo-exclude", "ignore-file", "unsupported-source-type"}))},
    {.name = "ignore_files_disregarded",
     .args = {"--no-ignore-files", "--explain-path", ".venv/lib/data.txt"},
     .expected_stdout = text_answer(
         excluded(".venv/lib/data.txt", {"dovo-exclude", "hidden", "unsupported-source-type"}))},

    // Two scan roots: the first skips the hidden directory, the second is
    // that directory and walks it.
    {.name = "second_scan_root_includes",
     .args = {".", ".hidden", "--explain-path", ".hidden/h.py"},
     .expected_stdout = text_answer({.path = ".hidden/h.py"})},

    // Paths through "..": resolved lexically below a root, kept in the
    // displayed absolute path; a ".." that climbs out of the root leaves it.
    {.name = "dot_dot_below_the_root",
     .args = {"--explain-path", "src/../gen/g.py"},
     .expected_stdout = text_answer(excluded("{root}/src/../gen/g.py", {"dovo-exclude"}))},
    {.name = "dot_dot_scan_path_and_target",
     .args = {"..", "--explain-path", "../src/a.py"},
     .expected_stdout = text_answer({.path = "src/a.py"}),
     .working_directory = "src"},
    {.name = "dot_dot_out_of_the_default_root",
     .args = {"--explain-path", "../gen/g.py"},
     .expected_stdout = text_answer(excluded("{root}/src/../gen/g.py", {"outside-scan-roots"})),
     .working_directory = "src"},

    // JSON, with the exit status 0 for an exclusion too.
    {.name = "json_include",
     .args = {"--json", "--explain-path", "src/a.py"},
     .expected_stdout = json_answer({.path = "src/a.py"})},
    {.name = "json_exclude_through_format",
     .args = {"--format", "json", "--explain-path", ".venv/lib/data.txt"},
     .expected_stdout =
         json_answer(excluded(".venv/lib/data.txt", {"dovo-exclude", "hidden", "ignore-file",
                                                     "unsupported-source-type"}))},

    // Errors, status 2.
    {.name = "target_does_not_exist",
     .args = {"--explain-path", "missing.py"},
     .expected_stderr = "error: input path does not exist: {root}/missing.py\n",
     .expected_status = 2},
    {.name = "target_does_not_exist_json",
     .args = {"--json", "--explain-path", "missing.py"},
     .expected_stdout = error_document("discovery", "input path does not exist: {root}/missing.py"),
     .expected_status = 2},
    // The parser refuses most scan options beside --explain-path; this one
    // reaches the mode's own checks.
    {.name = "option_not_valid",
     .args = {"--fail-on-stale", "--explain-path", "src/a.py"},
     .expected_stderr = "error: --fail-on-stale is not valid with --explain-path\n",
     .expected_status = 2},
    {.name = "option_not_valid_json",
     .args = {"--json", "--fail-on-stale", "--explain-path", "src/a.py"},
     .expected_stdout =
         error_document("configuration", "--fail-on-stale is not valid with --explain-path"),
     .expected_status = 2},
    {.name = "markdown_refused",
     .args = {"--format", "markdown", "--explain-path", "src/a.py"},
     .expected_stderr = "error: --explain-path supports only text or JSON output\n",
     .expected_status = 2},
    {.name = "configuration_error",
     .args = {"--config", "missing.toml", "--explain-path", "src/a.py"},
     .expected_stderr = "error: failed to load configuration: configuration file does not exist: "
                        "\"{root}/missing.toml\"\n",
     .expected_status = 2},
    {.name = "report_not_json_refused",
     .args = {"--explain-path", "src/a.py", "--report", "markdown=out.md"},
     .expected_stderr = "error: --explain-path supports only json=PATH supplemental reports\n",
     .expected_status = 2},
    {.name = "report_over_the_explained_path_refused",
     .args = {"--explain-path", "src/notes.txt", "--report", "json=src/notes.txt"},
     .expected_stderr = "error: --report destination overlaps an input path: src/notes.txt\n",
     .expected_status = 2},
};

// Instantiates one test per entry of explain_cases under the E2e prefix.
INSTANTIATE_TEST_SUITE_P(E2e, ExplainPathE2e, ::testing::ValuesIn(explain_cases), CaseName());

// The text answer on standard output, the JSON document in every report file.
TEST(ExplainPathReports, JsonDocumentWrittenToEachTarget) {
    // The report destinations are relative to the project root, where the run starts. The
    // assertions read them there.
    const ExplainProject project;
    const ProcessOutput output = project.run(
        {"--explain-path", "gen/g.py", "--report", "json=one.json", "--report", "json=two.json"});
    // The JSON path is relative, so no "{root}" expansion is needed before comparing the report
    // files.
    const Answer answer = excluded("gen/g.py", {"dovo-exclude"});
    EXPECT_EQ(output.stdout_text, text_answer(answer));
    EXPECT_EQ(output.stderr_text, "");
    EXPECT_EQ(output.exit_status, 0);
    // Both report files must hold the same whole document, which is the JSON form of the answer
    // printed as text on standard output.
    EXPECT_EQ(read_text(project.root() / "one.json"), json_answer(answer));
    EXPECT_EQ(read_text(project.root() / "two.json"), json_answer(answer));
}

}  // namespace
}  // namespace dovo::e2e
