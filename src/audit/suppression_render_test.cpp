/*
 * Checks the three renderers against exact strings. For a fixed two-region status from two_regions
 * it checks the text listing and the JSON document, then the forms an empty status takes, then the
 * summary box at several count widths. The JSON literal also pins the default analysis settings,
 * since two_regions sets only exclude.
 */
#include "audit/suppression_render.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dovo {
namespace {

constexpr auto kEnable = SuppressionTermination::Enable;
constexpr auto kEof = SuppressionTermination::Eof;
constexpr auto kActive = SuppressionStatusKind::Active;
constexpr auto kStale = SuppressionStatusKind::Stale;

// Holds one closed active region and one open stale region in the same file; files is 3 although
// only one path has regions, since the count is set apart from the region list.
SuppressionStatus two_regions() {
    SuppressionStatus status;
    status.tool_version = "9.9.9";
    status.files = 3;
    status.analysis.exclude = {"build/"};
    status.summary = {2, 1, 1};
    status.regions = {
        {"pkg/a.py", 3, 7, kEnable, kActive},
        {"pkg/a.py", 12, std::nullopt, kEof, kStale},
    };
    return status;
}

TEST(SuppressionStatusText, CountsThenOneLinePerRegion) {
    EXPECT_EQ(render_suppression_status_text(two_regions()),
              "Suppression status\n"
              "Files: 3\n"
              "Total suppressions: 2\n"
              "Active suppressions: 1\n"
              "Stale suppressions: 1\n"
              "active: pkg/a.py:3-7 (enable)\n"
              "stale: pkg/a.py:12-EOF (eof)\n");
    // A default status prints only the header and zero counts, with no region lines.
    EXPECT_EQ(render_suppression_status_text(SuppressionStatus{}),
              "Suppression status\nFiles: 0\nTotal suppressions: 0\n"
              "Active suppressions: 0\nStale suppressions: 0\n");
}

TEST(SuppressionStatusJson, KeysInOrderAndNullForAnOpenEnd) {
    auto document = render_suppression_status_json(two_regions());
    ASSERT_TRUE(document);
    EXPECT_EQ(*document, R"({
  "schema_version": 1,
  "tool_version": "9.9.9",
  "files": 3,
  "analysis": {
    "min_lines": 4,
    "ignore_comments": true,
    "ignore_docstrings": true,
    "ignore_imports": true,
    "ignore_signatures": true,
    "same_file": true,
    "hidden": false,
    "exclude": [
      "build/"
    ],
    "ignore_files": true
  },
  "summary": {
    "total": 2,
    "active": 1,
    "stale": 1
  },
  "regions": [
    {
      "path": "pkg/a.py",
      "start_line": 3,
      "end_line": 7,
      "termination": "enable",
      "status": "active"
    },
    {
      "path": "pkg/a.py",
      "start_line": 12,
      "end_line": null,
      "termination": "eof",
      "status": "stale"
    }
  ]
}
)");

    SuppressionStatus empty;
    empty.tool_version = "9.9.9";
    // ignore_files is turned off and exclude is left empty, so the check sees an empty array
    // written as [] on one line.
    empty.analysis.ignore_files = false;
    auto bare = render_suppression_status_json(empty);
    ASSERT_TRUE(bare);
    EXPECT_NE(bare->find("\"exclude\": [],\n    \"ignore_files\": false\n"), std::string::npos)
        << *bare;
    EXPECT_TRUE(bare->ends_with("\"regions\": []\n}\n")) << *bare;
}

TEST(SuppressionSummaryBox, ColumnAsWideAsTheWidestCount) {
    struct Case {
        SuppressionSummary summary;
        std::string expected;
    };
    // Covers widths 1, 2 and 5: the column grows with the widest count, and smaller counts are
    // right-aligned, as 0 is under 10234.
    const std::vector<Case> cases = {
        {{0, 0, 0},
         "Suppressions\n\n"
         "┌────────┬───┐\n"
         "│ Total  │ 0 │\n"
         "│ Active │ 0 │\n"
         "│ Stale  │ 0 │\n"
         "└────────┴───┘\n"},
        {{12, 3, 9},
         "Suppressions\n\n"
         "┌────────┬────┐\n"
         "│ Total  │ 12 │\n"
         "│ Active │  3 │\n"
         "│ Stale  │  9 │\n"
         "└────────┴────┘\n"},
        {{10234, 10234, 0},
         "Suppressions\n\n"
         "┌────────┬───────┐\n"
         "│ Total  │ 10234 │\n"
         "│ Active │ 10234 │\n"
         "│ Stale  │     0 │\n"
         "└────────┴───────┘\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(render_suppression_summary_text(c.summary), c.expected) << c.summary.total;
    }
}

}  // namespace
}  // namespace dovo
