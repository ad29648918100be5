// End-to-end checks that a run never reports success when it failed: its
// output could not be written, or it ran out of memory. Each case runs dovo
// under a small shell wrapper that sets up the hostile surroundings.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/harness.h"

namespace dovo::e2e {
namespace {

struct HostileCase {
    std::string name;
    std::string wrapper;  // shell code; "$@" is the dovo command line
    std::vector<std::string> args;
    std::string expected_stdout;
    std::string expected_stderr;
    int expected_status;
};

void PrintTo(const HostileCase& test_case, std::ostream* out) {
    *out << test_case.name;
}

class Hostile : public ::testing::TestWithParam<HostileCase> {};

const char kDuplicated[] = "def f(x):\n    y = x + 1\n    z = y * 2\n    w = z - 3\n    return w\n";

TEST_P(Hostile, FailsWithStatusTwoAndSaysWhy) {
    const HostileCase& c = GetParam();
    const FixtureTree tree({{"a.py", kDuplicated}, {"b.py", kDuplicated}});
    RunOptions options;
    options.args = {"-c", c.wrapper, "sh", DOVO_BINARY};
    options.args.insert(options.args.end(), c.args.begin(), c.args.end());
    options.working_directory = tree.root();
    const ProcessOutput output = run_process("/bin/sh", options);
    ASSERT_FALSE(output.timed_out);
    EXPECT_EQ(output.stdout_text, c.expected_stdout);
    EXPECT_EQ(output.stderr_text, c.expected_stderr);
    EXPECT_EQ(output.exit_status, c.expected_status);
}

const HostileCase unwritable_cases[] = {
    {"full_disk",
     "exec \"$@\" >/dev/full",
     {"--json"},
     "",
     "error: failed to write standard output: No space left on device\n",
     2},
    {"full_disk_for_help",
     "exec \"$@\" >/dev/full",
     {"--version"},
     "",
     "error: failed to write standard output: No space left on device\n",
     2},
    {"closed_output",
     "exec \"$@\" >&-",
     {"--summary-only"},
     "",
     "error: failed to write standard output: Bad file descriptor\n",
     2},
    // With SIGPIPE ignored a write to a closed pipe fails instead of ending
    // the process. The reader has long exited when dovo starts; the wrapper
    // reports dovo's status after the pipe.
    {"broken_pipe",
     "trap '' PIPE; { sleep 0.5; \"$@\"; echo \"status $?\" >&2; } | :",
     {"--json"},
     "",
     "error: failed to write standard output: Broken pipe\nstatus 2\n",
     0},
    // An unwritable standard error cannot be told why, but the status says it.
    {"unwritable_error_stream",
     "exec \"$@\" 2>/dev/full",
     {"--min-lines", "99", "nowhere"},
     "",
     "",
     2},
};

INSTANTIATE_TEST_SUITE_P(Unwritable, Hostile, ::testing::ValuesIn(unwritable_cases), CaseName());

// A source too large for the address space given: the run ends with an
// internal error in its output form instead of aborting.
TEST(OutOfMemory, EndsTheRunWithAnInternalError) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#else
    std::string big;
    for (int i = 0; i < 4'000'000; ++i)
        big += "x = 1\n";
    const FixtureTree tree({{"big.py", big}, {"copy.py", big}});
    struct Case {
        std::vector<std::string> args;
        std::string expected_stdout;
        std::string expected_stderr;
    };
    const Case cases[] = {
        {{"--json", "--workers", "1"}, error_document("internal", "out of memory"), ""},
        {{"--workers", "2", "--keep-going"}, "", "error: out of memory\n"},
    };
    for (const Case& c : cases) {
        RunOptions options;
        options.args = {"-c", "ulimit -v 400000; exec \"$@\"", "sh", DOVO_BINARY};
        options.args.insert(options.args.end(), c.args.begin(), c.args.end());
        options.working_directory = tree.root();
        const ProcessOutput output = run_process("/bin/sh", options);
        ASSERT_FALSE(output.timed_out);
        EXPECT_EQ(output.stdout_text, c.expected_stdout);
        EXPECT_EQ(output.stderr_text, c.expected_stderr);
        EXPECT_EQ(output.exit_status, 2);
    }
#endif
}

}  // namespace
}  // namespace dovo::e2e
