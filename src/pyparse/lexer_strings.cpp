/*
 * Scans string literals. lex_string reads a whole plain string into one String token; f-strings
 * and t-strings are read in steps. start_fstring emits the start token and pushes a mode onto
 * lx.modes. Each later next_in_string call then emits one piece of literal text as a middle token,
 * or emits the end token and pops the mode, or switches the mode to regular reading at a field's
 * '{' or '}' and leaves that brace unread. Errors go through lx.fail_at.
 */
#include "pyparse/lexer_strings.h"

#include <string>

#include "pyparse/lexer_state.h"

namespace dovo::py::lex {
namespace {

// A plain string left open at the end of its line or of the text. Inside an
// f/t-string with the same quotes it is that string's replacement field
// that was left open.
void unterminated_string(Lexer& lx, size_t start, int quote, int quote_size, int c,
                         bool escaped_quote) {
    Cursor& cur = lx.cursor;
    // The line reported is the last line of the text at its end, otherwise the line of the newline
    // just read.
    uint32_t detected = c == kEof ? cur.last_line() : cur.line_of(cur.pos() - 1);
    if (lx.modes.inside_string()) {
        const StringMode& m = lx.modes.current();
        // A plain string opened inside a field with the enclosing string's own quotes, as in
        // f"{x", was really that string's close, so the open field is reported.
        if (m.quote == quote && m.quote_size == quote_size) {
            lx.fail_at(start, std::string(1, lx.modes.letter()) + "-string: expecting '}'");
            return;
        }
    }
    std::string kind = quote_size == 3 ? "unterminated triple-quoted string literal"
                                       : "unterminated string literal";
    // The hint applies only to one-quote strings in which a backslash stood before the quote
    // character somewhere, as in 'abc\'.
    std::string hint =
        quote_size == 1 && escaped_quote ? "; perhaps you escaped the end quote?" : "";
    lx.fail_at(start, kind + " (detected at line " + std::to_string(detected) + ")" + hint);
}

// At a "{" that opens a replacement field: switch to regular tokens.
void enter_replacement_field(Lexer& lx) {
    Cursor& cur = lx.cursor;
    StringMode& m = lx.modes.current();
    // The depth starts at -1, so fields at depths 0 to 2 are allowed and the next one fails.
    ++m.expr_start_depth;
    if (m.expr_start_depth >= kMaxExprNesting) {
        lx.fail_at(cur.before_cursor(),
                   std::string(1, lx.modes.letter()) + "-string: expressions nested too deeply");
        return;
    }
    m.regular = true;
    m.in_format_spec = false;
}

TokenKind middle_kind(const Lexer& lx) {
    return lx.modes.current().tstring ? TokenKind::TStringMiddle : TokenKind::FStringMiddle;
}

void emit_middle(Lexer& lx, size_t start, size_t end) {
    // Empty text, as between two adjacent fields, gives no token.
    if (end > start) lx.emit(middle_kind(lx), start, end);
}

}  // namespace

void lex_string(Lexer& lx, size_t start, int quote) {
    Cursor& cur = lx.cursor;
    int quote_size = 1;
    int end_quote_size = 0;
    int c = cur.next();
    // Two quotes in a row are either an empty string or the start of a triple quote; a third quote
    // tells them apart.
    if (c == quote) {
        c = cur.next();
        if (c == quote) {
            quote_size = 3;
        } else {
            end_quote_size = 1;  // the empty string
        }
    }
    // Unless a third quote was consumed, the character read ahead is put back: the one after "" or
    // the first character of the content.
    if (c != quote) cur.unread(c);
    bool escaped_quote = false;
    const bool multiline = quote_size == 3;
    // In a triple-quoted string, one or two quotes are content, as in '''a''b''', because the next
    // other character resets the count.
    while (end_quote_size != quote_size) {
        // Plain text up to the quote, a backslash or (in a one-line string)
        // a line break is skipped in one go; it only resets the count of
        // closing quotes.
        if (cur.skip_string_text(static_cast<char>(quote), multiline)) end_quote_size = 0;
        c = cur.next();
        if (c == kEof || (quote_size == 1 && c == '\n')) {
            unterminated_string(lx, start, quote, quote_size, c, escaped_quote);
            return;
        }
        if (c == quote) {
            ++end_quote_size;
        } else {
            end_quote_size = 0;
            // Skip the escaped character, a line break included.
            if (c == '\\') escaped_quote |= cur.next() == quote;
        }
    }
    lx.emit(TokenKind::String, start, cur.pos());
}

void start_fstring(Lexer& lx, size_t start, int quote, bool tstring, bool raw) {
    Cursor& cur = lx.cursor;
    int quote_size = 1;
    // "f''" is not a triple quote: it stays a one-quote string that next_in_string closes at once.
    if (cur.peek() == quote && cur.peek(1) == quote) {
        cur.skip(2);
        quote_size = 3;
    }
    // When the stack is full, no start token is emitted and no mode is pushed.
    if (lx.modes.full()) {
        lx.fail_at(cur.before_cursor(), "too many nested f-strings or t-strings");
        return;
    }
    lx.emit(tstring ? TokenKind::TStringStart : TokenKind::FStringStart, start, cur.pos());
    StringMode m;
    m.regular = false;
    m.tstring = tstring;
    m.raw = raw;
    m.quote = quote;
    m.quote_size = quote_size;
    // Kept so that an unterminated-string error points at the start token rather than at the place
    // where the text ran out.
    m.start = static_cast<uint32_t>(start);
    lx.modes.push(m);
}

// Reads the literal part up to a replacement field, the closing quotes, or
// a break inside the text (after "{{", "}}" or a complete \N{...} escape).
void next_in_string(Lexer& lx) {
    Cursor& cur = lx.cursor;
    StringMode& m = lx.modes.current();
    size_t start = cur.pos();
    if (cur.peek() == '{' && cur.peek(1) != '{') {
        enter_replacement_field(lx);
        return;
    }
    bool closing = true;
    const auto quote_size = static_cast<size_t>(m.quote_size);
    // Quotes close the string only at the start of a step; inside text they end the piece first
    // and are checked here on the next call.
    for (size_t i = 0; i < quote_size; ++i) {
        if (cur.peek(i) != m.quote) closing = false;
    }
    if (closing) {
        cur.skip(quote_size);
        lx.emit(m.tstring ? TokenKind::TStringEnd : TokenKind::FStringEnd, start, cur.pos());
        lx.modes.pop();
        return;
    }
    int end_quote_size = 0;
    bool unicode_escape = false;
    while (end_quote_size != m.quote_size) {
        int c = cur.next();
        // Format-spec rules apply only while a field is open; a depth of -1 means no field is
        // open.
        bool in_format_spec = m.in_format_spec && m.expr_start_depth >= 0;
        if (c == kEof || (m.quote_size == 1 && c == '\n')) {
            if (in_format_spec && c == '\n') {
                lx.fail_at(cur.prev_pos(),
                           std::string(1, lx.modes.letter()) +
                               "-string: newlines are not allowed in format specifiers for single "
                               "quoted " +
                               lx.modes.letter() + "-strings");
                return;
            }
            uint32_t detected = c == kEof ? cur.last_line() : cur.line_of(cur.pos() - 1);
            std::string kind = m.quote_size == 3 ? "unterminated triple-quoted " : "unterminated ";
            lx.fail_at(m.start, kind + lx.modes.letter() + "-string literal (detected at line " +
                                    std::to_string(detected) + ")");
            return;
        }
        if (c == m.quote) {
            ++end_quote_size;
            continue;
        }
        end_quote_size = 0;
        if (c == '{') {
            // Inside a format spec, a '{' always opens a nested field, even when doubled.
            if (cur.peek() != '{' || in_format_spec) {
                cur.back();
                emit_middle(lx, start, cur.pos());
                // If emitting the text ended the stream, the mode is left unchanged.
                if (!lx.errors.done()) enter_replacement_field(lx);
                return;
            }
            // The piece ends after the doubled brace, so the middle token includes both braces.
            cur.skip();  // "{{" is a literal brace
            emit_middle(lx, start, cur.pos());
            return;
        }
        if (c == '}') {
            // After \N{, the next '}' closes the character name rather than a field.
            if (unicode_escape) {
                emit_middle(lx, start, cur.pos());
                return;
            }
            if (cur.peek() == '}' && !in_format_spec && m.curly_depth == 0) {
                cur.skip();
                emit_middle(lx, start, cur.pos());
                return;
            }
            cur.back();
            // A single '}', or one in a format spec, hands control back to regular tokens and is
            // left unread for them.
            m.regular = true;
            m.in_format_spec = false;
            emit_middle(lx, start, cur.pos());
            return;
        }
        if (c == '\\') {
            int peek = cur.next();
            // A backslash does not escape a brace: the brace is read again on the next pass, so
            // "\{" still opens a field.
            if (peek == '{' || peek == '}') {
                cur.back();
                continue;
            }
            // In a raw string, \N{ is not an escape, and its '{' opens a field as usual.
            if (!m.raw && peek == 'N') {
                if (cur.peek() == '{') {
                    cur.skip();
                    unicode_escape = true;
                }
            }
        }
    }
    // The closing quotes end the text; they become FStringEnd next.
    cur.back(static_cast<size_t>(m.quote_size));
    // The cursor now sits on the first closing quote, so the check at the top of the next call
    // emits the end token.
    emit_middle(lx, start, cur.pos());
}

}  // namespace dovo::py::lex
