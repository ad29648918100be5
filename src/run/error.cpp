/*
 * Turns an operational error into a run result with status 2. JSON output gets the rendered error
 * document on standard output, and every other format gets one "error:" line on standard error.
 */
#include "run/error.h"
#include "common/path_text.h"

#include <string>
#include <utility>

namespace dovo {

RunResult error_result(const OperationalError& error, OutputFormat effective_format) {
    if (effective_format != OutputFormat::Json) {
        return make_run_result(std::string(), "error: " + terminal_text(error.message()) + "\n", 2);
    }
    auto document = render_error_json(error);
    // If JSON rendering fails, a text line on standard error names that failure instead of the
    // original error, still with status 2.
    if (!document) {
        return make_run_result(
            std::string(),
            "error: failed to render JSON operational error: " + document.error().message() + "\n",
            2);
    }
    return make_run_result(std::move(*document), std::string_view(), 2);
}

}  // namespace dovo
