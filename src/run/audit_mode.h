#pragma once

#include "common/error.h"
#include "common/result.h"
#include "run/cli.h"
#include "run/outcome.h"
#include "run/stage.h"

namespace dovo {

// --suppression-status: every suppression region of the project, active or
// stale, as text or JSON, with the JSON document also written to the
// --report files. Status 1 for stale regions with --fail-on-stale, else 0;
// an error is the caller's to show.
Result<RunResult, OperationalError> suppression_status_mode(const Cli& cli,
                                                            StageObserver& observer);

}  // namespace dovo
