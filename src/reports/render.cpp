/*
 * Picks a renderer for a scan by output format, then by target and options, and wraps its text in
 * the shared result type. The result holds an optional string. It is empty only when a SARIF
 * report file is skipped for an incomplete report; every other success holds a document. A
 * renderer's failure becomes a RenderError that keeps the kind, the target and the renderer's
 * message. RenderError::message then writes the final text from these, adding "supplemental" for
 * file targets.
 */
#include "reports/render.h"

#include <utility>

#include "reports/markdown.h"
#include "reports/sarif.h"
#include "reports/summary_json.h"

namespace dovo {
namespace {

using Rendered = Result<std::optional<std::string>, RenderError>;

// Wraps the text in an engaged optional, so callers can tell a rendered document from a skipped
// file, which gets an empty one.
Rendered rendered(std::string text) {
    return std::optional<std::string>(std::move(text));
}

Rendered render_json_document(RenderTarget target, const Report& report, const Summary& summary,
                              const RenderOptions& options) {
    // Only the primary output honours summary_only. A file target falls through to the full report
    // even with summary_only set.
    if (target == RenderTarget::Primary && options.summary_only) {
        auto text = render_summary_json(summary);
        // SummaryJson is used only on the primary path, so its message never takes the
        // "supplemental" prefix.
        if (!text)
            return fail(RenderError{RenderErrorKind::SummaryJson, target, text.error().message()});
        return rendered(std::move(*text));
    }
    auto text = render_json(report);
    if (!text)
        return fail(RenderError{RenderErrorKind::ReportJson, target, text.error().message()});
    return rendered(std::move(*text));
}

std::string render_text_document(RenderTarget target, const Report& report, const Summary& summary,
                                 const RenderOptions& options) {
    // A file target ignores both summary_only and colour and always gets the plain report.
    if (target == RenderTarget::File) return render_text_plain(report);
    if (options.summary_only) return render_summary_only(summary, options.color);
    return render_text_with_summary(report.findings, summary, options.color);
}

Rendered render_sarif_document(RenderTarget target, const Report& report) {
    // A SARIF file of an incomplete report is skipped with no error. The primary output goes on to
    // render_sarif, which fails for such a report.
    if (target == RenderTarget::File && !report.complete) return std::optional<std::string>();
    auto text = render_sarif(report);
    if (!text) return fail(RenderError{RenderErrorKind::Sarif, target, text.error().message()});
    return rendered(std::move(*text));
}

}  // namespace

std::string RenderError::message() const {
    // Only file targets are named supplemental, for example "failed to render supplemental JSON
    // report: ...".
    const char* supplemental = target == RenderTarget::File ? "supplemental " : "";
    switch (kind) {
        case RenderErrorKind::ReportJson:
            return std::string("failed to render ") + supplemental + "JSON report: " + detail;
        case RenderErrorKind::SummaryJson:
            return "failed to render summary JSON: " + detail;
        // Sarif breaks out to the return after the switch, which also covers any value not listed.
        case RenderErrorKind::Sarif:
            break;
    }
    return std::string("failed to render ") + supplemental + "SARIF report: " + detail;
}

Rendered render_document(OutputFormat format, RenderTarget target, const Report& report,
                         const Summary& summary, const RenderOptions& options) {
    // Markdown ignores both target and options. Text, like any unlisted value, reaches the text
    // renderer after the switch.
    switch (format) {
        case OutputFormat::Json:
            return render_json_document(target, report, summary, options);
        case OutputFormat::Markdown:
            return rendered(render_markdown(report));
        case OutputFormat::Sarif:
            return render_sarif_document(target, report);
        case OutputFormat::Text:
            break;
    }
    return rendered(render_text_document(target, report, summary, options));
}

}  // namespace dovo
