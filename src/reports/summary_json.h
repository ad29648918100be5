#pragma once

#include <string>

#include "common/json_writer.h"
#include "common/result.h"
#include "reports/summary.h"

namespace dovo {

// The summary-only JSON document; no line end after the closing brace.
Result<std::string, JsonError> render_summary_json(const Summary& summary);

}  // namespace dovo
