#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "e2e/golden.h"
#include "e2e/harness.h"
#include "support/argument_rules.h"

namespace dovo::e2e {
namespace {

std::string usage_error(const std::string& message) {
    return "error: " + message +
           "\n\nUsage: dovo [OPTIONS] [PATH]...\n\nFor more information, try '--help'.\n";
}

// The shared rows of command-line rules, through the real binary. The rules
// run before the configuration is read, so the broken pyproject.toml in the
// tree is never the error of a refused command line; a command line that
// every rule lets through gets as far as reading it.
const FixtureFile broken_config = {"pyproject.toml", "[tool.dovo]\nmin-lines = \"many\"\n"};
const std::string broken_config_message =
    "failed to load configuration: failed to parse configuration \"{root}/./pyproject.toml\": "
    "invalid type for \"min-lines\" in [tool.dovo] at line 2, column 13: expected an integer, "
    "found a string";

E2eCase end_to_end(const ArgumentRow& row) {
    E2eCase test_case{.name = row.name,
                      .files = {broken_config, {"a.py", "x = 1\n"}},
                      .args = row.args,
                      .expected_status = 2};
    switch (row.outcome) {
        case ArgumentOutcome::Exit:
            test_case.expected_stdout = row.text;
            test_case.expected_status = 0;
            break;
        case ArgumentOutcome::UsageError:
            test_case.expected_stderr = usage_error(row.text);
            break;
        case ArgumentOutcome::RuleError:
        case ArgumentOutcome::Accepted: {
            const std::string& message =
                row.outcome == ArgumentOutcome::RuleError ? row.text : broken_config_message;
            if (row.json) {
                test_case.expected_stdout = error_document("configuration", message);
            } else {
                test_case.expected_stderr = "error: " + message + "\n";
            }
            break;
        }
    }
    return test_case;
}

std::vector<E2eCase> argument_cases() {
    std::vector<E2eCase> cases;
    for (const ArgumentRow& row : argument_rows())
        cases.push_back(end_to_end(row));
    return cases;
}

class ArgumentRules : public ::testing::TestWithParam<E2eCase> {};

TEST_P(ArgumentRules, Runs) {
    run_case(GetParam());
}

INSTANTIATE_TEST_SUITE_P(E2e, ArgumentRules, ::testing::ValuesIn(argument_cases()), CaseName());

class CommandLine : public ::testing::TestWithParam<E2eCase> {};

TEST_P(CommandLine, Runs) {
    run_case(GetParam());
}

const E2eCase command_line_cases[] = {
    {.name = "invalid_utf8_on_standard_input",
     .files = {{"a.py", "x = 1\n"}},
     .args = {"--json", "--stdin-path", "a.py"},
     .stdin_bytes = "x = '\xff'\n",
     .expected_stderr =
         "error: failed to read standard input: stream did not contain valid UTF-8\n",
     .expected_status = 2},
    // Without --stdin-path standard input is never read, so its bytes do not matter.
    {.name = "standard_input_untouched_without_stdin_path",
     .files = {{"a.py", "x = 1\n"}},
     .args = {"--list-files"},
     .stdin_bytes = "\xff\xfe",
     .expected_stdout = "a.py\n"},
};

INSTANTIATE_TEST_SUITE_P(E2e, CommandLine, ::testing::ValuesIn(command_line_cases), CaseName());

// Help goes to standard output and wins over anything after it; its text is
// compared with tests/e2e/golden/help.txt and help_short.txt. After an
// intended change of the options, regenerate them with
//   DOVO_UPDATE_GOLDEN=1 dovo_tests --gtest_filter='CommandLineHelp*'
// and read the diff before committing.
TEST(CommandLineHelp, MatchesGoldenFiles) {
    const std::pair<const char*, const char*> forms[] = {{"--help", "help.txt"},
                                                         {"-h", "help_short.txt"}};
    for (const auto& [flag, golden] : forms) {
        SCOPED_TRACE(flag);
        RunOptions options;
        options.args = {flag, "--bogus"};
        const ProcessOutput output = run_dovo(options);
        EXPECT_EQ(output.exit_status, 0);
        EXPECT_EQ(output.stderr_text, "");
        expect_golden(output.stdout_text, golden);
    }
}

}  // namespace
}  // namespace dovo::e2e
