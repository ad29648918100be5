/*
 * Checks both renderings of the status report against exact expected bytes, and checks the
 * exit-code rule over a table of cases. An empty BaselineComparison and the two_groups fixture are
 * each rendered as text and as JSON. The expected strings pin down line ends, blank lines between
 * groups, two-space JSON indentation and escaping. The fixture's summaries are set by hand to
 * agree with its path counts, and the renderers print them as given.
 */
#include "baseline/baseline_status.h"

#include <gtest/gtest.h>

#include <string>

namespace dovo {
namespace {

// Each fingerprint is "sha256:" followed by 64 lowercase hex characters; only its form matters
// here.
const std::string kF = "sha256:" + std::string(64, 'a');
const std::string kG = "sha256:" + std::string(64, 'b');

// A group the scan still has, with one new copy, and a one-line group the
// scan no longer has, whose path holds a double quote.
BaselineComparison two_groups() {
    BaselineComparison comparison;
    // Each group reads as fingerprint, lines, paths, summary, and each path as path, accepted,
    // active, stale. kF's summary {3, 1, 0} is its paths added up: 1 + 2 accepted and 0 + 1
    // active.
    comparison.groups = {
        {kF, 4, {{"a.py", 1, 0, 0}, {"pkg/b.py", 2, 1, 0}}, {3, 1, 0}},
        {kG, 1, {{"say \"hi\".py", 0, 0, 2}}, {0, 0, 2}},
    };
    // The overall totals {3, 1, 2} add the two group summaries.
    comparison.summary = {3, 1, 2};
    return comparison;
}

TEST(BaselineStatusText, ListsTotalsThenEachGroupsPaths) {
    // With no groups there is no blank line after the totals.
    EXPECT_EQ(render_baseline_status_text(BaselineComparison{}),
              "Baseline status\n"
              "Accepted occurrences: 0\n"
              "Active occurrences: 0\n"
              "Stale occurrences: 0\n");
    // The count is not pluralized, so a one-line group prints "(1 lines)", and the double quote in
    // the path is printed bare in text.
    EXPECT_EQ(render_baseline_status_text(two_groups()),
              "Baseline status\n"
              "Accepted occurrences: 3\n"
              "Active occurrences: 1\n"
              "Stale occurrences: 2\n"
              "\n" +
                  kF +
                  " (4 lines)\n"
                  "  a.py: accepted 1, active 0, stale 0\n"
                  "  pkg/b.py: accepted 2, active 1, stale 0\n"
                  "\n" +
                  kG +
                  " (1 lines)\n"
                  "  say \"hi\".py: accepted 0, active 0, stale 2\n");
}

TEST(BaselineStatusJson, WritesTheStatusDocument) {
    auto empty = render_baseline_status_json(BaselineComparison{});
    ASSERT_TRUE(empty);
    // A default comparison carries schema_version 1, and its empty groups array is written as []
    // on one line.
    EXPECT_EQ(*empty, R"({
  "schema_version": 1,
  "groups": [],
  "summary": {
    "accepted": 0,
    "active": 0,
    "stale": 0
  }
})");
    auto full = render_baseline_status_json(two_groups());
    ASSERT_TRUE(full);
    // Here the same quote appears escaped as \" by the JSON writer.
    EXPECT_EQ(*full, R"({
  "schema_version": 1,
  "groups": [
    {
      "fingerprint": ")" +
                         kF + R"(",
      "lines": 4,
      "paths": [
        {
          "path": "a.py",
          "accepted": 1,
          "active": 0,
          "stale": 0
        },
        {
          "path": "pkg/b.py",
          "accepted": 2,
          "active": 1,
          "stale": 0
        }
      ],
      "summary": {
        "accepted": 3,
        "active": 1,
        "stale": 0
      }
    },
    {
      "fingerprint": ")" +
                         kG + R"(",
      "lines": 1,
      "paths": [
        {
          "path": "say \"hi\".py",
          "accepted": 0,
          "active": 0,
          "stale": 2
        }
      ],
      "summary": {
        "accepted": 0,
        "active": 0,
        "stale": 2
      }
    }
  ],
  "summary": {
    "accepted": 3,
    "active": 1,
    "stale": 2
  }
})");
}

TEST(BaselineStatusExitCode, FailsOnActiveDebtAndOnStaleDebtWhenAsked) {
    struct Case {
        DebtCounts summary;
        StaleDebt stale;
        uint8_t expected;
    };
    // Cases cover accepted debt alone, active debt under Accept, stale debt under each mode, and
    // active debt with nothing accepted.
    const Case cases[] = {
        {{5, 0, 0}, StaleDebt::Fail, 0},   {{5, 1, 0}, StaleDebt::Accept, 1},
        {{5, 0, 2}, StaleDebt::Accept, 0}, {{5, 0, 2}, StaleDebt::Fail, 1},
        {{0, 1, 2}, StaleDebt::Accept, 1},
    };
    for (const Case& c : cases) {
        // The stream message names the failing row by its counts and mode.
        EXPECT_EQ(baseline_status_exit_code(c.summary, c.stale), c.expected)
            << c.summary.accepted << "/" << c.summary.active << "/" << c.summary.stale << " "
            << (c.stale == StaleDebt::Fail ? "failing" : "accepting") << " stale debt";
    }
}

}  // namespace
}  // namespace dovo
