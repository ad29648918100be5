/*
 * Tests the text renderer byte by byte: finding blocks in colour and plain, the match between
 * uncoloured output and the plain report file, count formatting, table layout, and the summary
 * section with its status line, tables and colours. Three fixture builders (sample_finding,
 * clean_summary, summary_with_findings) give each test a fresh value that it then changes one
 * field at a time. Table widths are checked in code points, so multi-byte text must still line up.
 * Expected colours come straight from the escape sequences in the literals: each effect opens with
 * its own SGR sequence, and a single reset closes the piece.
 */
#include "reports/text.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "common/utf8.h"
#include "reports/summary.h"

namespace dovo {
namespace {

// A one-line finding with two locations in one file: the first carries source text with a CR LF
// break, the second has none.
Finding sample_finding() {
    Finding finding;
    finding.fingerprint = "dovo-finding-v1:sha256:00";
    finding.lines = 1;
    finding.context = FindingContext::Declarative;
    finding.scope = FindingScope::Module;
    finding.occurrences = 2;
    finding.files = 1;
    finding.distribution = FindingDistribution::SameFile;
    // The first location's "\r\n" must come out as two gutter lines with no carriage return ("x =
    // 1" and "y = 2"). The second location's nullopt text gives only its path and range line.
    finding.locations = {{"a.py", 9, 10, "x = 1\r\ny = 2"}, {"a.py", 20, 20, std::nullopt}};
    return finding;
}

// The expected bytes fix the palette. The code is bold with 33, the headline bold with 31, labels
// bold, classification bold with 35, counts bold, distribution bold with 34. The path is bold with
// 36 and its range is 36 only. The gutter is dim, and the source text after it is unstyled.
TEST(TextBlockTest, ColouredBlockByteForByte) {
    std::string out;
    append_finding_block(out, sample_finding(), text_palette(Color::On));
    EXPECT_EQ(out,
              "\x1b[1m\x1b[33mDUP001\x1b[0m \x1b[1m\x1b[31m1 duplicated line\x1b[0m\n"
              "\x1b[1mContext:\x1b[0m \x1b[1m\x1b[35mdeclarative\x1b[0m\n"
              "\x1b[1mScope:\x1b[0m \x1b[1m\x1b[35mmodule\x1b[0m\n"
              "\x1b[1mOccurrences:\x1b[0m \x1b[1m2\x1b[0m across \x1b[1m1\x1b[0m file "
              "\x1b[1m\x1b[34m(same-file)\x1b[0m\n"
              "\n"
              "  \x1b[1m\x1b[36ma.py\x1b[0m\x1b[36m:9-10\x1b[0m\n"
              "\x1b[2m       9 | \x1b[0mx = 1\n"
              "\x1b[2m      10 | \x1b[0my = 2\n"
              "  \x1b[1m\x1b[36ma.py\x1b[0m\x1b[36m:20-20\x1b[0m\n"
              "\n");
}

TEST(TextBlockTest, PlainBlockWordsAndGutters) {
    struct Case {
        std::string name;
        uint32_t lines;
        uint32_t files;
        Location location;
        std::string expected_tail;
    };
    // Singular and plural follow the numbers: 4 lines and 2 files give "lines" and "files". The
    // gutter is four spaces and the line number right-aligned to four digits, so 10000 makes only
    // its own line one character wider. Empty text gives no gutter line, the same as nullopt. A
    // final line feed gives no extra line, and a tab passes through as is.
    const Case cases[] = {
        {"plural words",
         4,
         2,
         {"p.py", 3, 4, std::nullopt},
         "DUP001 4 duplicated lines\nContext: declarative\nScope: module\n"
         "Occurrences: 2 across 2 files (same-file)\n\n  p.py:3-4\n\n"},
        {"five-digit line numbers widen the gutter",
         1,
         1,
         {"p.py", 9999, 10000, "a\nb"},
         "  p.py:9999-10000\n    9999 | a\n    10000 | b\n\n"},
        {"empty source text has no lines", 1, 1, {"p.py", 1, 1, ""}, "  p.py:1-1\n\n"},
        {"a trailing line feed adds no line",
         1,
         1,
         {"p.py", 7, 7, "\tz\n"},
         "  p.py:7-7\n       7 | \tz\n\n"},
    };
    // Only the tail is compared, so the headline and classification lines above it need not be
    // repeated per case.
    for (const Case& c : cases) {
        Finding finding = sample_finding();
        finding.lines = c.lines;
        finding.files = c.files;
        finding.locations = {c.location};
        std::string out;
        append_finding_block(out, finding, text_palette(Color::Off));
        EXPECT_TRUE(out.ends_with(c.expected_tail)) << c.name << ":\n" << out;
    }
}

// Two findings that differ only in their first path. With colour off, the combined output must
// hold no ESC byte and must equal the plain report's blocks followed by the summary-only text.
TEST(TextBlockTest, UncolouredOutputMatchesThePlainReport) {
    Report report;
    report.tool_version = "2.2.2";
    report.files = 2;
    report.duplicate_groups = 2;
    report.findings = {sample_finding(), sample_finding()};
    report.findings[1].locations[0].path = "b.py";
    const Summary summary = build_summary(report, IgnoreFiles::Respect);
    const std::string text = render_text_with_summary(report.findings, summary, Color::Off);
    EXPECT_EQ(text.find('\x1b'), std::string::npos);

    std::string plain = render_text_plain(report);
    // Drop the two footer lines of the plain report: what remains are the blocks.
    plain.erase(plain.rfind("Found "));
    EXPECT_EQ(text, plain + render_summary_only(summary, Color::Off));
    // The output ends with the hotspots table. Its widths 6, 8 and 13 are the headers "Path",
    // "Groups" and "Occurrences", each with one space of padding on both sides.
    EXPECT_TRUE(text.ends_with("└──────┴────────┴─────────────┘\n")) << text;
}

// Boundaries at 999 and 1000, and UINT64_MAX: its 20 digits take six commas.
TEST(TextTableTest, FormatsCountsWithCommas) {
    const std::pair<uint64_t, std::string> cases[] = {
        {0, "0"},          {999, "999"},           {1000, "1,000"},
        {12345, "12,345"}, {1234567, "1,234,567"}, {UINT64_MAX, "18,446,744,073,709,551,615"},
    };
    for (const auto& [count, text] : cases)
        EXPECT_EQ(format_count(count), text);
}

// The first cell is a two-byte character, a three-byte box-drawing character and "x", which is 3
// code points. So "Name" (4) sets the width, and that cell gets two pad spaces. The second row has
// one cell, so its second column is blank. The third row has three cells, and "extra" is dropped.
// separator_above on the second row draws a ├┼┤ line before it. "1,000" sets the right-aligned
// column to 5.
TEST(TextTableTest, WidthsCountCharactersNotBytes) {
    const Column columns[] = {{"Name", Alignment::Left}, {"n", Alignment::Right}};
    const Row rows[] = {
        {{{"\xc3\xa9\u2500x", {}}, {"1,000", {}}}, false},
        {{{"a", {}}}, true},
        {{{"b", {}}, {"2", {}}, {"extra", {}}}, false},
    };
    std::string out;
    render_table(out, columns, rows, TextStyle{}, TableHeader::Shown);
    EXPECT_EQ(out,
              "┌──────┬───────┐\n"
              "│ Name │     n │\n"
              "├──────┼───────┤\n"
              "│ \xc3\xa9─x  │ 1,000 │\n"
              "├──────┼───────┤\n"
              "│ a    │       │\n"
              "│ b    │     2 │\n"
              "└──────┴───────┘\n");
}

// A hidden header draws no header row and no separator under it, but "Wide header" (11 code
// points) still makes the column 13 wide with padding.
TEST(TextTableTest, HiddenHeaderStillCountsForWidth) {
    const Column columns[] = {{"Wide header", Alignment::Left}};
    const Row rows[] = {{{{"x", {}}}, false}};
    std::string out;
    render_table(out, columns, rows, TextStyle{}, TableHeader::Hidden);
    EXPECT_EQ(out,
              "┌─────────────┐\n"
              "│ x           │\n"
              "└─────────────┘\n");
}

// Sets only the file and line counts. Every duplicate count stays at its default, so rendering
// takes the clean status line and leaves out the breakdown and hotspots.
Summary clean_summary() {
    Summary summary;
    summary.tool_version = "2.2.2";
    summary.files = 3;
    summary.source_lines = 120;
    summary.analyzed_lines = 80;
    return summary;
}

// Breakdown shares are taken over duplicate_groups: context {2, 0, 1} of 3 gives 66.67%, 0.00% and
// 33.33%. Two files with duplicates out of three gives "2 (66.67%)".
Summary summary_with_findings() {
    Summary summary = clean_summary();
    summary.files_with_duplicates = 2;
    summary.source_lines = 1234;
    summary.analyzed_lines = 1000;
    summary.duplicate_groups = 3;
    summary.occurrences = 7;
    summary.duplicate_lines = 12;
    summary.duplication_percent = 1.2;
    summary.context = {2, 0, 1};
    summary.scope = {1, 1, 0, 1};
    summary.distribution = {1, 1, 1};
    summary.hotspots = {{"pkg/a.py", 3, 4}, {"pkg/b.py", 1, 3}};
    return summary;
}

// A clean scan has the status line before "Summary" and a headerless table only. The value column
// is "0 (0.00%)" wide (9), and every value is right-aligned to it.
TEST(TextSummaryTest, CleanScan) {
    EXPECT_EQ(render_summary_only(clean_summary(), Color::Off), R"(No duplicate code found.

Summary

┌───────────────────────┬───────────┐
│ Files analyzed        │         3 │
│ Files with duplicates │ 0 (0.00%) │
│ Source lines          │       120 │
│ Analyzed lines        │        80 │
│ Duplicate groups      │         0 │
│ Occurrences           │         0 │
│ Duplicate lines       │         0 │
│ Duplication           │     0.00% │
└───────────────────────┴───────────┘
)");
}

// With findings there is no status line before "Summary". 1234 prints as "1,234", and a
// duplication_percent of 1.2 prints as "1.20%". Within each breakdown dimension, only the first
// row names it, and separator lines split the dimensions.
TEST(TextSummaryTest, FindingsGiveBreakdownAndHotspots) {
    EXPECT_EQ(render_summary_only(summary_with_findings(), Color::Off), R"(Summary

┌───────────────────────┬────────────┐
│ Files analyzed        │          3 │
│ Files with duplicates │ 2 (66.67%) │
│ Source lines          │      1,234 │
│ Analyzed lines        │      1,000 │
│ Duplicate groups      │          3 │
│ Occurrences           │          7 │
│ Duplicate lines       │         12 │
│ Duplication           │      1.20% │
└───────────────────────┴────────────┘

Breakdown

┌──────────────┬─────────────┬────────┬─────────┐
│ Dimension    │ Value       │ Groups │ Percent │
├──────────────┼─────────────┼────────┼─────────┤
│ Context      │ executable  │      2 │  66.67% │
│              │ declarative │      0 │   0.00% │
│              │ mixed       │      1 │  33.33% │
├──────────────┼─────────────┼────────┼─────────┤
│ Scope        │ function    │      1 │  33.33% │
│              │ module      │      1 │  33.33% │
│              │ class       │      0 │   0.00% │
│              │ mixed       │      1 │  33.33% │
├──────────────┼─────────────┼────────┼─────────┤
│ Distribution │ cross-file  │      1 │  33.33% │
│              │ same-file   │      1 │  33.33% │
│              │ hybrid      │      1 │  33.33% │
└──────────────┴─────────────┴────────┴─────────┘

Hotspots

┌──────────┬────────┬─────────────┐
│ Path     │ Groups │ Occurrences │
├──────────┼────────┼─────────────┤
│ pkg/a.py │      3 │           4 │
│ pkg/b.py │      1 │           3 │
└──────────┴────────┴─────────────┘
)");
}

// An incomplete scan's line counts errors with singular or plural wording and is shown even when
// there are findings. A complete scan with findings has no status line.
TEST(TextSummaryTest, StatusLines) {
    const OperationalError error =
        make_operational_error(OperationalErrorKind::Read, "failed", "x.py");
    struct Case {
        std::string name;
        bool complete;
        size_t errors;
        bool findings;
        std::string start;
    };
    const Case cases[] = {
        {"clean", true, 0, false, "No duplicate code found.\n\nSummary\n\n"},
        {"findings", true, 0, true, "Summary\n\n"},
        {"one error", false, 1, false,
         "Scan incomplete: 1 source processing error.\n\nSummary\n\n"},
        {"two errors with findings", false, 2, true,
         "Scan incomplete: 2 source processing errors.\n\nSummary\n\n"},
    };
    for (const Case& c : cases) {
        Summary summary = c.findings ? summary_with_findings() : clean_summary();
        summary.complete = c.complete;
        // Fills in that many copies of one error; only their number reaches the status line.
        summary.errors.assign(c.errors, error);
        EXPECT_TRUE(render_summary_only(summary, Color::Off).starts_with(c.start)) << c.name;
    }
}

// With zero files, "Files with duplicates" shows a bare count with no share. The value column
// shrinks to 5, the width of "0.00%".
TEST(TextSummaryTest, NoFilesGivesABareCount) {
    Summary summary = clean_summary();
    summary.files = 0;
    const std::string text = render_summary_only(summary, Color::Off);
    EXPECT_NE(text.find("│ Files with duplicates │     0 │\n"), std::string::npos) << text;
}

// Stretches two columns: a hotspot path with seven two-byte characters, and 123456789012 lines,
// which format to 15 characters. Every border and row line of a table must still have the
// code-point count of that table's top border.
TEST(TextSummaryTest, EveryTableLineHasTheSameWidth) {
    Summary summary = summary_with_findings();
    summary.hotspots[0].path = "pkg/\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9.py";
    summary.source_lines = 123456789012;
    const std::string text = render_summary_only(summary, Color::Off);
    std::string_view rest = text;
    size_t width = 0;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        // Width is taken again at each top border, because the three tables differ in width.
        if (line.starts_with("┌")) width = count_code_points(line);
        if (line.starts_with("┌") || line.starts_with("│") || line.starts_with("├") ||
            line.starts_with("└")) {
            EXPECT_EQ(count_code_points(line), width) << line;
        }
    }
    EXPECT_NE(text.find("123,456,789,012"), std::string::npos);
}

// The padding sits outside the escape sequences, so widths count only visible text: nine spaces,
// then a styled "0". Zero groups and occurrences are bold with 32. "Files with duplicates" is bold
// with no colour, and the status and section titles are bold.
TEST(TextSummaryTest, ColouredPiecesByteForByte) {
    const std::string clean = render_summary_only(clean_summary(), Color::On);
    const std::string clean_fragments[] = {
        "\x1b[1m\x1b[32mNo duplicate code found.\x1b[0m\n\n\x1b[1mSummary\x1b[0m\n\n",
        "│ Files analyzed        │         3 │\n",
        "│ Files with duplicates │ \x1b[1m0 (0.00%)\x1b[0m │\n",
        "│ Duplicate groups      │         \x1b[1m\x1b[32m0\x1b[0m │\n",
        "│ Occurrences           │         \x1b[1m\x1b[32m0\x1b[0m │\n",
    };
    for (const std::string& fragment : clean_fragments)
        EXPECT_NE(clean.find(fragment), std::string::npos) << fragment << "\nin\n" << clean;

    // Incomplete with findings: the status line is bold with 31, and so is the groups count.
    // Occurrences, breakdown counts and hotspot counts use the 256-colour parameter "38;5;208".
    // Header cells are bold, breakdown values take the classification or distribution style, and
    // hotspot paths take the path style.
    Summary incomplete = summary_with_findings();
    incomplete.complete = false;
    incomplete.errors = {make_operational_error(OperationalErrorKind::Read, "failed")};
    const std::string found = render_summary_only(incomplete, Color::On);
    const std::string found_fragments[] = {
        "\x1b[1m\x1b[31mScan incomplete: 1 source processing error.\x1b[0m\n\n",
        "│ Duplicate groups      │          \x1b[1m\x1b[31m3\x1b[0m │\n",
        "│ Occurrences           │          \x1b[1m\x1b[38;5;208m7\x1b[0m │\n",
        "\n\x1b[1mBreakdown\x1b[0m\n\n",
        "│ \x1b[1mDimension\x1b[0m    │ \x1b[1mValue\x1b[0m       │ \x1b[1mGroups\x1b[0m │ "
        "\x1b[1mPercent\x1b[0m │\n",
        "│ Context      │ \x1b[1m\x1b[35mexecutable\x1b[0m  │      \x1b[1m\x1b[38;5;208m2\x1b[0m "
        "│  \x1b[1m66.67%\x1b[0m │\n",
        "│ Distribution │ \x1b[1m\x1b[34mcross-file\x1b[0m  │",
        "│ \x1b[1m\x1b[36mpkg/a.py\x1b[0m │      \x1b[1m\x1b[38;5;208m3\x1b[0m │",
    };
    for (const std::string& fragment : found_fragments)
        EXPECT_NE(found.find(fragment), std::string::npos) << fragment << "\nin\n" << found;
}

}  // namespace
}  // namespace dovo
