/*
 * Runs the dovo binary end to end on small fixture trees with a bad configuration, and checks its
 * exact output and exit status. Each row of the E2eCase array goes through run_case in a
 * value-parameterised suite, so a new check is one more array entry. With --json a configuration
 * error is a JSON error document on standard output. Otherwise, Markdown output included, it is
 * one "error:" line on standard error. Either way the status is 2.
 */
#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace dovo::e2e {
namespace {

// The fixture most failing rows share: min-lines = 0 is refused when the configuration loads, with
// "min-lines must be at least 1".
const FixtureFile zero_min_lines = {"pyproject.toml", "[tool.dovo]\nmin-lines = 0\n"};

class ConfigE2e : public ::testing::TestWithParam<E2eCase> {};

// Every case runs through the same harness call. Differences live only in the row's files,
// arguments and expected streams.
TEST_P(ConfigE2e, Runs) {
    run_case(GetParam());
}

const E2eCase config_cases[] = {
    {.name = "error_in_text_on_stderr",
     .files = {zero_min_lines},
     .args = {"--show-config"},
     .expected_stderr = "error: failed to load configuration: min-lines must be at least 1\n",
     .expected_status = 2},
    {.name = "error_in_json_on_stdout",
     .files = {zero_min_lines},
     .args = {"--show-config", "--json"},
     .expected_stdout = "{\n"
                        "  \"schema_version\": 1,\n"
                        "  \"tool_version\": \"2.2.2\",\n"
                        "  \"error\": {\n"
                        "    \"kind\": \"configuration\",\n"
                        "    \"message\": \"failed to load configuration: min-lines must be at "
                        "least 1\"\n"
                        "  }\n"
                        "}\n",
     .expected_status = 2},
    {.name = "text_scan_error_has_no_total_time",
     .files = {zero_min_lines, {"a.py", "x = 1\n"}},
     .args = {},
     .expected_stderr = "error: failed to load configuration: min-lines must be at least 1\n",
     .expected_status = 2},
    {.name = "markdown_scan_error_is_text_on_stderr",
     .files = {zero_min_lines},
     .args = {"--format", "markdown"},
     .expected_stderr = "error: failed to load configuration: min-lines must be at least 1\n",
     .expected_status = 2},
    {.name = "command_line_overrides_a_zero_in_the_file",
     .files = {zero_min_lines},
     .args = {"--show-config", "--min-lines", "5", "{root}"},
     .expected_stdout = "Project root: {root}\n"
                        "Configuration: {root}/pyproject.toml\n"
                        "Min lines: 5\n"
                        "Ignore comments: true\n"
                        "Ignore docstrings: true\n"
                        "Ignore imports: true\n"
                        "Ignore signatures: true\n"
                        "Same-file detection: true\n"
                        "Hidden files: false\n"
                        "Exclude: none\n"
                        "Baseline: disabled\n"},
    {.name = "missing_start_path_quoted_in_json",
     .files = {},
     .args = {"--list-files", "--json", "missing"},
     .expected_stdout = "{\n"
                        "  \"schema_version\": 1,\n"
                        "  \"tool_version\": \"2.2.2\",\n"
                        "  \"error\": {\n"
                        "    \"kind\": \"configuration\",\n"
                        "    \"message\": \"failed to load configuration: configuration search "
                        "path does not exist: \\\"{root}/missing\\\"\"\n"
                        "  }\n"
                        "}\n",
     .expected_status = 2},
    {.name = "explicit_config_with_another_name",
     .files = {{"setup.cfg", "[tool.dovo]\n"}},
     .args = {"--show-config", "--config", "{root}/setup.cfg"},
     .expected_stderr = "error: failed to load configuration: configuration file must be named "
                        "pyproject.toml: \"{root}/setup.cfg\"\n",
     .expected_status = 2},
};

INSTANTIATE_TEST_SUITE_P(E2e, ConfigE2e, ::testing::ValuesIn(config_cases), CaseName());

}  // namespace
}  // namespace dovo::e2e
