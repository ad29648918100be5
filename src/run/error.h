#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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
    std::string message;              // complete, self-contained; also the text form
    std::optional<std::string> path;  // project-relative path of the file concerned
    OperationalErrorKind kind = OperationalErrorKind::Internal;

    bool operator==(const OperationalError&) const = default;
};

}  // namespace dovo
