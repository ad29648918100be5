/*
 * Checks format_elapsed at each switch of unit and precision, and checks when with_total_time
 * appends the timing line to stdout.
 */
#include "run/app.h"

#include <gtest/gtest.h>

namespace dovo {
namespace {

TEST(FormatElapsed, Examples) {
    using std::chrono::nanoseconds;
    struct Case {
        long long nanos;
        const char* expected;
    };
    // 999,999 ns truncates to 999 µs. 999,940,000 ns stays "999.9 ms", while 999,950,000 ns
    // switches to "1.00 s". 10 s and 100 s change the number of decimals.
    const Case cases[] = {
        {0, "0 \xc2\xb5s"},         {742'900, "742 \xc2\xb5s"}, {999'000, "999 \xc2\xb5s"},
        {999'999, "999 \xc2\xb5s"}, {1'000'000, "1.00 ms"},     {4'270'000, "4.27 ms"},
        {9'990'000, "9.99 ms"},     {10'000'000, "10.0 ms"},    {153'400'000, "153.4 ms"},
        {999'940'000, "999.9 ms"},  {999'950'000, "1.00 s"},    {999'960'000, "1.00 s"},
        {1'000'000'000, "1.00 s"},  {3'140'000'000, "3.14 s"},  {12'340'000'000, "12.3 s"},
        {42'000'000'000, "42.0 s"}, {131'000'000'000, "131 s"}, {250'000'000'000, "250 s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_elapsed(nanoseconds(c.nanos)), c.expected) << c.nanos;
    }
}

TEST(TotalTime, AppendedAfterTheReportUnlessTheRunFailed) {
    struct Case {
        RunResult result;
        std::string expected_stdout;
    };
    // 4270 µs is 4.27 ms. A missing final newline is added, stderr and the exit code pass through
    // unchanged, and status 2 leaves stdout as it was.
    const Case cases[] = {
        {{"report\n", "", 0}, "report\n\nTotal time: 4.27 ms\n"},
        {{"report", "", 1}, "report\n\nTotal time: 4.27 ms\n"},
        {{"", "warning\n", 0}, "\n\nTotal time: 4.27 ms\n"},
        {{"report\n", "error: x\n", 2}, "report\n"},
    };
    for (const auto& c : cases) {
        const RunResult timed = with_total_time(c.result, std::chrono::microseconds(4270));
        EXPECT_EQ(timed.stdout_text, c.expected_stdout);
        EXPECT_EQ(timed.stderr_text, c.result.stderr_text);
        EXPECT_EQ(timed.exit_code, c.result.exit_code);
    }
}

}  // namespace
}  // namespace dovo
