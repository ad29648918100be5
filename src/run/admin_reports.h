#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/result.h"

namespace dovo {

// The --report files of a mode that writes only its own JSON document.
struct AdministrativeReports {
    std::span<const std::string> values;                 // "json=PATH", as given
    std::span<const std::filesystem::path> input_paths;  // what the mode read; never overwritten
    std::string_view mode_name;                          // the mode's option, for the messages
};

// Resolves the targets (json only, none repeated, none naming an input path)
// and writes `document` to each in order, atomically; the first failure ends
// the call with the earlier targets written. Without --report values nothing
// is written.
Result<Ok, OperationalError> write_administrative_reports(
    const AdministrativeReports& reports, std::string_view document,
    const std::filesystem::path& project_root);

}  // namespace dovo
