#include "pyparse/tokenizer.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/unicode.h"
#include "common/utf8.h"
#include "pyparse/lexer_cursor.h"
#include "pyparse/lexer_indent.h"
#include "pyparse/lexer_kinds.h"
#include "pyparse/lexer_state.h"
#include "pyparse/lexer_strings.h"

namespace dovo::py {
namespace lex {
namespace {

// After a number, a letter, digit or underscore is an error, except for
// the keywords that may follow a number in valid code (`1if x else y`).
bool verify_end_of_number(Lexer& lx, int c, const char* kind) {
    Cursor& cur = lx.cursor;
    size_t after = cur.pos();  // just past `c`
    // The rest of the keyword, not followed by more of a name.
    auto follows = [&](std::string_view rest) {
        for (size_t i = 0; i < rest.size(); ++i) {
            if (cur.at(after + i) != static_cast<unsigned char>(rest[i])) return false;
        }
        return !is_identifier_byte(cur.at(after + rest.size()));
    };
    bool keyword = false;
    switch (c) {
        case 'a':
            keyword = follows("nd");
            break;
        case 'e':
            keyword = follows("lse");
            break;
        case 'f':
            keyword = follows("or");
            break;
        case 'i':
            keyword = cur.at(after) == 'f' || cur.at(after) == 'n' || cur.at(after) == 's';
            break;
        case 'o':
            keyword = follows("r");
            break;
        case 'n':
            keyword = follows("ot");
            break;
        default:
            break;
    }
    if (keyword) return true;
    if (c >= 0 && c < 128 && is_identifier_byte(c)) {
        cur.back();
        lx.fail_at(cur.before_cursor(), std::string("invalid ") + kind + " literal");
        return false;
    }
    return true;
}

// Reads digits with single underscores between them; returns the first
// character after them, or nullopt after an error.
std::optional<int> decimal_tail(Lexer& lx) {
    Cursor& cur = lx.cursor;
    int c;
    for (;;) {
        do {
            c = cur.next();
        } while (is_digit(c));
        if (c != '_') break;
        c = cur.next();
        if (!is_digit(c)) {
            cur.unread(c);
            lx.fail_at(cur.before_cursor(), "invalid decimal literal");
            return std::nullopt;
        }
    }
    return c;
}

void finish_number(Lexer& lx, size_t start, int c) {
    Cursor& cur = lx.cursor;
    cur.unread(c);
    lx.emit(TokenKind::Number, start, cur.pos());
}

bool radix_digit(int c, int radix) {
    if (radix == 16) return is_hex_digit(c);
    return c >= '0' && c < '0' + radix;
}

void lex_radix_number(Lexer& lx, size_t start, int radix, const char* kind) {
    Cursor& cur = lx.cursor;
    int c = cur.next();
    do {
        if (c == '_') c = cur.next();
        if (!radix_digit(c, radix)) {
            if (radix != 16 && is_digit(c)) {
                lx.fail_at(cur.before_cursor(), std::string("invalid digit '") +
                                                    static_cast<char>(c) + "' in " + kind +
                                                    " literal");
            } else {
                cur.unread(c);
                lx.fail_at(cur.before_cursor(), std::string("invalid ") + kind + " literal");
            }
            return;
        }
        do {
            c = cur.next();
        } while (radix_digit(c, radix));
    } while (c == '_');
    if (radix != 16 && is_digit(c)) {
        lx.fail_at(cur.before_cursor(), std::string("invalid digit '") + static_cast<char>(c) +
                                            "' in " + kind + " literal");
        return;
    }
    if (!verify_end_of_number(lx, c, kind)) return;
    finish_number(lx, start, c);
}

void lex_imaginary(Lexer& lx, size_t start) {
    Cursor& cur = lx.cursor;
    int c = cur.next();
    if (!verify_end_of_number(lx, c, "imaginary")) return;
    finish_number(lx, start, c);
}

void lex_exponent(Lexer& lx, size_t start, int e) {
    Cursor& cur = lx.cursor;
    size_t e_pos = cur.pos() - 1;
    int c = cur.next();
    if (c == '+' || c == '-') {
        c = cur.next();
        if (!is_digit(c)) {
            cur.unread(c);
            lx.fail_at(cur.before_cursor(), "invalid decimal literal");
            return;
        }
    } else if (!is_digit(c)) {
        // "1e" followed by a keyword such as `else`: the number ends before the e.
        cur.unread(c);
        if (!verify_end_of_number(lx, e, "decimal")) return;
        cur.seek(e_pos);
        lx.emit(TokenKind::Number, start, cur.pos());
        return;
    }
    auto tail = decimal_tail(lx);
    if (!tail) return;
    c = *tail;
    if (c == 'j' || c == 'J') return lex_imaginary(lx, start);
    if (!verify_end_of_number(lx, c, "decimal")) return;
    finish_number(lx, start, c);
}

void lex_after_fraction(Lexer& lx, size_t start, int c) {
    if (c == 'e' || c == 'E') return lex_exponent(lx, start, c);
    if (c == 'j' || c == 'J') return lex_imaginary(lx, start);
    if (!verify_end_of_number(lx, c, "decimal")) return;
    finish_number(lx, start, c);
}

void lex_fraction(Lexer& lx, size_t start, int c) {
    if (is_digit(c)) {
        auto tail = decimal_tail(lx);
        if (!tail) return;
        c = *tail;
    }
    lex_after_fraction(lx, start, c);
}

// "0", "00", "0_0", or a float/imaginary starting with zeros; other
// leading zeros are an error.
void lex_zero_number(Lexer& lx, size_t start, int c) {
    Cursor& cur = lx.cursor;
    bool nonzero = false;
    for (;;) {
        if (c == '_') {
            c = cur.next();
            if (!is_digit(c)) {
                cur.unread(c);
                lx.fail_at(cur.before_cursor(), "invalid decimal literal");
                return;
            }
        }
        if (c != '0') break;
        c = cur.next();
    }
    if (is_digit(c)) {
        nonzero = true;
        auto tail = decimal_tail(lx);
        if (!tail) return;
        c = *tail;
    }
    if (c == '.') {
        c = cur.next();
        return lex_fraction(lx, start, c);
    }
    if (c == 'e' || c == 'E') return lex_exponent(lx, start, c);
    if (c == 'j' || c == 'J') return lex_imaginary(lx, start);
    if (nonzero) {
        lx.fail_at(start,
                   "leading zeros in decimal integer literals are not permitted; "
                   "use an 0o prefix for octal integers");
        return;
    }
    if (!verify_end_of_number(lx, c, "decimal")) return;
    finish_number(lx, start, c);
}

void lex_number_after_integer(Lexer& lx, size_t start, int c) {
    Cursor& cur = lx.cursor;
    if (c == '.') {
        c = cur.next();
        return lex_fraction(lx, start, c);
    }
    lex_after_fraction(lx, start, c);
}

// A number from `start` whose first digit `c` has been read.
void lex_number(Lexer& lx, size_t start, int c) {
    Cursor& cur = lx.cursor;
    if (c == '0') {
        c = cur.next();
        int lower = to_lower(c);
        if (lower == 'x') return lex_radix_number(lx, start, 16, "hexadecimal");
        if (lower == 'o') return lex_radix_number(lx, start, 8, "octal");
        if (lower == 'b') return lex_radix_number(lx, start, 2, "binary");
        return lex_zero_number(lx, start, c);
    }
    auto tail = decimal_tail(lx);
    if (!tail) return;
    lex_number_after_integer(lx, start, *tail);
}

// A number from `start` that begins with "." and a digit, the "." read.
void lex_number_fraction(Lexer& lx, size_t start) {
    lex_fraction(lx, start, lx.cursor.next());
}

std::string format_code_point(const char* format, char32_t c) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, static_cast<unsigned>(c));
    return buffer;
}

// Allowed prefixes: any one of b, r, u, f, t, and rb, rf, rt in either order.
const char* incompatible_prefixes(bool b, bool u, bool r, bool f, bool t) {
    if (u && b) return "'u' and 'b' prefixes are incompatible";
    if (u && r) return "'u' and 'r' prefixes are incompatible";
    if (u && f) return "'u' and 'f' prefixes are incompatible";
    if (u && t) return "'u' and 't' prefixes are incompatible";
    if (b && f) return "'b' and 'f' prefixes are incompatible";
    if (b && t) return "'b' and 't' prefixes are incompatible";
    if (f && t) return "'f' and 't' prefixes are incompatible";
    return nullptr;
}

// A name with non-ASCII bytes: valid UTF-8, and an identifier by the
// Unicode XID classes.
bool verify_identifier(Lexer& lx, size_t start, size_t end) {
    Cursor& cur = lx.cursor;
    bool first = true;
    for (size_t p = start; p < end;) {
        Utf8Step step = decode_utf8(cur.source(), p);
        if (!step.valid) {
            lx.errors.fail_line();
            return false;
        }
        char32_t ch = step.code_point;
        bool ok = first ? (ch == '_' || is_xid_start(ch)) : is_xid_continue(ch);
        if (!ok) {
            cur.seek(p + step.length);
            if (is_printable(ch)) {
                std::string message = "invalid character '";
                append_utf8(message, ch);
                message += format_code_point("' (U+%04X)", ch);
                lx.fail_at(p, std::move(message));
            } else {
                lx.fail_at(p, format_code_point("invalid non-printable character U+%04X", ch));
            }
            return false;
        }
        first = false;
        p += step.length;
    }
    return true;
}

// A name or keyword from `start`, whose first byte `c` is read; letters that
// form a string prefix and meet a quote start a string instead.
void lex_name_or_prefixed_string(Lexer& lx, size_t start, int c) {
    Cursor& cur = lx.cursor;
    bool saw_b = false, saw_r = false, saw_u = false, saw_f = false, saw_t = false;
    for (;;) {
        int lower = to_lower(c);
        if (!saw_b && lower == 'b') {
            saw_b = true;
        } else if (!(saw_b || saw_u || saw_r || saw_f || saw_t) && lower == 'u') {
            saw_u = true;
        } else if (!(saw_r || saw_u) && lower == 'r') {
            saw_r = true;
        } else if (!(saw_f || saw_b || saw_u) && lower == 'f') {
            saw_f = true;
        } else if (!(saw_t || saw_u) && lower == 't') {
            saw_t = true;
        } else {
            break;
        }
        c = cur.next();
        if (c == '"' || c == '\'') {
            if (const char* clash = incompatible_prefixes(saw_b, saw_u, saw_r, saw_f, saw_t)) {
                lx.fail_at(start, clash);
                return;
            }
            if (saw_f || saw_t) {
                start_fstring(lx, start, c, saw_t, saw_r);
            } else {
                lex_string(lx, start, c);
            }
            return;
        }
    }
    bool non_ascii = false;
    while (is_identifier_byte(c)) {
        non_ascii |= c >= 128;
        c = cur.next();
    }
    cur.unread(c);
    if (non_ascii && !verify_identifier(lx, start, cur.pos())) return;
    std::string_view word = cur.source().substr(start, cur.pos() - start);
    lx.emit(keyword_kind(word).value_or(TokenKind::Name), start, cur.pos());
}

// An operator or delimiter from `start`, whose first byte `c` is read: the
// longest one that matches, or an error for a character that starts none.
void lex_operator(Lexer& lx, size_t start, int c) {
    Cursor& cur = lx.cursor;
    if (c < 128 && (c < 0x20 || c == 0x7F)) {
        lx.fail_at(start, format_code_point("invalid non-printable character U+%04X",
                                            static_cast<char32_t>(c)));
        return;
    }
    // A ':' directly inside a replacement field starts its format spec.
    StringMode& m = lx.modes.current();
    if (c == ':' && lx.modes.inside_string() && m.expr_start_depth >= 0 &&
        m.curly_depth - 1 == m.expr_start_depth) {
        m.regular = false;
        m.in_format_spec = true;
        lx.emit(TokenKind::Colon, start, cur.pos());
        return;
    }
    if (c == '!' && !lx.modes.inside_string() && cur.peek() != '=') {
        lx.fail_at(start, "invalid syntax", LexErrorRank::Yields);
        return;
    }
    int c2 = cur.peek();
    if (c == '<' && c2 == '>') {
        cur.skip();
        lx.fail_at(start, "invalid syntax", LexErrorRank::Yields);
        return;
    }
    if (auto two = two_char_kind(c, c2)) {
        cur.skip();
        if (auto three = three_char_kind(c, c2, cur.peek())) {
            cur.skip();
            lx.emit(*three, start, cur.pos());
            return;
        }
        lx.emit(*two, start, cur.pos());
        return;
    }
    auto kind = one_char_kind(c);
    if (!kind) {
        lx.fail_at(start, "invalid syntax", LexErrorRank::Yields);
        return;
    }
    if (c == '(' || c == '[' || c == '{') {
        if (!open_bracket(lx, start, c)) return;
    } else if (c == ')' || c == ']' || c == '}') {
        if (!close_bracket(lx, start, c)) return;
    }
    lx.emit(*kind, start, cur.pos());
}

// One step in regular mode: a pending INDENT or DEDENT, or the next token.
void next_normal(Lexer& lx) {
    Cursor& cur = lx.cursor;
    if (lx.line.at_start) {
        if (!read_indentation(lx)) return;
    }
    if (lx.indents.has_pending()) {
        TokenKind kind = lx.indents.take_pending();
        lx.emit(kind, kind == TokenKind::Dedent ? cur.pos() : lx.line.start, cur.pos());
        return;
    }
    int c;
    do {
        c = cur.next();
    } while (c == ' ' || c == '\t' || c == '\f');
    size_t start = cur.prev_pos();

    if (c == '#') {
        cur.seek(cur.line_end_from(cur.pos()));
        lx.emit(TokenKind::Comment, start, cur.pos());
        return;
    }
    if (c == kEof) {
        if (!lx.brackets.empty()) {
            fail_never_closed(lx);
            return;
        }
        lx.emit(TokenKind::EndMarker, cur.source().size(), cur.source().size());
        lx.errors.finish();
        return;
    }
    if (is_identifier_start_byte(c)) {
        lex_name_or_prefixed_string(lx, start, c);
        return;
    }
    if (c == '\n') {
        lx.line.at_start = true;
        bool logical_end = !lx.line.blank && lx.brackets.empty();
        lx.emit(logical_end ? TokenKind::Newline : TokenKind::Nl, start, cur.pos());
        return;
    }
    if (c == '.') {
        if (is_digit(cur.peek())) {
            lex_number_fraction(lx, start);
            return;
        }
        if (cur.peek() == '.' && cur.peek(1) == '.') {
            cur.skip(2);
            lx.emit(TokenKind::Ellipsis, start, cur.pos());
            return;
        }
        lx.emit(TokenKind::Dot, start, cur.pos());
        return;
    }
    if (is_digit(c)) {
        lex_number(lx, start, c);
        return;
    }
    if (c == '\'' || c == '"') {
        lex_string(lx, start, c);
        return;
    }
    if (c == '\\') {
        // The next line continues this logical line: no indentation step.
        continuation_line(lx);
        return;
    }
    lex_operator(lx, start, c);
}

// Steps in the current mode until the stream ends.
TokenizeResult run(Lexer& lx) {
    size_t stalled = 0;
    size_t last_pos = lx.cursor.pos();
    size_t last_count = 0;
    while (!lx.errors.done()) {
        if (lx.modes.current().regular) {
            next_normal(lx);
        } else {
            next_in_string(lx);
        }
        // Every step consumes input or emits a token; a bounded number of
        // zero-width tokens (dedents) may come in a row.
        if (lx.cursor.pos() == last_pos && lx.tokens.size() == last_count) {
            if (++stalled > 4) lx.fail_at(lx.cursor.pos(), "internal tokenizer error: no progress");
        } else {
            stalled = 0;
        }
        last_pos = lx.cursor.pos();
        last_count = lx.tokens.size();
    }
    TokenizeResult result;
    result.tokens = std::move(lx.tokens);
    lx.errors.move_into(result);
    return result;
}

}  // namespace
}  // namespace lex

uint32_t line_number_at(std::string_view source, size_t offset) {
    uint32_t line = 1;
    size_t end = offset < source.size() ? offset : source.size();
    for (size_t i = 0; i < end; ++i) {
        if (source[i] == '\n' ||
            (source[i] == '\r' && (i + 1 >= source.size() || source[i + 1] != '\n')))
            ++line;
    }
    return line;
}

TokenizeResult tokenize(std::string_view source) {
    if (source.size() >= UINT32_MAX) {
        TokenizeResult result;
        result.error = SyntaxError{"source is too large to tokenize", 0};
        return result;
    }
    lex::Lexer lx(source);
    return lex::run(lx);
}

}  // namespace dovo::py
