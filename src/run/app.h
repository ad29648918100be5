#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"
#include "preparation/source.h"
#include "reports/report.h"

#include "run/cli.h"
#include "run/outcome.h"

namespace dovo {

// The one entry `main` calls: routes the run to its mode and, for a plain
// text scan, appends the "Total time" line.
RunResult run_with_context(Cli cli, RunContext context);

// A text scan's result with a blank line and "Total time: {elapsed}" after
// its report; a result with status 2 is returned unchanged.
RunResult with_total_time(RunResult result, std::chrono::nanoseconds elapsed);

// The elapsed-time text: "742 µs", "4.27 ms", "153.4 ms", "3.14 s", "131 s".
std::string format_elapsed(std::chrono::nanoseconds elapsed);

// The settings a scan report echoes: the resolved settings, whether a
// baseline is in effect, the resolved focus selectors, the virtual source's
// project-relative path and the failure policy.
AnalysisMetadata analysis_metadata(const LoadedSettings& loaded,
                                   const std::optional<std::filesystem::path>& baseline,
                                   std::vector<std::string> focus,
                                   std::optional<std::string> virtual_source, FailurePolicy policy);

namespace app {

// Every mode except path explanation and the suppression audit: the
// capabilities document, the mode rules, configuration, the introspection
// modes, then the scan.
RunResult run_with_context(const Cli& cli, const RunContext& context);

}  // namespace app

}  // namespace dovo
