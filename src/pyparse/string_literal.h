#pragma once

#include <optional>
#include <string_view>

#include "pyparse/ast.h"
#include "pyparse/token.h"

namespace dovo::py {

// Checks one String token (prefix, quotes and body) the way Python checks a
// literal when it evaluates it: a bytes literal may hold only ASCII
// characters and its \x escapes need two hex digits; a non-raw str literal's
// \x, \u and \U escapes need 2, 4 and 8 hex digits (at most 10FFFF), and
// \N{...} needs a known character name. Unknown escapes such as \d are
// accepted (Python only warns). The error is reported at the token's start.
std::optional<SyntaxError> check_string_literal(std::string_view source, const Token& token);

// The same checks for one FStringMiddle or TStringMiddle token of the f- or
// t-string whose FStringStart/TStringStart token is `start` (its prefix tells
// whether the string is raw). The error is reported at the middle's start.
std::optional<SyntaxError> check_fstring_middle(std::string_view source, const Token& start,
                                                const Token& middle);

}  // namespace dovo::py
