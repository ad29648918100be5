#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json_writer.h"
#include "common/result.h"

namespace dovo {

enum class OperationalErrorKind : uint8_t {
    Configuration,
    Discovery,
    Read,
    Parse,
    Normalization,
    Baseline,
    Output,
    Internal,
};

std::string_view kind_name(OperationalErrorKind kind);

// The one error record that crosses subsystem borders: what ends a run, and
// what a --keep-going run records per file.
struct OperationalError {
    std::string text;                 // complete, self-contained; also the text form
    std::optional<std::string> path;  // project-relative path of the file concerned
    OperationalErrorKind kind = OperationalErrorKind::Internal;

    const std::string& message() const { return text; }

    bool operator==(const OperationalError&) const = default;
};

OperationalError make_operational_error(OperationalErrorKind kind, std::string message,
                                        std::optional<std::string> path = std::nullopt);

// A stage's error as the run reports it: the stage's "failed to ...: " prefix
// followed by the underlying error's text.
OperationalError stage_error(OperationalErrorKind kind, std::string_view prefix,
                             std::string_view detail);

// The JSON form of one error: "kind", "message", and "path" only when present.
// The error document and the per-file errors that reports carry both use it.
void write_error_json(JsonWriter& writer, const OperationalError& error);

// The error document a run prints instead of a report when the effective
// format is json.
Result<std::string, JsonError> render_error_json(const OperationalError& error);

}  // namespace dovo
