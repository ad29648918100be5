/*
 * Holds the tokenizer's slow paths for line layout: reporting a bracket left open, checking what
 * follows a backslash, turning a refused indentation step into a message, and the full
 * closing-bracket check that the inline close_bracket falls back to. Errors go through the Lexer's
 * fail_deferred or fail_at. Inside f-strings and t-strings, a closing bracket also lowers the
 * current StringMode's curly_depth, and the brace that ends a replacement field lowers
 * expr_start_depth.
 */
#include "pyparse/lexer_indent.h"

#include <string>
#include <utility>

#include "pyparse/lexer_state.h"

namespace dovo::py::lex {

void fail_never_closed(Lexer& lx) {
    // Needs an open bracket; the caller here checks that the stack is not empty first.
    const Bracket& open = lx.brackets.innermost();
    lx.fail_deferred(open.offset, std::string("'") + open.c + "' was never closed");
}

bool continuation_line(Lexer& lx) {
    Cursor& cur = lx.cursor;
    // The caller has already skipped the backslash, so this reads the byte right after it.
    int c = cur.next();
    if (c != '\n') {
        lx.fail_deferred(cur.prev_pos(), "unexpected character after line continuation character");
        return false;
    }
    // A backslash and line break at the very end leave no line to continue; an open bracket is
    // then reported in preference to the plain EOF message.
    if (cur.peek() == kEof) {
        if (!lx.brackets.empty()) {
            fail_never_closed(lx);
        } else {
            lx.fail_deferred(cur.prev_pos(), "unexpected EOF while parsing");
        }
        return false;
    }
    return true;
}

void fail_indentation(Lexer& lx, IndentStack::Step step) {
    switch (step) {
        case IndentStack::Step::Ok:
            break;
        case IndentStack::Step::Inconsistent:
            lx.fail_deferred(lx.line.start, "inconsistent use of tabs and spaces in indentation");
            break;
        case IndentStack::Step::TooDeep:
            lx.fail_deferred(lx.line.start, "too many levels of indentation");
            break;
        case IndentStack::Step::NoMatchingLevel:
            // Reported at the end of the offending line.
            lx.fail_deferred(lx.cursor.line_end_from(lx.cursor.pos()),
                             "unindent does not match any outer indentation level");
            break;
    }
}

bool close_bracket_checked(Lexer& lx, size_t start, int c) {
    StringMode& m = lx.modes.current();
    bool inside_string = lx.modes.inside_string();
    // Checked before the empty-stack test, so inside a string a lone '}' gets the f-string message
    // rather than "unmatched".
    if (inside_string && m.curly_depth == 0 && c == '}') {
        lx.fail_at(start, std::string(1, lx.modes.letter()) + "-string: single '}' is not allowed");
        return false;
    }
    if (lx.brackets.empty()) {
        lx.fail_at(start, std::string("unmatched '") + static_cast<char>(c) + "'");
        return false;
    }
    // Popped before any error below, which then names the next bracket out
    // as the innermost open one.
    Bracket open = lx.brackets.pop();
    char opening = open.c;
    bool matches = (opening == '(' && c == ')') || (opening == '[' && c == ']') ||
                   (opening == '{' && c == '}');
    if (!matches) {
        // With curly_depth 2 and expr_start_depth 1, the condition holds, and the mismatch is
        // reported as an f-string error instead of a parenthesis mismatch.
        if (inside_string && opening == '{' && m.curly_depth - 1 == m.expr_start_depth) {
            lx.fail_at(start, std::string(1, lx.modes.letter()) + "-string: unmatched '" +
                                  static_cast<char>(c) + "'");
            return false;
        }
        std::string message = std::string("closing parenthesis '") + static_cast<char>(c) +
                              "' does not match opening parenthesis '" + opening + "'";
        uint32_t open_line = lx.cursor.line_of(open.offset);
        if (open_line != lx.cursor.line_of(start))
            message += " on line " + std::to_string(open_line);
        lx.fail_at(start, std::move(message));
        return false;
    }
    if (inside_string) {
        --m.curly_depth;
        // A ')' or ']' at depth 0 that matched a bracket opened before this string drops the count
        // below zero.
        if (m.curly_depth < 0) {
            lx.fail_at(start, std::string(1, lx.modes.letter()) + "-string: unmatched '" +
                                  static_cast<char>(c) + "'");
            return false;
        }
        // The "}" that closes a replacement field returns to the literal text.
        if (c == '}' && m.curly_depth == m.expr_start_depth) {
            // Leaving the field also clears the regular and in_format_spec flags.
            --m.expr_start_depth;
            m.regular = false;
            m.in_format_spec = false;
        }
    }
    return true;
}

}  // namespace dovo::py::lex
