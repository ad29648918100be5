#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "pyparse/ast.h"
#include "pyparse/token.h"

namespace dovo::py {

// How a syntax error that the parser finds in the tokens before a lexical
// error ranks against it. (Python parses lazily, and after a parser error it
// reads the rest of the source for lexical errors, some of which replace
// the parser's error.)
enum class LexErrorRank : uint8_t {
    // The lexical error is reported even when the tokens before it hold a
    // syntax error.
    Overrides,
    // A syntax error in the tokens before it is reported instead.
    Yields,
    // A syntax error in the tokens before it is reported instead, unless
    // `open_bracket` was opened on a line before that error's line: then
    // "'(' was never closed" (with that bracket) at the bracket.
    YieldsUnlessBracketOpen,
};

// Where comment and NL tokens go.
enum class Trivia : uint8_t {
    InStream,  // in `tokens`, in order, as Python's tokenize module lists them
    Apart,     // comments in `comments`, NL tokens dropped: the stream a parser reads
};

// The token stream of one source text. On a lexical error `error` is set and
// `tokens` holds every token produced before it (no EndMarker).
struct TokenizeResult {
    std::vector<Token> tokens;
    std::vector<Token> comments;  // with Trivia::Apart, the comment tokens in order
    std::optional<SyntaxError> error;
    LexErrorRank rank = LexErrorRank::Overrides;
    std::optional<uint32_t> open_bracket;  // innermost bracket open at the error
};

// Tokenizes a whole module as Python's own tokenizer does. A leading UTF-8
// byte-order mark is skipped (offsets still refer to `source` as given).
// NEWLINE ends a logical line and NL any other line break; both cover the
// break's bytes ("\n", "\r\n" or a lone "\r"), and a last line without a
// break gets a zero-width one at the end. Comments are tokens. The stream
// ends with the pending DEDENTs (zero-width) and EndMarker. An f-string is
// FStringStart, its literal pieces (FStringMiddle, never empty; a piece
// ending in "{{" or "}}" stands for one brace) interleaved with the tokens of
// its replacement fields (a conversion's "!" is Exclamation, a format spec
// is made of pieces and nested fields), and FStringEnd; t-strings likewise
// with the TString kinds.
TokenizeResult tokenize(std::string_view source);

// The same into `result`, with comments and NL tokens placed as `trivia`
// says. The vectors are cleared and keep their storage: a caller that
// tokenizes many sources spares allocating and touching fresh memory for each.
void tokenize_into(std::string_view source, Trivia trivia, TokenizeResult& result);

// Line number of a byte offset as the tokenizer counts lines: 1 plus the
// line breaks ("\n", "\r\n" or a lone "\r") that end before it.
uint32_t line_number_at(std::string_view source, size_t offset);

}  // namespace dovo::py
