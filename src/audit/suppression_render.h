#pragma once

#include <string>

#include "audit/suppression_status.h"
#include "common/json_writer.h"
#include "common/result.h"

namespace dovo {

// The status document: the counts, the settings and one object per region
// (a missing end line is null), indented as every document, ending in "\n".
Result<std::string, JsonError> render_suppression_status_json(const SuppressionStatus& status);

// "Suppression status", the file and region counts, then one line per
// region: "{status}: {path}:{start}-{end or EOF} ({termination})".
std::string render_suppression_status_text(const SuppressionStatus& status);

// The "Suppressions" box a text scan ends with: total, active and stale
// counts right-aligned in a column as wide as the widest of them.
std::string render_suppression_summary_text(const SuppressionSummary& summary);

}  // namespace dovo
