#include "reports/render.h"

#include <gtest/gtest.h>

#include <limits>

#include "reports/summary_json.h"

namespace dovo {
namespace {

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

// Each format and option picks its own renderer, and nothing else.
TEST(RenderScan, ChoosesTheRendererByFormatAndOptions) {
    const Report report = one_finding_report();
    const Summary summary = build_summary(report, IgnoreFiles::Respect);
    struct Case {
        OutputFormat format;
        RenderOptions options;
        std::string expected;
    };
    const Case cases[] = {
        {OutputFormat::Json, {}, *render_json(report)},
        {OutputFormat::Json, {.summary_only = true}, *render_summary_json(summary)},
        {OutputFormat::Text, {}, render_text_with_summary(report.findings, summary, Color::Off)},
        {OutputFormat::Text,
         {.color = Color::On},
         render_text_with_summary(report.findings, summary, Color::On)},
        {OutputFormat::Text, {.summary_only = true}, render_summary_only(summary, Color::Off)},
    };
    for (const Case& c : cases) {
        auto text = render_scan(c.format, report, summary, c.options);
        ASSERT_TRUE(text) << text.error().message();
        EXPECT_EQ(*text, c.expected) << format_name(c.format) << " " << c.options.summary_only;
    }
}

TEST(RenderScan, ErrorsNameTheDocumentThatFailed) {
    Report report = one_finding_report();
    report.duplication_percent = std::numeric_limits<double>::infinity();
    Summary summary = build_summary(report, IgnoreFiles::Respect);
    summary.duplication_percent = report.duplication_percent;

    auto full = render_scan(OutputFormat::Json, report, summary, {});
    ASSERT_FALSE(full);
    EXPECT_TRUE(full.error().message().starts_with(
        "failed to render JSON report: failed to serialize JSON report: "))
        << full.error().message();

    auto brief = render_scan(OutputFormat::Json, report, summary, {.summary_only = true});
    ASSERT_FALSE(brief);
    EXPECT_EQ(brief.error().message(),
              "failed to render summary JSON: " + render_summary_json(summary).error().message());

    auto markdown = render_scan(OutputFormat::Markdown, report, summary, {});
    ASSERT_FALSE(markdown);
    EXPECT_EQ(markdown.error().message(), "no renderer for markdown output in this build");
}

}  // namespace
}  // namespace dovo
