#pragma once

#include "common/error.h"
#include "common/output_format.h"
#include "run/outcome.h"

namespace dovo {

// A run-ending error as the run's result, status 2: the error document on
// standard output for json, otherwise "error: {message}" on standard error.
RunResult error_result(const OperationalError& error, OutputFormat effective_format);

}  // namespace dovo
