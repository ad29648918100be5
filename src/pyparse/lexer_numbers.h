#pragma once

// Internal to the tokenizer: number literals.

#include <cstddef>

#include "pyparse/lexer_state.h"

namespace dovo::py::lex {

// A number from `start` whose first digit `c` has been read.
void lex_number(Lexer& lx, size_t start, int c);

// A number from `start` that begins with "." and a digit, the "." read.
void lex_number_fraction(Lexer& lx, size_t start);

}  // namespace dovo::py::lex
