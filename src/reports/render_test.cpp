/*
 * Checks that render_document returns exactly what the matching renderer returns when called
 * directly. One table-driven test covers each format, target and option set, including the SARIF
 * file that is skipped. A second test forces failures and checks that each error message names the
 * document that failed.
 */
#include "reports/render.h"

#include <gtest/gtest.h>

#include <limits>

#include "reports/markdown.h"
#include "reports/sarif.h"
#include "reports/summary_json.h"

namespace dovo {
namespace {

// A complete report with one finding: four lines repeated in two files, without source excerpts.
Report one_finding_report() {
    Report report;
    report.files = 2;
    report.duplicate_groups = 1;
    report.duplicate_lines = 4;
    Finding finding;
    finding.lines = 4;
    finding.occurrences = 2;
    finding.files = 2;
    finding.locations = {{"a.py", 1, 4, std::nullopt}, {"b.py", 1, 4, std::nullopt}};
    report.findings.push_back(finding);
    return report;
}

// Each format, destination and option picks its own renderer, and nothing else.
TEST(RenderDocument, ChoosesTheRendererByFormatTargetAndOptions) {
    const Report report = one_finding_report();
    // One summary serves every case, including the incomplete report. It matters only where the
    // summary is rendered.
    const Summary summary = build_summary(report, IgnoreFiles::Respect);
    Report incomplete = report;
    incomplete.complete = false;
    const auto primary = RenderTarget::Primary;
    const auto file = RenderTarget::File;
    // Used only where summary_only and colour must be ignored: a text file, Markdown and SARIF.
    // Their expected output is the plain renderer's output.
    const RenderOptions brief_colored{.summary_only = true, .color = Color::On};
    struct Case {
        OutputFormat format;
        RenderTarget target;
        RenderOptions options;
        // Held by reference, so each case points at report or incomplete, which live for the whole
        // test.
        const Report& report;
        std::optional<std::string> expected;
    };
    // The JSON and SARIF expectations dereference the renderer's result, which succeeds for this
    // finite, complete report. The last case expects no document rather than an error.
    const Case cases[] = {
        {OutputFormat::Json, primary, {}, report, *render_json(report)},
        {OutputFormat::Json,
         primary,
         {.summary_only = true},
         report,
         *render_summary_json(summary)},
        {OutputFormat::Json, file, {.summary_only = true}, report, *render_json(report)},
        {OutputFormat::Text,
         primary,
         {},
         report,
         render_text_with_summary(report.findings, summary, Color::Off)},
        {OutputFormat::Text,
         primary,
         {.color = Color::On},
         report,
         render_text_with_summary(report.findings, summary, Color::On)},
        {OutputFormat::Text,
         primary,
         {.summary_only = true},
         report,
         render_summary_only(summary, Color::Off)},
        {OutputFormat::Text, file, brief_colored, report, render_text_plain(report)},
        {OutputFormat::Markdown, primary, brief_colored, report, render_markdown(report)},
        {OutputFormat::Markdown, file, {}, incomplete, render_markdown(incomplete)},
        {OutputFormat::Sarif, primary, brief_colored, report, *render_sarif(report)},
        {OutputFormat::Sarif, file, {}, report, *render_sarif(report)},
        {OutputFormat::Sarif, file, {}, incomplete, std::nullopt},
    };
    for (const Case& c : cases) {
        auto text = render_document(c.format, c.target, c.report, summary, c.options);
        // Stops before the comparison on failure and prints the error message instead of
        // dereferencing a failed result.
        ASSERT_TRUE(text) << text.error().message();
        EXPECT_EQ(*text, c.expected) << format_name(c.format) << " " << c.options.summary_only;
    }
}

TEST(RenderDocument, ErrorsNameTheDocumentThatFailed) {
    Report report = one_finding_report();
    // An infinite percentage makes JSON serialization fail. The expected prefix below shows
    // render_json wrapping the writer's error.
    report.duplication_percent = std::numeric_limits<double>::infinity();
    Summary summary = build_summary(report, IgnoreFiles::Respect);
    // Copies the infinity into the summary so that summary JSON fails as well.
    summary.duplication_percent = report.duplication_percent;
    // Only this prefix is checked, since the writer's own message after it is not fixed here.
    const std::string json_detail = "failed to serialize JSON report: ";

    auto full = render_document(OutputFormat::Json, RenderTarget::Primary, report, summary, {});
    ASSERT_FALSE(full);
    EXPECT_TRUE(full.error().message().starts_with("failed to render JSON report: " + json_detail))
        << full.error().message();

    auto file = render_document(OutputFormat::Json, RenderTarget::File, report, summary, {});
    ASSERT_FALSE(file);
    EXPECT_TRUE(file.error().message().starts_with("failed to render supplemental JSON report: " +
                                                   json_detail))
        << file.error().message();

    auto brief = render_document(OutputFormat::Json, RenderTarget::Primary, report, summary,
                                 {.summary_only = true});
    ASSERT_FALSE(brief);
    // The summary error has no "supplemental" and must equal the renderer's message after the
    // fixed prefix.
    EXPECT_EQ(brief.error().message(),
              "failed to render summary JSON: " + render_summary_json(summary).error().message());

    Report incomplete = one_finding_report();
    incomplete.complete = false;
    // Unlike the file target, the primary SARIF output of an incomplete report fails instead of
    // being skipped.
    auto sarif =
        render_document(OutputFormat::Sarif, RenderTarget::Primary, incomplete, summary, {});
    ASSERT_FALSE(sarif);
    EXPECT_EQ(sarif.error().message(),
              "failed to render SARIF report: cannot render SARIF for an incomplete report");
}

}  // namespace
}  // namespace dovo
