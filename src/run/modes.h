#pragma once

#include <optional>
#include <string_view>

#include "common/error.h"
#include "common/given_options.h"
#include "run/cli.h"

namespace dovo {

// json with --json, else the --format value, else text.
OutputFormat effective_format(const Cli& cli);

// Which of the options that a mode may refuse the command line gave.
GivenOptions given_options(const Cli& cli);

// The first of --baseline-status, --prune-baseline, --show-config and
// --list-files that is given, as its option text.
std::optional<std::string_view> administrative_mode(const Cli& cli);

// The administrative mode, else "--write-baseline" when given; none for a scan.
std::optional<std::string_view> run_mode(const Cli& cli);

// The combinations the parser lets through but no run can serve, checked in
// a fixed order; the first that applies is the run's configuration error.
std::optional<OperationalError> check_mode_rules(const Cli& cli);

}  // namespace dovo
