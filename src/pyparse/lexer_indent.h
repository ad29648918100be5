#pragma once

// Internal to the tokenizer: indentation, line continuations and brackets.
// Reading a line's indentation runs per line and matching brackets per
// token, so both are forced inline into the lexer's main step (left alone,
// the compiler calls them); their errors are reported out of line.

#include <cstddef>
#include <cstdint>

#include "pyparse/lexer_state.h"

namespace dovo::py::lex {

// After a backslash: only a line break may follow, and a line must follow
// that; the next line continues this logical line. Returns false after an
// error.
bool continuation_line(Lexer& lx);

// At the end of the text with a bracket still open.
void fail_never_closed(Lexer& lx);

// Reports what the indentation stack refused for the line being read.
void fail_indentation(Lexer& lx, IndentStack::Step step);

// A closing bracket in full: unmatched or mismatched brackets, and the
// brackets of f-string replacement fields.
bool close_bracket_checked(Lexer& lx, size_t start, int c);

// At the start of a line: reads its indentation and queues the INDENT or
// DEDENT tokens it makes. Blank lines and lines inside brackets leave the
// indentation alone. Returns false after an error.
[[gnu::always_inline]] inline bool read_indentation(Lexer& lx) {
    Cursor& cur = lx.cursor;
    LineState& line = lx.line;
    line.blank = false;
    line.start = cur.pos();
    int col = 0;
    int altcol = 0;  // the same with a tab size of 1, to detect ambiguous mixes
    int cont_line_col = 0;
    int c;
    for (;;) {
        // Spaces make most indentation; they are counted in one run.
        int spaces = static_cast<int>(cur.skip_spaces());
        col += spaces;
        altcol += spaces;
        c = cur.peek();
        if (c == '\t') {
            col = (col / 8 + 1) * 8;
            ++altcol;
        } else if (c == '\f') {
            col = altcol = 0;
        } else if (c == '\\') {
            cont_line_col = cont_line_col ? cont_line_col : col;
            cur.skip();
            if (!continuation_line(lx)) return false;
            continue;
        } else {
            break;
        }
        cur.skip();
    }
    if (c == '#' || c == '\n' || c == '\r') line.blank = true;
    if (line.blank || !lx.brackets.empty()) return true;
    if (cont_line_col) col = altcol = cont_line_col;
    IndentStack::Step step = lx.indents.step(col, altcol);
    if (step == IndentStack::Step::Ok) return true;
    fail_indentation(lx, step);
    return false;
}

// An opening bracket `c` at `start`; returns false after an error. Inside
// an f-string it also counts the nesting of the replacement field.
[[gnu::always_inline]] inline bool open_bracket(Lexer& lx, size_t start, int c) {
    if (lx.brackets.full()) {
        lx.fail_at(start, "too many nested parentheses");
        return false;
    }
    lx.brackets.push(static_cast<char>(c), static_cast<uint32_t>(start));
    if (lx.modes.inside_string()) ++lx.modes.current().curly_depth;
    return true;
}

// A closing bracket `c` at `start`; returns false after an error. The
// common case, outside f-strings and matching the innermost open bracket,
// stays inline.
[[gnu::always_inline]] inline bool close_bracket(Lexer& lx, size_t start, int c) {
    if (!lx.modes.inside_string() && !lx.brackets.empty()) {
        char opening = lx.brackets.innermost().c;
        if ((opening == '(' && c == ')') || (opening == '[' && c == ']') ||
            (opening == '{' && c == '}')) {
            lx.brackets.pop();
            return true;
        }
    }
    return close_bracket_checked(lx, start, c);
}

}  // namespace dovo::py::lex
