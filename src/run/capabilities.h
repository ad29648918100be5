#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/json_writer.h"
#include "common/result.h"

namespace dovo {

// The versions this build writes and reads. The documents that carry them
// and the capabilities document take them from here, so they cannot drift.
inline constexpr std::string_view tool_version = "2.2.2";
inline constexpr uint32_t report_schema_version = 4;
inline constexpr uint32_t summary_schema_version = 1;
inline constexpr uint32_t error_schema_version = 1;
inline constexpr uint32_t baseline_file_version = 1;
inline constexpr uint32_t baseline_status_schema_version = 1;
inline constexpr uint32_t suppression_status_schema_version = 1;
inline constexpr uint32_t path_explanation_schema_version = 1;
inline constexpr uint32_t configuration_schema_version = 1;
inline constexpr uint32_t capabilities_schema_version = 1;
inline constexpr uint32_t finding_fingerprint_version = 1;

// The fixed document describing this build: versions, formats, features.
Result<std::string, JsonError> render_capabilities_json();

}  // namespace dovo
