#pragma once

#include <cstdint>
#include <string>

#include "common/output_format.h"
#include "common/result.h"
#include "reports/report.h"
#include "reports/summary.h"
#include "reports/text.h"

namespace dovo {

// How a scan is drawn apart from its format.
struct RenderOptions {
    bool summary_only = false;  // the summary alone, without the findings
    Color color = Color::Off;   // text only
};

enum class RenderErrorKind : uint8_t { ReportJson, SummaryJson, NoRenderer };

struct RenderError {
    RenderErrorKind kind = RenderErrorKind::ReportJson;
    std::string detail;  // the serializer's text, or the format's name for NoRenderer

    // Names the document that failed: "failed to render JSON report: {detail}".
    std::string message() const;
};

// The one place a renderer is chosen by format: the primary output and every
// report file go through it.
Result<std::string, RenderError> render_scan(OutputFormat format, const Report& report,
                                             const Summary& summary, const RenderOptions& options);

}  // namespace dovo
