#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dovo::py {

// A problem with the bytes of a source that fails the line holding it.
struct SourceProblem {
    uint32_t line_start;  // start of the failing line
    uint32_t offset;      // where to report it
    std::string message;
};

// Checks what a reader must check before tokens: the text must not hold a
// NUL byte, and it must be valid UTF-8. The text is taken as already
// decoded, as Python's own parser takes a str: an encoding declaration
// ("# -*- coding: NAME -*-") is a comment like any other. Returns the
// problem of the earliest line.
std::optional<SourceProblem> find_source_problem(std::string_view source);

}  // namespace dovo::py
