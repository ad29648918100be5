#pragma once

// Internal to the tokenizer: string literals, and f-strings and t-strings
// with the switches between their literal text and replacement fields.

#include <cstddef>

#include "pyparse/lexer_state.h"

namespace dovo::py::lex {

// A plain (non-f/t) string from `start`, its prefix read, at its opening
// quote `quote` (already read).
void lex_string(Lexer& lx, size_t start, int quote);

// An f-string or t-string from `start`, its prefix and first quote read:
// emits its start token and enters its mode.
void start_fstring(Lexer& lx, size_t start, int quote, bool tstring, bool raw);

// One step in an f/t-string's literal text: a piece of text, the closing
// quotes, or the "{" that opens a replacement field.
void next_in_string(Lexer& lx);

}  // namespace dovo::py::lex
