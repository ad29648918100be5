#pragma once

#include <cstdint>
#include <optional>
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

// Where a document goes: the primary output follows the command line's
// options; a report file always holds the whole report, plain.
enum class RenderTarget : uint8_t { Primary, File };

enum class RenderErrorKind : uint8_t { ReportJson, SummaryJson, Sarif };

struct RenderError {
    RenderErrorKind kind = RenderErrorKind::ReportJson;
    RenderTarget target = RenderTarget::Primary;
    std::string detail;  // the renderer's own text

    // Names the document that failed: "failed to render JSON report: {detail}",
    // "failed to render supplemental SARIF report: {detail}".
    std::string message() const;
};

// The one place a renderer is chosen by format, for the primary output and
// for every report file. Primary text and JSON follow summary-only and the
// colour; a file gets the plain text report or the full JSON report. Nothing
// comes back for a SARIF file of an incomplete report: that file is skipped,
// while the primary SARIF output of one is an error.
Result<std::optional<std::string>, RenderError> render_document(OutputFormat format,
                                                                RenderTarget target,
                                                                const Report& report,
                                                                const Summary& summary,
                                                                const RenderOptions& options);

}  // namespace dovo
