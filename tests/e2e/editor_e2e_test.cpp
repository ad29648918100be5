// End-to-end checks of the editor and review integrations: an unsaved
// buffer analysed through standard input in place of its file, and focus
// selectors that keep only the duplicate groups touching a change while
// detection still sees every file.
//
// The JSON outputs are compared with golden files in tests/e2e/golden/editor/;
// regenerate them after an intended change with
//   DOVO_UPDATE_GOLDEN=1 dovo_tests --gtest_filter='E2e/EditorJson*'
// and read the diff before committing.

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/golden.h"
#include "e2e/harness.h"

namespace dovo::e2e {
namespace {

// An invoicing package and a tool beside it. The totals loop of
// pkg/invoices.py is what the editor buffer copies.
std::vector<FixtureFile> shop_files() {
    return {
        {"pyproject.toml", "[tool.dovo]\nmin-lines = 3\nexclude = [\"build/\"]\n"},
        {"pkg/invoices.py", R"py(def invoice_total(lines):
    total = 0
    for line in lines:
        total += line.price * line.quantity
    return total
)py"},
        {"pkg/orders.py", R"py(def place(order):
    order.state = "placed"
    order.save()
)py"},
        {"tools/export.py", R"py(import csv


def export(rows, path):
    with open(path, "w") as handle:
        csv.writer(handle).writerows(rows)
)py"},
    };
}

// The same shop whose pkg/orders.py on disk cannot be read: a scan that
// opens it fails, so a scan that succeeds took the buffer instead.
std::vector<FixtureFile> unreadable_orders_files() {
    auto files = shop_files();
    for (auto& file : files) {
        if (file.path == "pkg/orders.py") file.content = "state = \"plac\xe9\"\n";
    }
    return files;
}

// The editor's unsaved pkg/orders.py: the old function and a new one whose
// body copies the totals loop of pkg/invoices.py.
const std::string buffer = R"py(def place(order):
    order.state = "placed"
    order.save()


def order_total(lines):
    total = 0
    for line in lines:
        total += line.price * line.quantity
    return total
)py";

std::string markdown_finding(const std::string& lines, const std::string& occurrences,
                             const std::vector<std::string>& locations) {
    std::string text = "## `DUP001` — " + lines +
                       " duplicated lines\n\n"
                       "**Context:** executable  \n"
                       "**Scope:** function  \n"
                       "**Occurrences:** " +
                       occurrences + " _(cross-file)_\n\n";
    for (const auto& location : locations)
        text += "### `" + location + "`\n\n";
    return text;
}

// The summary lines of a Markdown report, in their order: files, source
// lines, analysed lines, groups, duplicate lines and the percentage.
std::string markdown_summary(const std::array<std::string, 6>& values) {
    static const char* const labels[] = {"Files",           "Source lines",
                                         "Analyzed lines",  "Duplicate groups",
                                         "Duplicate lines", "Duplication"};
    std::string text = "## Summary\n\n";
    for (size_t i = 0; i < values.size(); ++i)
        text += std::string("- **") + labels[i] + ":** " + values[i] + "\n";
    return text;
}

std::string markdown_report(const std::string& findings, const std::string& summary) {
    return "# Dovo duplicate-code report\n\n" +
           (findings.empty() ? std::string("No duplicate code found.\n\n") : findings) + summary;
}

// The totals loop found in pkg/invoices.py and in the buffer at `buffer_path`.
std::string totals_finding(const std::string& buffer_path) {
    std::vector<std::string> locations = {"pkg/invoices.py:2-5", buffer_path + ":7-10"};
    if (buffer_path < "pkg/invoices.py") std::swap(locations[0], locations[1]);
    return markdown_finding("4", "2 across 2 files", locations);
}

// The buffer and pkg/invoices.py with the tool beside them, the same with
// pkg/orders.py too, or only the buffer and pkg/invoices.py.
const std::string buffer_and_tool_summary = markdown_summary({"3", "21", "12", "1", "4", "33.33%"});
const std::string whole_shop_summary = markdown_summary({"4", "24", "14", "1", "4", "28.57%"});
const std::string buffer_only_summary = markdown_summary({"2", "15", "10", "1", "4", "40.00%"});

template <typename T>
std::vector<T> operator+(std::vector<T> a, const std::vector<T>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

using Args = std::vector<std::string>;
const Args markdown = {"--format", "markdown"};

class StandardInputE2e : public ::testing::TestWithParam<E2eCase> {};

TEST_P(StandardInputE2e, Runs) {
    run_case(GetParam());
}

const E2eCase standard_input_cases[] = {
    // Without the buffer the scan opens pkg/orders.py and fails on it.
    {.name = "unreadable_disk_file_fails_the_scan",
     .files = unreadable_orders_files(),
     .args = markdown,
     .expected_stderr =
         "error: failed to read {root}/./pkg/orders.py: stream did not contain valid UTF-8\n",
     .expected_status = 2},
    // With it the buffer stands for the file, which is never opened. A
    // relative stdin path is taken from the project root, whatever the
    // working directory; from pkg/ only the package is scanned.
    {.name = "buffer_replaces_disk_file",
     .files = unreadable_orders_files(),
     .args = markdown + Args{"--stdin-path", "pkg/orders.py"},
     .stdin_bytes = buffer,
     .expected_stdout = markdown_report(totals_finding("pkg/orders.py"), buffer_and_tool_summary),
     .expected_status = 1},
    {.name = "buffer_replaces_disk_file_from_subdirectory",
     .files = unreadable_orders_files(),
     .args = markdown + Args{"--stdin-path", "pkg/orders.py"},
     .stdin_bytes = buffer,
     .expected_stdout = markdown_report(totals_finding("pkg/orders.py"), buffer_only_summary),
     .expected_status = 1,
     .working_directory = "pkg"},
    {.name = "buffer_replaces_disk_file_named_absolute",
     .files = unreadable_orders_files(),
     .args = markdown + Args{"--stdin-path", "{root}/pkg/orders.py"},
     .stdin_bytes = buffer,
     .expected_stdout = markdown_report(totals_finding("pkg/orders.py"), buffer_and_tool_summary),
     .expected_status = 1},
    {.name = "buffer_replaces_disk_file_named_from_dot",
     .files = unreadable_orders_files(),
     .args = markdown + Args{"--stdin-path", "./pkg/orders.py", "."},
     .stdin_bytes = buffer,
     .expected_stdout = markdown_report(totals_finding("pkg/orders.py"), buffer_and_tool_summary),
     .expected_status = 1},
    // An emptied buffer still stands for the file.
    {.name = "empty_buffer_replaces_disk_file",
     .files = unreadable_orders_files(),
     .args = markdown + Args{"--stdin-path", "pkg/orders.py"},
     .stdin_bytes = "",
     .expected_stdout = markdown_report("", markdown_summary({"3", "11", "6", "0", "0", "0.00%"})),
     .expected_status = 0},
    // A buffer outside every scan path is analysed too, and one where the
    // walk would not go, below a hidden or an ignored directory: only the
    // excludes keep a buffer out.
    {.name = "buffer_outside_scan_paths",
     .files = shop_files(),
     .args = markdown + Args{"--stdin-path", "tools/new.py", "pkg"},
     .stdin_bytes = buffer,
     .expected_stdout = markdown_report(totals_finding("tools/new.py"),
                                        markdown_summary({"3", "18", "12", "1", "4", "33.33%"})),
     .expected_status = 1},
    {.name = "buffer_in_hidden_directory",
     .files = shop_files(),
     .args = markdown + Args{"--stdin-path", ".scratch/new.py"},
     .stdin_bytes = buffer,
     .expected_stdout = markdown_report(totals_finding(".scratch/new.py"), whole_shop_summary),
     .expected_status = 1},
    {.name = "buffer_in_ignored_directory",
     .files = shop_files() + std::vector<FixtureFile>{{".ignore", "drafts/\n"}},
     .args = markdown + Args{"--stdin-path", "drafts/new.py"},
     .stdin_bytes = buffer,
     .expected_stdout = markdown_report(totals_finding("drafts/new.py"), whole_shop_summary),
     .expected_status = 1},
    // A buffer for a new file takes its place among the files in path
    // order: its failure is listed between those of its neighbours.
    {.name = "new_file_buffer_sorted_among_files",
     .files = shop_files() + std::vector<FixtureFile>{{"pkg/alpha.py", "def alpha(:\n"},
                                                      {"pkg/zeta.py", "def zeta(:\n"}},
     .args = markdown + Args{"--keep-going", "--workers", "3", "--stdin-path", "pkg/new.py"},
     .stdin_bytes = "def new(:\n",
     .expected_stdout =
         "# Dovo duplicate-code report\n\n"
         "> **Warning:** Scan incomplete. Results include only successfully processed source.\n\n"
         "## Processing errors\n\n"
         "- `pkg/alpha.py`: failed to prepare Python source: {root}/./pkg/alpha.py: invalid Python "
         "syntax: invalid syntax at line 1, column 11\n"
         "- `pkg/new.py`: failed to prepare Python source: {root}/./pkg/new.py: invalid Python "
         "syntax: invalid syntax at line 1, column 9\n"
         "- `pkg/zeta.py`: failed to prepare Python source: {root}/./pkg/zeta.py: invalid Python "
         "syntax: invalid syntax at line 1, column 10\n\n"
         "No duplicate code found in successfully processed source.\n\n" +
         markdown_summary({"3", "14", "8", "0", "0", "0.00%"}),
     .expected_status = 2},
    // Refused stdin paths and input.
    {.name = "not_a_python_file",
     .files = shop_files(),
     .args = {"--stdin-path", "notes.txt"},
     .stdin_bytes = buffer,
     .expected_stderr = "error: --stdin-path must identify a .py or .pyi file\n",
     .expected_status = 2},
    {.name = "excluded_path_that_does_not_exist",
     .files = shop_files(),
     .args = {"--stdin-path", "build/gen.py"},
     .stdin_bytes = buffer,
     .expected_stderr = "error: --stdin-path is excluded by Dovo configuration: build/gen.py\n",
     .expected_status = 2},
    {.name = "excluded_path_as_json",
     .files = shop_files(),
     .args = {"--json", "--stdin-path", "build/gen.py"},
     .stdin_bytes = buffer,
     .expected_stdout = error_document(
         "configuration", "--stdin-path is excluded by Dovo configuration: build/gen.py"),
     .expected_status = 2},
    {.name = "absolute_path_outside_project_root",
     .files = shop_files(),
     .args = {"--stdin-path", "/outside/new.py"},
     .stdin_bytes = buffer,
     .expected_stderr = "error: invalid --stdin-path /outside/new.py: path \"/outside/new.py\" is "
                        "outside project root \"{root}/.\"\n",
     .expected_status = 2},
    {.name = "invalid_utf8_on_standard_input",
     .files = shop_files(),
     .args = {"--stdin-path", "pkg/orders.py"},
     .stdin_bytes = "state = \"plac\xe9\"\n",
     .expected_stderr =
         "error: failed to read standard input: stream did not contain valid UTF-8\n",
     .expected_status = 2},
    // The mode rule holds with real text on standard input too.
    {.name = "suppression_summary_refused",
     .files = shop_files(),
     .args = {"--suppression-summary", "--stdin-path", "pkg/orders.py"},
     .stdin_bytes = buffer,
     .expected_stderr = "error: --suppression-summary is not valid with --stdin-path\n",
     .expected_status = 2},
};

INSTANTIATE_TEST_SUITE_P(E2e, StandardInputE2e, ::testing::ValuesIn(standard_input_cases),
                         CaseName());

// A group between src/a.py and src2/b.py, and one between src2/b.py and
// lib/c.py; docs/ holds no Python file. The selector src does not touch
// src2, since selectors match whole path segments.
std::vector<FixtureFile> review_files() {
    return {
        {"pyproject.toml", "[tool.dovo]\nmin-lines = 3\n"},
        {"src/a.py", R"py(def load(path):
    with open(path) as handle:
        text = handle.read()
    return text.splitlines()
)py"},
        {"src2/b.py", R"py(def load_lines(path):
    with open(path) as handle:
        text = handle.read()
    return text.splitlines()


def parse(row):
    fields = row.split(",")
    name = fields[0].strip()
    return name, fields[1:]
)py"},
        {"lib/c.py", R"py(def parse_row(row):
    fields = row.split(",")
    name = fields[0].strip()
    return name, fields[1:]
)py"},
        {"docs/readme.txt", "Notes.\n"},
    };
}

const std::string load_finding =
    markdown_finding("3", "2 across 2 files", {"src/a.py:2-4", "src2/b.py:2-4"});
const std::string parse_finding =
    markdown_finding("3", "2 across 2 files", {"lib/c.py:2-4", "src2/b.py:8-10"});
const std::string one_group_summary = markdown_summary({"3", "18", "12", "1", "3", "25.00%"});

class FocusE2e : public ::testing::TestWithParam<E2eCase> {};

TEST_P(FocusE2e, Runs) {
    run_case(GetParam());
}

const E2eCase focus_cases[] = {
    // A focused group is reported whole, its unfocused occurrences included.
    {.name = "directory",
     .files = review_files(),
     .args = markdown + Args{"--focus", "src"},
     .expected_stdout = markdown_report(load_finding, one_group_summary),
     .expected_status = 1},
    {.name = "file_in_two_groups",
     .files = review_files(),
     .args = markdown + Args{"--focus", "src2/b.py"},
     .expected_stdout = markdown_report(parse_finding + load_finding,
                                        markdown_summary({"3", "18", "12", "2", "6", "50.00%"})),
     .expected_status = 1},
    {.name = "file",
     .files = review_files(),
     .args = markdown + Args{"--focus", "lib/c.py"},
     .expected_stdout = markdown_report(parse_finding, one_group_summary),
     .expected_status = 1},
    // Selectors are relative to the project root, not to the working directory.
    {.name = "from_subdirectory",
     .files = review_files(),
     .args = markdown + Args{"--focus", "lib", ".."},
     .expected_stdout = markdown_report(parse_finding, one_group_summary),
     .expected_status = 1,
     .working_directory = "src"},
    // A buffer that exists nowhere on disk can be the focus; its copy of
    // the parse body joins that group, and the load group is dropped.
    {.name = "on_new_file_buffer",
     .files = review_files(),
     .args = markdown + Args{"--stdin-path", "src/new.py", "--focus", "src/new.py"},
     .stdin_bytes = "def parse_cell(row):\n"
                    "    fields = row.split(\",\")\n"
                    "    name = fields[0].strip()\n"
                    "    return name, fields[1:]\n",
     .expected_stdout =
         markdown_report(markdown_finding("3", "3 across 3 files",
                                          {"lib/c.py:2-4", "src/new.py:2-4", "src2/b.py:8-10"}),
                         markdown_summary({"4", "22", "15", "1", "6", "40.00%"})),
     .expected_status = 1},
    // Errors name the selector as typed when it cannot be a project path,
    // and the first unmatched one in byte order otherwise.
    {.name = "project_root_refused",
     .files = review_files(),
     .args = {"--focus", "."},
     .expected_stderr =
         "error: invalid --focus path .: invalid serialized project-relative path \"\"\n",
     .expected_status = 2},
    {.name = "directory_without_python_files",
     .files = review_files(),
     .args = {"--focus", "docs"},
     .expected_stderr = "error: --focus does not match any Python source: docs\n",
     .expected_status = 2},
    {.name = "partial_segment_does_not_match",
     .files = review_files(),
     .args = {"--focus", "sr"},
     .expected_stderr = "error: --focus does not match any Python source: sr\n",
     .expected_status = 2},
    {.name = "first_unmatched_in_byte_order",
     .files = review_files(),
     .args = {"--focus", "src", "--focus", "zeta", "--focus", "alpha"},
     .expected_stderr = "error: --focus does not match any Python source: alpha\n",
     .expected_status = 2},
    {.name = "unmatched_as_json",
     .files = review_files(),
     .args = {"--json", "--focus", "docs"},
     .expected_stdout =
         error_document("configuration", "--focus does not match any Python source: docs"),
     .expected_status = 2},
};

INSTANTIATE_TEST_SUITE_P(E2e, FocusE2e, ::testing::ValuesIn(focus_cases), CaseName());

// The baseline removes the groups it accepts before the focus picks among
// the rest: a focused group the baseline accepts is not reported, a
// baselined group that gained a focused copy is reported whole, and a new
// group among unfocused files is not reported.
TEST(FocusE2eBaseline, FocusAppliesToTheGroupsTheBaselineLeaves) {
    const FixtureTree tree(review_files());
    RunOptions options;
    options.working_directory = tree.root();
    options.args = {"--write-baseline", "base.json"};
    ASSERT_EQ(run_dovo(options).exit_status, 0);

    tree.write({"src/d.py",
                "def parse_line(row):\n"
                "    fields = row.split(\",\")\n"
                "    name = fields[0].strip()\n"
                "    return name, fields[1:]\n"});
    const std::string area =
        "def area(shape):\n"
        "    width = shape.width\n"
        "    height = shape.height\n"
        "    return width * height\n";
    tree.write({"lib/e.py", area});
    tree.write({"lib/f.py", area});

    struct Row {
        std::string focus;
        std::string expected;
        int status;
    };
    const Row rows[] = {
        {"src",
         markdown_report(markdown_finding("3", "3 across 3 files",
                                          {"lib/c.py:2-4", "src/d.py:2-4", "src2/b.py:8-10"}),
                         markdown_summary({"6", "30", "21", "1", "6", "28.57%"})),
         1},
        {"src/a.py", markdown_report("", markdown_summary({"6", "30", "21", "0", "0", "0.00%"})),
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.focus);
        options.args = markdown + Args{"--baseline", "base.json", "--focus", row.focus};
        const ProcessOutput output = run_dovo(options);
        EXPECT_EQ(output.stdout_text, row.expected);
        EXPECT_EQ(output.stderr_text, "");
        EXPECT_EQ(output.exit_status, row.status);
    }
}

// The report's "analysis" echoes the virtual source and the focus
// selectors as resolved: one selector however often and however spelled.
struct JsonCase {
    std::string name;
    std::vector<FixtureFile> files;
    Args args;
    std::optional<std::string> stdin_bytes;
    std::string golden;  // below tests/e2e/golden/editor/
};

void PrintTo(const JsonCase& test_case, std::ostream* out) {
    *out << test_case.name;
}

class EditorJson : public ::testing::TestWithParam<JsonCase> {};

TEST_P(EditorJson, MatchesGoldenFile) {
    const JsonCase& test_case = GetParam();
    const FixtureTree tree(test_case.files);
    RunOptions options;
    options.args = test_case.args;
    options.working_directory = tree.root();
    options.stdin_bytes = test_case.stdin_bytes;
    const ProcessOutput output = run_dovo(options);
    ASSERT_FALSE(output.timed_out);
    expect_golden(output.stdout_text, "editor/" + test_case.golden);
    EXPECT_EQ(output.stderr_text, "");
    EXPECT_EQ(output.exit_status, 1);
}

const JsonCase json_cases[] = {
    // The new file is named by its project path, however the scan path and
    // the stdin path are spelled.
    {"new_file_buffer",
     shop_files(),
     {"--json", "--stdin-path", "pkg/new.py"},
     buffer,
     "new_file.json"},
    {"new_file_buffer_scanning_dot",
     shop_files(),
     {"--json", "--stdin-path", "pkg/new.py", "."},
     buffer,
     "new_file.json"},
    {"new_file_buffer_named_from_dot",
     shop_files(),
     {"--json", "--stdin-path", "./pkg/new.py", "."},
     buffer,
     "new_file.json"},
    {"new_file_buffer_named_with_doubled_and_dot_separators",
     shop_files(),
     {"--json", "--stdin-path", "./pkg//./new.py", "."},
     buffer,
     "new_file.json"},
    {"focus", review_files(), {"--json", "--focus", "src"}, std::nullopt, "focus.json"},
    {"focus_twice",
     review_files(),
     {"--json", "--focus", "src", "--focus", "src"},
     std::nullopt,
     "focus.json"},
    {"focus_spelled_twice",
     review_files(),
     {"--json", "--focus", "./src/", "--focus", "src"},
     std::nullopt,
     "focus.json"},
};

INSTANTIATE_TEST_SUITE_P(E2e, EditorJson, ::testing::ValuesIn(json_cases), CaseName());

}  // namespace
}  // namespace dovo::e2e
