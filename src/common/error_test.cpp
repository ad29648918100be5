/*
 * Checks the exact text of the error document for two errors: one without a path, and one with a
 * path whose message holds quotes and a newline that must come out escaped.
 */
#include "common/error.h"

#include <gtest/gtest.h>

namespace dovo {
namespace {

TEST(OperationalErrorJson, DocumentWithAndWithoutPath) {
    struct Case {
        OperationalError error;
        std::string expected;
    };
    const Case cases[] = {
        {make_operational_error(OperationalErrorKind::Configuration,
                                "--color is only valid with text output"),
         "{\n"
         "  \"schema_version\": 1,\n"
         "  \"tool_version\": \"2.2.2\",\n"
         "  \"error\": {\n"
         "    \"kind\": \"configuration\",\n"
         "    \"message\": \"--color is only valid with text output\"\n"
         "  }\n"
         "}"},
        {make_operational_error(OperationalErrorKind::Baseline,
                                "failed to load baseline: bad \"quote\"\nnext", "base.json"),
         "{\n"
         "  \"schema_version\": 1,\n"
         "  \"tool_version\": \"2.2.2\",\n"
         "  \"error\": {\n"
         "    \"kind\": \"baseline\",\n"
         "    \"message\": \"failed to load baseline: bad \\\"quote\\\"\\nnext\",\n"
         "    \"path\": \"base.json\"\n"
         "  }\n"
         "}"},
    };
    // Each expected text fixes the two-space indentation, the field order, and the absence of the
    // path key when an error has none.
    for (const auto& c : cases) {
        auto text = render_error_json(c.error);
        ASSERT_TRUE(text.ok());
        EXPECT_EQ(*text, c.expected);
    }
}

}  // namespace
}  // namespace dovo
