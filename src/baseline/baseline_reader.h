#pragma once

#include <string>
#include <string_view>

#include "baseline/baseline.h"
#include "common/result.h"

namespace dovo {

// Parses the text of a baseline file into its records, as they stand in the
// file (unsorted, unvalidated, any version from 0 to 255). Strict while
// parsing: every key of a level is required, no other key is accepted, none
// may appear twice, and numbers must fit their fields. The error is the
// reader's description of the first fault, ending with its line and column.
Result<Baseline, std::string> parse_baseline_text(std::string_view text);

}  // namespace dovo
