/*
 * Scans a Python number literal whose first character the caller has read, and either emits one
 * Number token for it or ends the stream through fail_at. lex_number sends a leading zero to the
 * radix reader or the zero reader; other numbers go through the integer digits to the fraction,
 * exponent and imaginary steps, each handing on the character it stopped at. Every step reads one
 * character past what it accepts. finish_number unreads that character before emitting, and
 * verify_end_of_number decides whether the number may end there.
 */
#include "pyparse/lexer_numbers.h"

#include <optional>
#include <string>
#include <string_view>

#include "pyparse/lexer_state.h"

namespace dovo::py::lex {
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
        // A longer name after the letters is not the keyword, so "1andy" does not count as `and`
        // and fails below.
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
            // `if`, `in` and `is` are accepted from their second letter alone, without the
            // longer-name check that follows() makes.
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
    // The cursor stays past c; finish_number later unreads it, so for "1if x else y" the token is
    // only "1".
    if (keyword) return true;
    // Values outside 0 to 127 end the number without an error here.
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
        // The caller has consumed the first digit, so this reads from the second character on.
        do {
            c = cur.next();
        } while (is_digit(c));
        // Only one underscore may separate digits: "1_000" passes, while "1__0" and a trailing
        // "1_" fail below.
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
    // Puts back the character that stopped the scan, so the token ends before it and the next
    // token starts there.
    cur.unread(c);
    lx.emit(TokenKind::Number, start, cur.pos());
}

bool radix_digit(int c, int radix) {
    if (radix == 16) return is_hex_digit(c);
    return c >= '0' && c < '0' + radix;
}

void lex_radix_number(Lexer& lx, size_t start, int radix, const char* kind) {
    Cursor& cur = lx.cursor;
    // An underscore may come before the first digit, as in "0x_ff".
    int c = cur.next();
    do {
        if (c == '_') c = cur.next();
        if (!radix_digit(c, radix)) {
            // A decimal digit beyond the radix is named in the message ("0b2" gives "invalid digit
            // '2' in binary literal"); "0xg" gets the plain message.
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
    // The e just read, kept in case the number has to end before it.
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
        // The e itself is tested as the character after the number, with the cursor just past it,
        // so "1else" finds `else` and "1ex" fails.
        if (!verify_end_of_number(lx, e, "decimal")) return;
        // The token then covers only the mantissa, "1" of "1else"; finish_number does not fit
        // here, because the unread c is not right after the number.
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
    // Digits after the point are optional: "1." and "1.e5" are numbers, while "1._5" fails at the
    // underscore in verify_end_of_number.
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
    // Set once a nonzero digit follows the zeros; such an integer is only allowed if it turns out
    // to be a float or an imaginary number.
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
    // Reached only without a point, an exponent or a j. "0123" fails at its start, while "0123.5",
    // "01e2" and "012j" were accepted above.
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

}  // namespace

void lex_number(Lexer& lx, size_t start, int c) {
    Cursor& cur = lx.cursor;
    if (c == '0') {
        // Reads the character after the leading zero; a prefix letter in either case chooses the
        // radix.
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

void lex_number_fraction(Lexer& lx, size_t start) {
    lex_fraction(lx, start, lx.cursor.next());
}

}  // namespace dovo::py::lex
