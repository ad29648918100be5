#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "pyparse/ast.h"
#include "pyparse/token.h"

namespace dovo::py {

// The token stream of one source text. On a lexical error `error` is set and
// `tokens` holds every token produced before it (no EndMarker), so the parser
// can still report an earlier syntax error first.
struct TokenizeResult {
    std::vector<Token> tokens;
    std::optional<SyntaxError> error;
};

// Tokenizes a whole module. A leading UTF-8 byte-order mark is skipped (token
// offsets still refer to `source` as given). A successful stream always ends
// with NEWLINE (zero-width when the text lacks a final line break), the
// pending DEDENTs, and EndMarker. Comments are tokens; NL marks line breaks
// that end no logical line.
TokenizeResult tokenize(std::string_view source);

}  // namespace dovo::py
