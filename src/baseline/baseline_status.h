#pragma once

#include <cstdint>
#include <string>

#include "baseline/baseline_filter.h"
#include "common/json_writer.h"
#include "common/result.h"

namespace dovo {

// The status report of --baseline-status and --prune-baseline as text: the
// totals, then each group with its per-path counts.
std::string render_baseline_status_text(const BaselineComparison& comparison);

// The same as a JSON document; no line end after the closing brace.
Result<std::string, JsonError> render_baseline_status_json(const BaselineComparison& comparison);

// Whether stale debt fails the status modes (--fail-on-stale).
enum class StaleDebt : uint8_t { Accept, Fail };

// 1 when there is active debt, or stale debt that fails; otherwise 0.
uint8_t baseline_status_exit_code(const DebtCounts& summary, StaleDebt stale);

}  // namespace dovo
