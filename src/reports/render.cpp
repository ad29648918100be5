#include "reports/render.h"

#include <utility>

#include "reports/summary_json.h"

namespace dovo {
namespace {

Result<std::string, RenderError> render_json_document(const Report& report, const Summary& summary,
                                                      const RenderOptions& options) {
    if (options.summary_only) {
        auto text = render_summary_json(summary);
        if (!text) return fail(RenderError{RenderErrorKind::SummaryJson, text.error().message()});
        return std::move(*text);
    }
    auto text = render_json(report);
    if (!text) return fail(RenderError{RenderErrorKind::ReportJson, text.error().message()});
    return std::move(*text);
}

std::string render_text_document(const Report& report, const Summary& summary,
                                 const RenderOptions& options) {
    if (options.summary_only) return render_summary_only(summary, options.color);
    return render_text_with_summary(report.findings, summary, options.color);
}

}  // namespace

std::string RenderError::message() const {
    switch (kind) {
        case RenderErrorKind::ReportJson:
            return "failed to render JSON report: " + detail;
        case RenderErrorKind::SummaryJson:
            return "failed to render summary JSON: " + detail;
        case RenderErrorKind::NoRenderer:
            break;
    }
    return "no renderer for " + detail + " output in this build";
}

Result<std::string, RenderError> render_scan(OutputFormat format, const Report& report,
                                             const Summary& summary, const RenderOptions& options) {
    switch (format) {
        case OutputFormat::Json:
            return render_json_document(report, summary, options);
        case OutputFormat::Text:
            return render_text_document(report, summary, options);
        case OutputFormat::Markdown:
        case OutputFormat::Sarif:
            break;
    }
    return fail(RenderError{RenderErrorKind::NoRenderer, std::string(format_name(format))});
}

}  // namespace dovo
