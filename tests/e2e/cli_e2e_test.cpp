#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "e2e/golden.h"
#include "e2e/harness.h"

namespace dovo::e2e {
namespace {

std::string usage_error(const std::string& message) {
    return "error: " + message +
           "\n\nUsage: dovo [OPTIONS] [PATH]...\n\nFor more information, try '--help'.\n";
}

class CommandLine : public ::testing::TestWithParam<E2eCase> {};

TEST_P(CommandLine, Runs) {
    run_case(GetParam());
}

const E2eCase command_line_cases[] = {
    {.name = "version", .args = {"--version"}, .expected_stdout = "dovo 2.2.2\n"},
    {.name = "short_version", .args = {"-V"}, .expected_stdout = "dovo 2.2.2\n"},
    // Usage errors never produce the JSON error document, even when JSON is asked for.
    {.name = "json_with_format_is_a_usage_error",
     .args = {"--json", "--format", "text"},
     .expected_stderr = usage_error("'--format <FORMAT>' cannot be used with '--json'"),
     .expected_status = 2},
    {.name = "capabilities_must_stand_alone",
     .args = {"--capabilities", "--json"},
     .expected_stderr = usage_error("'--capabilities' must be the only argument"),
     .expected_status = 2},
    {.name = "negative_workers_in_equals_form_reach_the_value_parser",
     .args = {"--json", "--workers=-1"},
     .expected_stderr = usage_error(
         "invalid value \"-1\" for '--workers <N|auto>': worker count must be a positive integer "
         "or 'auto'"),
     .expected_status = 2},
    {.name = "min_lines_out_of_range",
     .args = {"--min-lines", "4294967296"},
     .expected_stderr = usage_error(
         "invalid value \"4294967296\" for '--min-lines <N>': must be a decimal integer from 0 "
         "to 4294967295"),
     .expected_status = 2},
    {.name = "unknown_option",
     .args = {"--min-line", "4"},
     .expected_stderr = usage_error("unknown option \"--min-line\""),
     .expected_status = 2},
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
