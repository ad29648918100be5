#pragma once

#include <chrono>
#include <string>

#include "run/cli.h"
#include "run/outcome.h"
#include "run/stage.h"

namespace dovo {

// The one entry `main` calls: routes the run to its mode and, for a plain
// text scan, appends the "Total time" line. `observer` sees the stages.
RunResult run_with_context(const Cli& cli, const RunContext& context, StageObserver& observer);

// A text scan's result with a blank line and "Total time: {elapsed}" after
// its report; a result with status 2 is returned unchanged.
RunResult with_total_time(RunResult result, std::chrono::nanoseconds elapsed);

// The elapsed-time text: "742 µs", "4.27 ms", "153.4 ms", "3.14 s", "131 s".
std::string format_elapsed(std::chrono::nanoseconds elapsed);

}  // namespace dovo
