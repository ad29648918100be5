#pragma once

#include "common/error.h"
#include "common/result.h"
#include "run/cli.h"
#include "run/outcome.h"
#include "run/stage.h"

namespace dovo {

// --explain-path: whether discovery would select the path, and why, as text
// or JSON, with the JSON document also written to the --report files. The
// status is 0 whatever the decision; an error is the caller's to show.
Result<RunResult, OperationalError> explain_path_mode(const Cli& cli, StageObserver& observer);

}  // namespace dovo
