#pragma once

#include <chrono>
#include <string>

#include "run/cli.h"
#include "run/outcome.h"

namespace dovo {

// The one entry `main` calls: routes the run to its mode and, for a plain
// text scan, appends the "Total time" line.
RunResult run_with_context(Cli cli, RunContext context);

// The elapsed-time text: "742 µs", "4.27 ms", "153.4 ms", "3.14 s", "131 s".
std::string format_elapsed(std::chrono::nanoseconds elapsed);

namespace app {

// Every mode except path explanation and the suppression audit: the
// capabilities document, the mode rules, configuration, the introspection
// modes, then the scan.
RunResult run_with_context(const Cli& cli, const RunContext& context);

}  // namespace app

}  // namespace dovo
