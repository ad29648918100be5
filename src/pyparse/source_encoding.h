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

// Checks what a reader must check before tokens: an encoding declaration
// ("# -*- coding: NAME -*-" on line 1, or on line 2 after a comment-only
// line) must name a known encoding and, after a UTF-8 byte-order mark, UTF-8;
// the text must not hold a NUL byte; and it must be valid UTF-8 (ASCII under
// an ASCII declaration). Sources in other declared encodings are not decoded:
// their non-UTF-8 bytes are reported. Returns the problem of the earliest line.
std::optional<SourceProblem> find_source_problem(std::string_view source);

}  // namespace dovo::py
