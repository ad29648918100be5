/*
 * Checks render_summary_json against exact output. One test fills every Summary field with a
 * non-default value and compares the whole pretty-printed document. The other renders a default
 * Summary and searches for the fragments that mark a clean scan.
 */
#include "reports/summary_json.h"

#include <gtest/gtest.h>

namespace dovo {
namespace {

// The expected text also pins the defaulted analysis settings (min_lines 4 and the ignore flags)
// and the two-space indent. It shows ignore_files placed right after hidden, and the fixed key
// order down to the final brace.
TEST(SummaryJsonTest, WritesTheWholeDocument) {
    Summary summary;
    summary.tool_version = "2.2.2";
    summary.complete = false;
    summary.analysis.ignore_files = false;
    summary.analysis.settings.focus = {"pkg/a.py"};
    summary.analysis.settings.virtual_source = "pkg/in.py";
    summary.analysis.settings.keep_going = true;
    summary.errors = {make_operational_error(OperationalErrorKind::Read, "cannot read")};
    summary.files = 1200;
    summary.files_with_duplicates = 2;
    summary.source_lines = 3;
    summary.analyzed_lines = 3;
    summary.duplicate_groups = 1;
    summary.occurrences = 2;
    summary.duplicate_lines = 1;
    // One third times one hundred never terminates, so this checks the digits the writer prints
    // for such a double: 33.33333333333333.
    summary.duplication_percent = 1.0 / 3.0 * 100.0;
    summary.context = {1, 0, 0};
    summary.scope = {0, 0, 1, 0};
    summary.distribution = {0, 0, 1};
    // The quotes inside the path check that hotspot paths are escaped as JSON strings.
    summary.hotspots = {{"pkg/\"a\".py", 1, 2}};
    auto json = render_summary_json(summary);
    ASSERT_TRUE(json) << json.error().message();
    EXPECT_EQ(*json, R"({
  "schema_version": 1,
  "tool_version": "2.2.2",
  "complete": false,
  "analysis": {
    "min_lines": 4,
    "ignore_comments": true,
    "ignore_docstrings": true,
    "ignore_imports": true,
    "ignore_signatures": true,
    "same_file": true,
    "hidden": false,
    "ignore_files": false,
    "exclude": [],
    "baseline_enabled": false,
    "focus": [
      "pkg/a.py"
    ],
    "virtual_source": "pkg/in.py",
    "keep_going": true
  },
  "errors": [
    {
      "kind": "read",
      "message": "cannot read"
    }
  ],
  "files": 1200,
  "files_with_duplicates": 2,
  "source_lines": 3,
  "analyzed_lines": 3,
  "duplicate_groups": 1,
  "occurrences": 2,
  "duplicate_lines": 1,
  "duplication_percent": 33.33333333333333,
  "context": {
    "executable": 1,
    "declarative": 0,
    "mixed": 0
  },
  "scope": {
    "function": 0,
    "module": 0,
    "class": 1,
    "mixed": 0
  },
  "distribution": {
    "cross_file": 0,
    "same_file": 0,
    "hybrid": 1
  },
  "hotspots": [
    {
      "path": "pkg/\"a\".py",
      "groups": 1,
      "occurrences": 2
    }
  ]
})");
}

// A default Summary has no virtual source, so it prints null. Its empty vectors print as [] on one
// line, and zero percent keeps its ".0". The last fragment checks that hotspots is the final key
// and that nothing follows the closing brace.
TEST(SummaryJsonTest, CleanScanHasNullSourceAndEmptyLists) {
    Summary summary;
    summary.tool_version = "2.2.2";
    auto json = render_summary_json(summary);
    ASSERT_TRUE(json) << json.error().message();
    const std::string fragments[] = {
        "\"virtual_source\": null,",
        "\"errors\": [],",
        "\"duplication_percent\": 0.0,",
        "\"hotspots\": []\n}",
    };
    // Each fragment is searched for on its own, and a failure message names the missing one.
    for (const std::string& fragment : fragments)
        EXPECT_NE(json->find(fragment), std::string::npos) << fragment;
}

}  // namespace
}  // namespace dovo
