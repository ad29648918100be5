/*
 * Tests the end-to-end harness itself, mostly by running /bin/sh scripts through run_process and
 * checking the captured streams, exit status, timeout, environment and working directory. Further
 * tests cover FixtureTree creation and removal, with_root substitution and the elapsed_time_length
 * parser that expect_text relies on.
 */
#include "e2e/harness.h"

#include <gtest/gtest.h>

namespace dovo::e2e {
namespace {

// Passes the script after "-c", so the program run is "sh -c script"; callers then add input,
// environment, directory or timeout to the returned options.
RunOptions shell(std::string script) {
    RunOptions options;
    options.args = {"-c", std::move(script)};
    return options;
}

// Each stream gets far more data than a pipe buffer holds, so if the harness drained one pipe to
// its end before reading the other, the child would block on the full one and the run would time
// out instead of exiting 3.
TEST(E2eHarness, LargeOutputOnBothStreamsDoesNotDeadlock) {
    // Far beyond a pipe buffer on each side, written interleaved.
    auto options = shell(
        "i=0; while [ $i -lt 4000 ]; do echo out-line-$i; echo err-line-$i >&2; "
        "i=$((i+1)); done; exit 3");
    const auto output = run_process("/bin/sh", options);
    EXPECT_FALSE(output.timed_out);
    EXPECT_EQ(output.exit_status, 3);
    EXPECT_EQ(std::count(output.stdout_text.begin(), output.stdout_text.end(), '\n'), 4000);
    EXPECT_EQ(std::count(output.stderr_text.begin(), output.stderr_text.end(), '\n'), 4000);
}

// wc prints only after end of input, so "300000" shows that every byte was written and the pipe
// was closed; after reset the input is /dev/null and the count is 0.
TEST(E2eHarness, StandardInputIsFedCompletelyAndClosed) {
    auto options = shell("wc -c");
    options.stdin_bytes = std::string(300'000, 'x');
    EXPECT_EQ(run_process("/bin/sh", options).stdout_text, "300000\n");
    options.stdin_bytes.reset();
    EXPECT_EQ(run_process("/bin/sh", options).stdout_text, "0\n");
}

// The shell exits without reading, so most of the megabyte can never be written; the harness has
// to survive the reader going away and still report the child's status.
TEST(E2eHarness, UnreadInputDoesNotHurtTheCaller) {
    auto options = shell("exit 0");
    options.stdin_bytes = std::string(1'000'000, 'x');
    EXPECT_EQ(run_process("/bin/sh", options).exit_status, 0);
}

// NO_COLOR is expected unset without being named, because the harness removes colour variables;
// HOME is removed explicitly and EXTRA added. marker.txt has no line feed, so echo's output
// continues its line.
TEST(E2eHarness, EnvironmentAndWorkingDirectory) {
    const FixtureTree tree(std::vector<FixtureFile>{{"sub/marker.txt", "here"}});
    auto options =
        shell("cat marker.txt; echo \" ${NO_COLOR-unset} ${EXTRA-unset} ${HOME-unset}\"");
    options.working_directory = tree.root() / "sub";
    options.set_environment = {{"EXTRA", "on"}};
    options.unset_environment = {"HOME"};
    EXPECT_EQ(run_process("/bin/sh", options).stdout_text, "here unset on unset\n");
}

// sleep outlives the 200 ms timeout, so the child is killed; the status follows the 128 + signal
// rule, with 9 for SIGKILL.
TEST(E2eHarness, TimeoutKillsTheChild) {
    auto options = shell("sleep 30");
    options.timeout = std::chrono::milliseconds(200);
    const auto output = run_process("/bin/sh", options);
    EXPECT_TRUE(output.timed_out);
    EXPECT_EQ(output.exit_status, 128 + 9);
}

TEST(E2eHarness, FixtureTreeIsRemoved) {
    std::filesystem::path root;
    {
        const FixtureTree tree(std::vector<FixtureFile>{{"a/b.py", "x = 1\n"}, {"empty/", ""}});
        root = tree.root();
        EXPECT_TRUE(std::filesystem::is_regular_file(root / "a/b.py"));
        EXPECT_TRUE(std::filesystem::is_directory(root / "empty"));
        EXPECT_EQ(with_root("{root}/x {root}", root), root.string() + "/x " + root.string());
    }
    EXPECT_FALSE(std::filesystem::exists(root));
}

// A time is digits, optional decimals with a digit on each side, one space and a known unit; the
// length covers only that prefix, so "3 ms more" gives 4 and "10 seconds" gives 4 for "10 s".
TEST(E2eHarness, ElapsedTimeLengthTakesTheTimeAtTheStartOnly) {
    const struct {
        std::string_view text;
        size_t length;
    } cases[] = {
        // A time, then whatever follows it; in "10 seconds" the unit is the "s".
        {"1.93 ms", 7},
        {"12 \xc2\xb5s", 6},
        {"3 s\n", 3},
        {"3 ms more", 4},
        {"10 seconds", 4},
        // No time: decimals need a digit on each side, the space and a known unit.
        {"1. ms", 0},
        {".5 ms", 0},
        {"12ms", 0},
        {"12 ns", 0},
        {"1.5", 0},
        {"", 0},
        {"x 1 ms", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(elapsed_time_length(c.text), c.length) << c.text;
}

}  // namespace
}  // namespace dovo::e2e
