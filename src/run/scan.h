#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "common/error.h"
#include "common/result.h"
#include "config/config.h"
#include "run/cli.h"
#include "run/outcome.h"

namespace dovo {

// Everything the run has settled before the analysis starts.
struct ScanRequest {
    const Cli& cli;
    const RunContext& context;
    const LoadedSettings& loaded;
    std::vector<std::filesystem::path> files;       // discovered, in discovery order
    std::optional<std::filesystem::path> baseline;  // the effective baseline
    OutputFormat format;                            // the effective format
    bool color;                                     // the colour decision
};

// The analysis of a run and the branch of its mode (write-baseline,
// baseline status and pruning, or the scan report), from the discovered
// files to the final result; a stage's failure is the run's error.
Result<RunResult, OperationalError> run_scan(ScanRequest request);

}  // namespace dovo
