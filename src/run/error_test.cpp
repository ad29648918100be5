/*
 * Checks that text, markdown and sarif all give the same standard-error line. JSON must instead
 * give the rendered error document on standard output with empty standard error, status 2 in every
 * case.
 */
#include "run/error.h"

#include <gtest/gtest.h>

#include "run/cli.h"

namespace dovo {
namespace {

TEST(OperationalErrorResult, ShownByEffectiveFormat) {
    const auto error = make_operational_error(OperationalErrorKind::Baseline,
                                              "failed to load baseline: gone", "base.json");
    for (auto format : {OutputFormat::Text, OutputFormat::Markdown, OutputFormat::Sarif}) {
        EXPECT_EQ(error_result(error, format),
                  (RunResult{"", "error: failed to load baseline: gone\n", 2}));
    }
    const RunResult json = error_result(error, OutputFormat::Json);
    EXPECT_EQ(json.stdout_text, *render_error_json(error));
    EXPECT_EQ(json.stderr_text, "");
    EXPECT_EQ(json.exit_code, 2);
}

}  // namespace
}  // namespace dovo
