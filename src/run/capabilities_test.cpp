/*
 * Pins the exact text of the capabilities document: key order, two-space indentation, one array
 * element per line and no line feed after the closing brace. A change to any version constant or
 * to the format or feature lists makes it fail, so the expected text has to be updated with it.
 */
#include "run/capabilities.h"

#include <gtest/gtest.h>

namespace dovo {
namespace {

TEST(Capabilities, FixedDocument) {
    auto text = render_capabilities_json();
    // ASSERT rather than EXPECT, so a failed render ends the test before the dereference below
    // reads a missing value.
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text,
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
              "}");
}

}  // namespace
}  // namespace dovo
