#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"
#include "preparation/model.h"
#include "preparation/python.h"
#include "preparation/suppression.h"

namespace dovo {

// Apply drops the lines inside suppression regions; Audit keeps every line
// in one segment and reports the regions instead.
enum class SuppressionMode : uint8_t { Apply, Audit };

struct PrepareError {
    std::filesystem::path path;
    std::string detail;

    // "{path}: {detail}", the path in plain display form.
    std::string message() const;
};

struct PreparedWithRegions {
    PreparedFile file;
    std::vector<SuppressionRegion> regions;  // empty unless prepared in audit mode
};

// Turns one source text into its effective lines: a leading byte-order mark
// is dropped, the text is analysed, and every physical line is cut, trimmed,
// classified and kept or dropped.
Result<PreparedWithRegions, PrepareError> prepare_file_with_mode(std::filesystem::path path,
                                                                 std::string source,
                                                                 NormalizationMode mode,
                                                                 SuppressionMode suppression);

// The line walk on its own, for a text (without byte-order mark) and the
// analysis of that text.
Result<PreparedWithRegions, PrepareError> normalize_analyzed(std::filesystem::path path,
                                                             std::string source,
                                                             const AnalysisResult& analysis,
                                                             SuppressionMode suppression);

}  // namespace dovo
