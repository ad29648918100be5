#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "common/error.h"
#include "common/result.h"
#include "preparation/source.h"
#include "run/outcome.h"
#include "run/plan.h"
#include "run/stage.h"

namespace dovo {

// A scan from the discovered files (in discovery order) and the standard
// input source to the run's result: report targets and focus checked,
// preparation, corpus, detection, then the branch of the mode (a baseline
// written or compared, or the report with its summary, rendered, and its
// report files written). A stage's failure is the run's error.
Result<RunResult, OperationalError> run_scan(const ScanPlan& plan,
                                             std::vector<std::filesystem::path> files,
                                             std::optional<VirtualSource> virtual_source,
                                             StageObserver& observer);

}  // namespace dovo
