#pragma once

#include <string>

#include "common/json_writer.h"
#include "common/result.h"
#include "common/version.h"

namespace dovo {

// The fixed document describing this build: versions, formats, features.
Result<std::string, JsonError> render_capabilities_json();

}  // namespace dovo
