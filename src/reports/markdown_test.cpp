/*
 * Pins render_markdown's exact output for clean, finding-bearing and incomplete reports, and
 * write_inline_code's fence and padding rules. Fixtures build reports with hand-set totals, which
 * the renderer prints as given. Most tests compare the whole document. The source-block and
 * percentage tests search for one fragment, so they do not depend on the rest.
 */
#include "reports/markdown.h"

#include <gtest/gtest.h>

#include <string>

namespace dovo {
namespace {

// Every other field stays at its Report default; the tests expect that default to read as a
// complete scan with zero duplicate totals and 0.00%.
Report clean_report() {
    Report report;
    report.files = 3;
    report.source_lines = 120;
    report.analyzed_lines = 80;
    return report;
}

// The locations carry no source, so no code blocks render. The heading's DUP001 comes from the
// code field, left at its default; the fingerprint does not appear in the Markdown.
Finding two_file_finding() {
    Finding finding;
    finding.fingerprint = "dovo-finding-v1:sha256:ab";
    finding.lines = 4;
    finding.context = FindingContext::Executable;
    finding.scope = FindingScope::Function;
    finding.occurrences = 2;
    finding.files = 2;
    finding.distribution = FindingDistribution::CrossFile;
    finding.locations = {{"pkg/a.py", 10, 13, std::nullopt}, {"pkg/b.py", 3, 6, std::nullopt}};
    return finding;
}

// The second finding, with one line and one file, exercises the singular words. The totals agree
// with the findings: 4 + 1 = 5 duplicate lines, and 5 of 80 analyzed lines is 6.25%.
Report report_with_findings() {
    Report report = clean_report();
    report.duplicate_groups = 2;
    report.duplicate_lines = 5;
    report.duplication_percent = 6.25;
    Finding single = two_file_finding();
    single.lines = 1;
    single.context = FindingContext::Mixed;
    single.scope = FindingScope::Module;
    single.files = 1;
    single.distribution = FindingDistribution::SameFile;
    single.locations = {{"c.py", 1, 1, std::nullopt}, {"c.py", 8, 8, std::nullopt}};
    report.findings = {two_file_finding(), single};
    return report;
}

const char* const kCleanSummary =
    "## Summary\n"
    "\n"
    "- **Files:** 3\n"
    "- **Source lines:** 120\n"
    "- **Analyzed lines:** 80\n"
    "- **Duplicate groups:** 0\n"
    "- **Duplicate lines:** 0\n"
    "- **Duplication:** 0.00%\n";

// A complete report with no findings gets no warning and no error section, only the title, verdict
// and summary.
TEST(MarkdownReport, CleanReportHasTitleVerdictAndSummaryOnly) {
    EXPECT_EQ(render_markdown(clean_report()), std::string("# Dovo duplicate-code report\n"
                                                           "\n"
                                                           "No duplicate code found.\n"
                                                           "\n") +
                                                   kCleanSummary);
}

TEST(MarkdownReport, FindingsWithHeadingsClassificationAndLocations) {
    EXPECT_EQ(render_markdown(report_with_findings()),
              "# Dovo duplicate-code report\n"
              "\n"
              "## `DUP001` \u2014 4 duplicated lines\n"
              "\n"
              "**Context:** executable  \n"
              "**Scope:** function  \n"
              "**Occurrences:** 2 across 2 files _(cross-file)_\n"
              "\n"
              "### `pkg/a.py:10-13`\n"
              "\n"
              "### `pkg/b.py:3-6`\n"
              "\n"
              "## `DUP001` \u2014 1 duplicated line\n"
              "\n"
              "**Context:** mixed  \n"
              "**Scope:** module  \n"
              "**Occurrences:** 2 across 1 file _(same-file)_\n"
              "\n"
              "### `c.py:1-1`\n"
              "\n"
              "### `c.py:8-8`\n"
              "\n"
              "## Summary\n"
              "\n"
              "- **Files:** 3\n"
              "- **Source lines:** 120\n"
              "- **Analyzed lines:** 80\n"
              "- **Duplicate groups:** 2\n"
              "- **Duplicate lines:** 5\n"
              "- **Duplication:** 6.25%\n");
}

// The first path contains a backtick, so it gets a two-backtick span; the second error has no
// path. Clearing the errors keeps the warning but drops the heading, since an empty list renders
// nothing.
TEST(MarkdownReport, IncompleteReportWarnsAndListsProcessingErrors) {
    Report report = clean_report();
    report.complete = false;
    report.errors = {
        make_operational_error(OperationalErrorKind::Parse, "failed to parse bad.py: oops",
                               "odd`name.py"),
        make_operational_error(OperationalErrorKind::Read, "failed to read a file"),
    };
    EXPECT_EQ(render_markdown(report),
              std::string("# Dovo duplicate-code report\n"
                          "\n"
                          "> **Warning:** Scan incomplete. Results include only successfully "
                          "processed source.\n"
                          "\n"
                          "## Processing errors\n"
                          "\n"
                          "- ``odd`name.py``: failed to parse bad.py: oops\n"
                          "- failed to read a file\n"
                          "\n"
                          "No duplicate code found in successfully processed source.\n"
                          "\n") +
                  kCleanSummary);

    report.errors.clear();
    const std::string without_errors = render_markdown(report);
    EXPECT_NE(without_errors.find("> **Warning:**"), std::string::npos);
    EXPECT_EQ(without_errors.find("## Processing errors"), std::string::npos);
}

// Findings still render for incomplete reports, and the verdict appears only when there are none.
TEST(MarkdownReport, IncompleteReportStillShowsItsFindings) {
    Report report = report_with_findings();
    report.complete = false;
    const std::string text = render_markdown(report);
    EXPECT_NE(text.find("## `DUP001` \u2014 4 duplicated lines\n"), std::string::npos);
    EXPECT_EQ(text.find("No duplicate code found"), std::string::npos);
}

TEST(MarkdownReport, SourceBlocksAreFencedAboveTheLongestBacktickRun) {
    struct Case {
        const char* name;
        std::string source;
        std::string block;
    };
    // The fence is the longer of three backticks and the longest run plus one. A run of four gives
    // five, while a run of two stays at three. An empty source still gets a line feed before the
    // closing fence.
    const Case cases[] = {
        {"no backticks: three", "x = 1\ny = 2", "```python\nx = 1\ny = 2\n```\n\n"},
        {"a run of four: five", "s = '````'", "`````python\ns = '````'\n`````\n\n"},
        {"short runs still three", "a = '``'", "```python\na = '``'\n```\n\n"},
        {"a trailing line feed is not doubled", "pass\n", "```python\npass\n```\n\n"},
        {"empty source gets a line feed", "", "```python\n\n```\n\n"},
    };
    for (const Case& c : cases) {
        Report report = clean_report();
        Finding finding = two_file_finding();
        finding.locations = {{"a.py", 2, 3, c.source}};
        report.findings = {finding};
        const std::string text = render_markdown(report);
        // Requiring "## Summary" right after the block checks that the block ends with exactly one
        // blank line.
        const std::string expected = "### `a.py:2-3`\n\n" + c.block + "## Summary\n";
        EXPECT_NE(text.find(expected), std::string::npos) << c.name << ":\n" << text;
    }
}

TEST(MarkdownReport, InlineCodeFenceAndPadding) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // Padding depends only on a backtick at either end: " spaced " gets no extra padding, while
    // "`start" and "end`" do. "x``y`z" needs a fence of three backticks.
    const Case cases[] = {
        {"a.py:1-2", "`a.py:1-2`"}, {"", "``"},
        {"a`b", "``a`b``"},         {"`start", "`` `start ``"},
        {"end`", "`` end` ``"},     {"x``y`z", "```x``y`z```"},
        {"`", "`` ` ``"},           {" spaced ", "` spaced `"},
    };
    for (const Case& c : cases) {
        // Starting from "> " checks that the function appends rather than replaces.
        std::string out = "> ";
        write_inline_code(out, c.text);
        EXPECT_EQ(out, "> " + c.expected) << c.text;
    }
}

TEST(MarkdownReport, DuplicationHasExactlyTwoDecimals) {
    Report report = clean_report();
    // The percentage always shows exactly two decimals, even for whole numbers and long fractions;
    // 0.005 is expected to show as 0.01. The line must also close the document.
    for (const auto& [percent, shown] :
         {std::pair{12.5, "12.50%"}, std::pair{100.0, "100.00%"},
          std::pair{33.333333333333336, "33.33%"}, std::pair{0.005, "0.01%"}}) {
        report.duplication_percent = percent;
        const std::string text = render_markdown(report);
        EXPECT_TRUE(text.ends_with(std::string("- **Duplication:** ") + shown + "\n")) << text;
    }
}

}  // namespace
}  // namespace dovo
