// End-to-end checks of --suppression-status: the binary audits a small
// project's suppression regions in text and JSON, sets its exit status for
// stale regions with --fail-on-stale, and writes its JSON document to
// --report files.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/golden.h"
#include "e2e/harness.h"

namespace dovo::e2e {
namespace {

// Three regions in a.py: one around a copy of b.py's fetch body (active),
// one around code found nowhere else (stale), and one open to the end of
// the file around a copy of b.py's size body (active).
const std::vector<FixtureFile> regions_project = {
    {"a.py", R"py(def load(path):
    # dovo: disable
    rows = read(path)
    rows = clean(rows)
    rows = sort(rows)
    return rows
    # dovo: enable


def other():
    # dovo: disable
    value = 1
    value = value + 2
    value = value * 3
    return value
    # dovo: enable


# dovo: disable
def tail(items):
    count = len(items)
    count = count + 10
    count = count * 20
    return count
)py"},
    {"b.py", R"py(def fetch(path):
    rows = read(path)
    rows = clean(rows)
    rows = sort(rows)
    return rows


def size(items):
    count = len(items)
    count = count + 10
    count = count * 20
    return count
)py"},
};

const std::string status_text =
    "Suppression status\n"
    "Files: 2\n"
    "Total suppressions: 3\n"
    "Active suppressions: 2\n"
    "Stale suppressions: 1\n"
    "active: a.py:2-7 (enable)\n"
    "stale: a.py:11-16 (enable)\n"
    "active: a.py:19-EOF (eof)\n";

const std::string status_json = R"json({
  "schema_version": 1,
  "tool_version": "2.2.2",
  "files": 2,
  "analysis": {
    "min_lines": 4,
    "ignore_comments": true,
    "ignore_docstrings": true,
    "ignore_imports": true,
    "ignore_signatures": true,
    "same_file": true,
    "hidden": false,
    "exclude": [],
    "ignore_files": true
  },
  "summary": {
    "total": 3,
    "active": 2,
    "stale": 1
  },
  "regions": [
    {
      "path": "a.py",
      "start_line": 2,
      "end_line": 7,
      "termination": "enable",
      "status": "active"
    },
    {
      "path": "a.py",
      "start_line": 11,
      "end_line": 16,
      "termination": "enable",
      "status": "stale"
    },
    {
      "path": "a.py",
      "start_line": 19,
      "end_line": null,
      "termination": "eof",
      "status": "active"
    }
  ]
}
)json";

class SuppressionStatusE2e : public ::testing::TestWithParam<E2eCase> {};

TEST_P(SuppressionStatusE2e, Runs) {
    run_case(GetParam());
}

const E2eCase suppression_status_cases[] = {
    {.name = "text",
     .files = regions_project,
     .args = {"--suppression-status"},
     .expected_stdout = status_text},
    {.name = "json",
     .files = regions_project,
     .args = {"--suppression-status", "--json"},
     .expected_stdout = status_json},
    {.name = "stale_fails_with_fail_on_stale",
     .files = regions_project,
     .args = {"--suppression-status", "--fail-on-stale"},
     .expected_stdout = status_text,
     .expected_status = 1},
    {.name = "nothing_stale_passes_fail_on_stale",
     .files = regions_project,
     .args = {"--suppression-status", "--fail-on-stale", "b.py"},
     .expected_stdout = "Suppression status\nFiles: 1\nTotal suppressions: 0\n"
                        "Active suppressions: 0\nStale suppressions: 0\n"},
    // The command line's settings reach the audit: no copy is five lines long.
    {.name = "settings_from_the_command_line",
     .files = regions_project,
     .args = {"--suppression-status", "--min-lines", "5"},
     .expected_stdout = "Suppression status\nFiles: 2\nTotal suppressions: 3\n"
                        "Active suppressions: 0\nStale suppressions: 3\n"
                        "stale: a.py:2-7 (enable)\nstale: a.py:11-16 (enable)\n"
                        "stale: a.py:19-EOF (eof)\n"},
    // The parser refuses the scan options beside --suppression-status; the
    // output format is the mode's own check.
    {.name = "sarif_refused",
     .files = regions_project,
     .args = {"--suppression-status", "--format", "sarif"},
     .expected_stderr = "error: --suppression-status supports only text or JSON output\n",
     .expected_status = 2},
    {.name = "configuration_error_json",
     .files = regions_project,
     .args = {"--suppression-status", "--json", "--config", "missing.toml"},
     .expected_stdout = error_document("configuration",
                                       "failed to load configuration: configuration file does "
                                       "not exist: \"{root}/missing.toml\""),
     .expected_status = 2},
    {.name = "report_not_json_refused",
     .files = regions_project,
     .args = {"--suppression-status", "--report", "markdown=out.md"},
     .expected_stderr =
         "error: --suppression-status supports only json=PATH supplemental reports\n",
     .expected_status = 2},
    {.name = "report_over_a_source_refused",
     .files = regions_project,
     .args = {"--suppression-status", "--report", "json=b.py"},
     .expected_stderr = "error: --report destination overlaps an input path: b.py\n",
     .expected_status = 2},
};

INSTANTIATE_TEST_SUITE_P(E2e, SuppressionStatusE2e, ::testing::ValuesIn(suppression_status_cases),
                         CaseName());

// The text report on standard output, the JSON document in the report file,
// and the exit status of the audit.
TEST(SuppressionStatusReports, JsonDocumentWrittenToTheTarget) {
    const FixtureTree tree(regions_project);
    const ProcessOutput output =
        run_dovo({.args = {"--suppression-status", "--fail-on-stale", "--report", "json=out.json"},
                  .working_directory = tree.root()});
    EXPECT_EQ(output.stdout_text, status_text);
    EXPECT_EQ(output.stderr_text, "");
    EXPECT_EQ(output.exit_status, 1);
    EXPECT_EQ(read_text(tree.root() / "out.json"), status_json);
}

}  // namespace
}  // namespace dovo::e2e
