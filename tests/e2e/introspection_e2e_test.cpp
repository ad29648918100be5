/*
 * Checks dovo's introspection modes end to end: --capabilities prints one fixed JSON document, and
 * --show-config prints the effective settings as text or JSON after merging defaults, a
 * pyproject.toml and command-line flags. Each row is an E2eCase passed to run_case, which builds
 * the fixture, runs the binary in it and compares standard output, standard error and exit status.
 * In args and expected texts "{root}" stands for the fixture root.
 */
#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace dovo::e2e {
namespace {

// The exact --capabilities output, two-space indented and ending in a line feed, with formats and
// features in alphabetical order. Two rows share it, so a change to the reported formats, features
// or schema lists needs only this string updated.
const char* const capabilities_document =
    "{\n"
    "  \"schema_version\": 1,\n"
    "  \"tool_version\": \"2.2.2\",\n"
    "  \"report_schema_versions\": [\n"
    "    4\n"
    "  ],\n"
    "  \"baseline_schema_versions\": [\n"
    "    1\n"
    "  ],\n"
    "  \"error_schema_versions\": [\n"
    "    1\n"
    "  ],\n"
    "  \"finding_fingerprint_versions\": [\n"
    "    1\n"
    "  ],\n"
    "  \"formats\": [\n"
    "    \"json\",\n"
    "    \"markdown\",\n"
    "    \"sarif\",\n"
    "    \"text\"\n"
    "  ],\n"
    "  \"features\": [\n"
    "    \"baseline-prune\",\n"
    "    \"baseline-status\",\n"
    "    \"focus\",\n"
    "    \"keep-going\",\n"
    "    \"multi-report\",\n"
    "    \"no-fail-on-findings\",\n"
    "    \"stdin-path\",\n"
    "    \"workers-auto\"\n"
    "  ]\n"
    "}\n";

const FixtureFile configured_project = {"pyproject.toml",
                                        "[project]\nname = \"demo\"\n\n"
                                        "[tool.dovo]\n"
                                        "min-lines = 6\n"
                                        "ignore-imports = false\n"
                                        "exclude = [\"build/\", \"*_pb2.py\"]\n"
                                        "baseline = \"debt/base.json\"\n"};

// Parameterised over E2eCase; the rows come from introspection_cases.
class IntrospectionE2e : public ::testing::TestWithParam<E2eCase> {};

// expected_status defaults to 0, so every introspection row expects a successful run.
TEST_P(IntrospectionE2e, Runs) {
    run_case(GetParam());
}

const E2eCase introspection_cases[] = {
    {.name = "capabilities", .args = {"--capabilities"}, .expected_stdout = capabilities_document},
    {.name = "capabilities_ignores_a_broken_configuration",
     .files = {{"pyproject.toml", "[tool.dovo]\nmin-lines = \"x\"\n"}},
     .args = {"--capabilities"},
     .expected_stdout = capabilities_document},
    {.name = "show_config_defaults",
     .files = {{"a.py", "x = 1\n"}},
     .args = {"--show-config", "{root}"},
     .expected_stdout = "Project root: {root}\n"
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
    {.name = "show_config_from_file_and_command_line",
     .files = {configured_project, {"src/a.py", "x = 1\n"}},
     .args = {"--show-config", "--hidden", "--min-lines", "7", "{root}/src"},
     .expected_stdout = "Project root: {root}\n"
                        "Configuration: {root}/pyproject.toml\n"
                        "Min lines: 7\n"
                        "Ignore comments: true\n"
                        "Ignore docstrings: true\n"
                        "Ignore imports: false\n"
                        "Ignore signatures: true\n"
                        "Same-file detection: true\n"
                        "Hidden files: true\n"
                        "Exclude:\n"
                        "  build/\n"
                        "  *_pb2.py\n"
                        "Baseline: {root}/debt/base.json\n"},
    {.name = "show_config_command_line_baseline_wins",
     .files = {configured_project},
     .args = {"--show-config", "--baseline", "b.json", "{root}"},
     .expected_stdout = "Project root: {root}\n"
                        "Configuration: {root}/pyproject.toml\n"
                        "Min lines: 6\n"
                        "Ignore comments: true\n"
                        "Ignore docstrings: true\n"
                        "Ignore imports: false\n"
                        "Ignore signatures: true\n"
                        "Same-file detection: true\n"
                        "Hidden files: false\n"
                        "Exclude:\n"
                        "  build/\n"
                        "  *_pb2.py\n"
                        "Baseline: b.json\n"},
    {.name = "show_config_no_config",
     .files = {configured_project},
     .args = {"--show-config", "--no-config", "{root}"},
     .expected_stdout = "Project root: {root}\n"
                        "Configuration: disabled (--no-config)\n"
                        "Min lines: 4\n"
                        "Ignore comments: true\n"
                        "Ignore docstrings: true\n"
                        "Ignore imports: true\n"
                        "Ignore signatures: true\n"
                        "Same-file detection: true\n"
                        "Hidden files: false\n"
                        "Exclude: none\n"
                        "Baseline: disabled\n"},
    {.name = "show_config_json_no_config",
     .files = {configured_project},
     .args = {"--show-config", "--json", "--no-config", "{root}"},
     .expected_stdout = "{\n"
                        "  \"configuration\": {\n"
                        "    \"path\": null,\n"
                        "    \"state\": \"disabled\"\n"
                        "  },\n"
                        "  \"project_root\": \"{root}\",\n"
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
                        "}\n"},
    {.name = "show_config_json_file",
     .files = {configured_project},
     .args = {"--show-config", "--format", "json", "--exclude", "gen/", "{root}"},
     .expected_stdout = "{\n"
                        "  \"configuration\": {\n"
                        "    \"path\": \"{root}/pyproject.toml\",\n"
                        "    \"state\": \"file\"\n"
                        "  },\n"
                        "  \"project_root\": \"{root}\",\n"
                        "  \"schema_version\": 1,\n"
                        "  \"settings\": {\n"
                        "    \"baseline\": \"{root}/debt/base.json\",\n"
                        "    \"exclude\": [\n"
                        "      \"gen/\"\n"
                        "    ],\n"
                        "    \"hidden\": false,\n"
                        "    \"ignore_comments\": true,\n"
                        "    \"ignore_docstrings\": true,\n"
                        "    \"ignore_imports\": false,\n"
                        "    \"ignore_signatures\": true,\n"
                        "    \"min_lines\": 6,\n"
                        "    \"same_file\": true\n"
                        "  }\n"
                        "}\n"},
};

// CaseName names each instance after its row, so names must be unique valid test names; a failing
// row shows as E2e/IntrospectionE2e.Runs/<name>.
INSTANTIATE_TEST_SUITE_P(E2e, IntrospectionE2e, ::testing::ValuesIn(introspection_cases),
                         CaseName());

}  // namespace
}  // namespace dovo::e2e
