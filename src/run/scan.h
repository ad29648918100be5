#pragma once

#include <filesystem>
#include <vector>

#include "common/error.h"
#include "common/result.h"
#include "run/outcome.h"
#include "run/plan.h"
#include "run/stage.h"

namespace dovo {

// A scan from the discovered files (in discovery order) to the run's
// result: preparation, corpus, detection, report, summary, rendering. A
// stage's failure is the run's error.
Result<RunResult, OperationalError> run_scan(const ScanPlan& plan,
                                             std::vector<std::filesystem::path> files,
                                             StageObserver& observer);

}  // namespace dovo
