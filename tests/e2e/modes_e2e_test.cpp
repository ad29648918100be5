/*
 * Checks that conflicting mode and format flags are refused with status 2 and the expected
 * message. rule_cases expands a compact RuleRow table into E2eCase rows that all share the same
 * fixture. A row whose effective format is JSON expects the error document on standard output;
 * every other row expects "error: " plus the message on standard error.
 */
#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace dovo::e2e {
namespace {

// One refused combination: the test name, the flags without any path, the message dovo prints, and
// where that message is expected to appear.
struct RuleRow {
    std::string name;
    std::vector<std::string> args;
    std::string message;
    bool json;  // the effective format is json: the error document on stdout
};

// The rules run before the configuration is read, so a broken
// pyproject.toml in the tree must never be the reported error.
const FixtureFile broken_config = {"pyproject.toml", "[tool.dovo]\nmin-lines = \"many\"\n"};

// Builds the cases at instantiation time. Each fixture holds the broken pyproject.toml and one
// Python file, so a rule that were checked too late would show up as a configuration or scan
// result instead of the expected message.
std::vector<E2eCase> rule_cases() {
    // json is true for "--format json" as well as "--json", as color_auto_format_json shows. In
    // earliest_rule_wins both --summary-only and --suppression-summary are invalid with SARIF, yet
    // only the --summary-only message is expected, so rules are checked in a fixed order and the
    // first to fail is the one reported.
    const std::vector<RuleRow> rows = {
        {"summary_only_sarif",
         {"--summary-only", "--format", "sarif"},
         "--summary-only supports only text or JSON primary output",
         false},
        {"summary_only_markdown",
         {"--summary-only", "--format", "markdown"},
         "--summary-only supports only text or JSON primary output",
         false},
        {"suppression_summary_markdown",
         {"--suppression-summary", "--format", "markdown"},
         "--suppression-summary is only valid with text output",
         false},
        {"suppression_summary_json",
         {"--suppression-summary", "--json"},
         "--suppression-summary is only valid with text output",
         true},
        {"fail_on_stale_prune",
         {"--prune-baseline", "b.json", "--fail-on-stale"},
         "--fail-on-stale is not valid with --prune-baseline",
         false},
        {"fail_on_stale_prune_json",
         {"--prune-baseline", "b.json", "--fail-on-stale", "--json"},
         "--fail-on-stale is not valid with --prune-baseline",
         true},
        {"fail_on_stale_write_baseline",
         {"--write-baseline", "b.json", "--fail-on-stale"},
         "--fail-on-stale is not valid with --write-baseline",
         false},
        {"fail_on_stale_list_files_json",
         {"--list-files", "--fail-on-stale", "--json"},
         "--fail-on-stale is not valid with --list-files",
         true},
        {"suppression_summary_stdin",
         {"--suppression-summary", "--stdin-path", "x.py"},
         "--suppression-summary is not valid with --stdin-path",
         false},
        {"suppression_summary_keep_going",
         {"--suppression-summary", "--keep-going"},
         "--suppression-summary is not valid with --keep-going",
         false},
        {"fail_on_stale_stdin",
         {"--fail-on-stale", "--stdin-path", "x.py"},
         "--fail-on-stale is not valid with --stdin-path",
         false},
        {"fail_on_stale_stdin_json",
         {"--fail-on-stale", "--stdin-path", "x.py", "--json"},
         "--fail-on-stale is not valid with --stdin-path",
         true},
        {"fail_on_stale_keep_going",
         {"--fail-on-stale", "--keep-going"},
         "--fail-on-stale is not valid with --keep-going",
         false},
        {"fail_on_stale_keep_going_json",
         {"--fail-on-stale", "--keep-going", "--json"},
         "--fail-on-stale is not valid with --keep-going",
         true},
        {"list_files_show_source",
         {"--list-files", "--show-source"},
         "--show-source is not valid with --list-files",
         false},
        {"show_config_show_source_json",
         {"--show-config", "--show-source", "--json"},
         "--show-source is not valid with --show-config",
         true},
        {"baseline_status_color",
         {"--baseline-status", "b.json", "--color", "never"},
         "--color is not valid with --baseline-status",
         false},
        {"prune_color_json",
         {"--prune-baseline", "b.json", "--color", "always", "--json"},
         "--color is not valid with --prune-baseline",
         true},
        {"show_config_markdown",
         {"--show-config", "--format", "markdown"},
         "--show-config supports only text or JSON output",
         false},
        {"baseline_status_sarif",
         {"--baseline-status", "b.json", "--format", "sarif"},
         "--baseline-status supports only text or JSON output",
         false},
        {"color_markdown_scan",
         {"--color", "always", "--format", "markdown"},
         "--color is only valid with text output",
         false},
        {"color_json_scan",
         {"--color", "always", "--json"},
         "--color is only valid with text output",
         true},
        {"color_auto_format_json",
         {"--color", "auto", "--format", "json"},
         "--color is only valid with text output",
         true},
        {"earlier_rule_wins",
         {"--summary-only", "--suppression-summary", "--format", "sarif"},
         "--summary-only supports only text or JSON primary output",
         false},
    };
    std::vector<E2eCase> cases;
    for (const auto& row : rows) {
        // Every row expects status 2; both output texts default to empty, so the branch below
        // fills in exactly one stream and the other must stay empty.
        E2eCase test_case{.name = row.name,
                          .files = {broken_config, {"a.py", "x = 1\n"}},
                          .args = row.args,
                          .expected_status = 2};
        if (row.json) {
            // The kind is "configuration" for every rule error and no path is given, so
            // error_document leaves "path" out.
            test_case.expected_stdout = error_document("configuration", row.message);
        } else {
            test_case.expected_stderr = "error: " + row.message + "\n";
        }
        cases.push_back(std::move(test_case));
    }
    return cases;
}

// Parameterised over the generated E2eCase rows.
class ModeRulesE2e : public ::testing::TestWithParam<E2eCase> {};

TEST_P(ModeRulesE2e, Runs) {
    run_case(GetParam());
}

// rule_cases() runs once when the suite is registered; CaseName uses each row's name as the test
// name, so the names in the table must be unique.
INSTANTIATE_TEST_SUITE_P(E2e, ModeRulesE2e, ::testing::ValuesIn(rule_cases()), CaseName());

}  // namespace
}  // namespace dovo::e2e
