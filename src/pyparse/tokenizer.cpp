#include "pyparse/tokenizer.h"

#include <array>
#include <cstdio>
#include <string>

#include "common/unicode.h"
#include "common/utf8.h"
#include "pyparse/lexer_cursor.h"
#include "pyparse/lexer_errors.h"
#include "pyparse/lexer_kinds.h"

namespace dovo::py {
namespace {

using namespace lex;

constexpr size_t kMaxIndent = 100;       // indentation stack entries, the base level included
constexpr size_t kMaxBrackets = 200;     // open brackets at once
constexpr size_t kMaxStringModes = 150;  // nested f/t-strings, the base mode included
constexpr int kMaxExprNesting = 3;       // replacement fields nested in format specs

std::string format_code_point(const char* format, char32_t c) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, static_cast<unsigned>(c));
    return buffer;
}

// The lexer state.
class Lexer {
  public:
    explicit Lexer(std::string_view source) : cur_(source), errors_(source) {
        line_start_ = cur_.pos();
        modes_.push_back(Mode{});
    }

    TokenizeResult run() {
        size_t stalled = 0;
        size_t last_pos = cur_.pos();
        size_t last_count = 0;
        while (!errors_.done()) {
            Mode& mode = modes_.back();
            if (mode.regular) {
                next_normal();
            } else {
                next_in_string();
            }
            // Every step consumes input or emits a token; a bounded number of
            // zero-width tokens (dedents) may come in a row.
            if (cur_.pos() == last_pos && result_.tokens.size() == last_count) {
                if (++stalled > 4) fail_at(cur_.pos(), "internal tokenizer error: no progress");
            } else {
                stalled = 0;
            }
            last_pos = cur_.pos();
            last_count = result_.tokens.size();
        }
        errors_.move_into(result_);
        return std::move(result_);
    }

  private:
    struct Mode {
        bool regular = true;  // false while reading the literal part of an f/t-string
        bool tstring = false;
        bool raw = false;
        bool in_format_spec = false;
        int quote = 0;
        int quote_size = 0;
        uint32_t start = 0;   // start of the FStringStart token
        int curly_depth = 0;  // brackets open inside the string's replacement fields
        int expr_start_depth = -1;
    };
    struct Bracket {
        char c;
        uint32_t offset;
    };

    // ---- output -----------------------------------------------------------

    void emit(TokenKind kind, size_t start, size_t end) {
        if (errors_.done()) return;
        if (errors_.reaches_failing_line(start, end)) {
            errors_.fail_line();
            return;
        }
        result_.tokens.push_back(Token{cur_.clamp(start), cur_.clamp(end), kind});
    }

    void fail_at(size_t offset, std::string message, LexErrorRank rank = LexErrorRank::Overrides) {
        std::optional<uint32_t> open;
        if (level_ > 0) open = brackets_[level_ - 1].offset;
        errors_.fail(SyntaxError{std::move(message), cur_.clamp(offset)}, rank, cur_.pos(),
                     inside_string(), open);
    }

    // An error Python reports only when its parser reaches it.
    void fail_deferred(size_t offset, std::string message) {
        fail_at(offset, std::move(message), LexErrorRank::YieldsUnlessBracketOpen);
    }

    Mode& mode() { return modes_.back(); }
    bool inside_string() const { return modes_.size() > 1; }
    char string_letter() const { return modes_.back().tstring ? 't' : 'f'; }

    // ---- regular mode ------------------------------------------------------

    void next_normal() {
        if (atbol_) {
            if (!read_indentation()) return;
        }
        if (pending_ != 0) {
            if (pending_ < 0) {
                ++pending_;
                emit(TokenKind::Dedent, cur_.pos(), cur_.pos());
            } else {
                --pending_;
                emit(TokenKind::Indent, line_start_, cur_.pos());
            }
            return;
        }
        int c;
        do {
            c = cur_.next();
        } while (c == ' ' || c == '\t' || c == '\f');
        size_t start = cur_.prev_pos();

        if (c == '#') {
            cur_.seek(cur_.line_end_from(cur_.pos()));
            emit(TokenKind::Comment, start, cur_.pos());
            return;
        }
        if (c == kEof) {
            if (level_ > 0) {
                fail_never_closed();
                return;
            }
            emit(TokenKind::EndMarker, cur_.source().size(), cur_.source().size());
            errors_.finish();
            return;
        }
        if (is_identifier_start_byte(c)) {
            lex_name_or_prefixed_string(start, c);
            return;
        }
        if (c == '\n') {
            atbol_ = true;
            bool logical_end = !blankline_ && level_ == 0;
            emit(logical_end ? TokenKind::Newline : TokenKind::Nl, start, cur_.pos());
            return;
        }
        if (c == '.') {
            if (is_digit(cur_.peek())) {
                lex_number_fraction(start);
                return;
            }
            if (cur_.peek() == '.' && cur_.peek(1) == '.') {
                cur_.skip(2);
                emit(TokenKind::Ellipsis, start, cur_.pos());
                return;
            }
            emit(TokenKind::Dot, start, cur_.pos());
            return;
        }
        if (is_digit(c)) {
            lex_number(start, c);
            return;
        }
        if (c == '\'' || c == '"') {
            lex_string(start, c);
            return;
        }
        if (c == '\\') {
            // The next line continues this logical line: no indentation step.
            continuation_line();
            return;
        }
        lex_operator(start, c);
    }

    void fail_never_closed() {
        const Bracket& open = brackets_[level_ - 1];
        fail_deferred(open.offset, std::string("'") + open.c + "' was never closed");
    }

    // After a backslash: only a line break may follow, and a line must
    // follow that.
    bool continuation_line() {
        int c = cur_.next();
        if (c != '\n') {
            fail_deferred(cur_.prev_pos(),
                          "unexpected character after line continuation character");
            return false;
        }
        if (cur_.peek() == kEof) {
            if (level_ > 0) {
                fail_never_closed();
            } else {
                fail_deferred(cur_.prev_pos(), "unexpected EOF while parsing");
            }
            return false;
        }
        return true;
    }

    // Measures the indentation of a new line and queues INDENT/DEDENT tokens.
    // Returns false after an error.
    bool read_indentation() {
        atbol_ = false;
        blankline_ = false;
        line_start_ = cur_.pos();
        int col = 0;
        int altcol = 0;  // the same with a tab size of 1, to detect ambiguous mixes
        int cont_line_col = 0;
        int c;
        for (;;) {
            c = cur_.peek();
            if (c == ' ') {
                ++col, ++altcol;
            } else if (c == '\t') {
                col = (col / 8 + 1) * 8;
                ++altcol;
            } else if (c == '\f') {
                col = altcol = 0;
            } else if (c == '\\') {
                cont_line_col = cont_line_col ? cont_line_col : col;
                cur_.skip();
                if (!continuation_line()) return false;
                continue;
            } else {
                break;
            }
            cur_.skip();
        }
        if (c == '#' || c == '\n' || c == '\r') blankline_ = true;
        if (blankline_ || level_ != 0) return true;
        if (cont_line_col) col = altcol = cont_line_col;
        int current = indents_[indent_];
        int current_alt = alt_indents_[indent_];
        if (col == current) {
            if (altcol != current_alt) return indent_error();
        } else if (col > current) {
            if (indent_ + 1 >= kMaxIndent) {
                fail_deferred(line_start_, "too many levels of indentation");
                return false;
            }
            if (altcol <= current_alt) return indent_error();
            ++pending_;
            ++indent_;
            indents_[indent_] = col;
            alt_indents_[indent_] = altcol;
        } else {
            while (indent_ > 0 && col < indents_[indent_]) {
                --pending_;
                --indent_;
            }
            if (col != indents_[indent_]) {
                // Reported at the end of the offending line.
                fail_deferred(cur_.line_end_from(cur_.pos()),
                              "unindent does not match any outer indentation level");
                return false;
            }
            if (altcol != alt_indents_[indent_]) return indent_error();
        }
        return true;
    }

    bool indent_error() {
        fail_deferred(line_start_, "inconsistent use of tabs and spaces in indentation");
        return false;
    }

    // ---- names and prefixed strings ---------------------------------------

    // Allowed prefixes: any one of b, r, u, f, t, and rb, rf, rt in either order.
    static const char* incompatible_prefixes(bool b, bool u, bool r, bool f, bool t) {
        if (u && b) return "'u' and 'b' prefixes are incompatible";
        if (u && r) return "'u' and 'r' prefixes are incompatible";
        if (u && f) return "'u' and 'f' prefixes are incompatible";
        if (u && t) return "'u' and 't' prefixes are incompatible";
        if (b && f) return "'b' and 'f' prefixes are incompatible";
        if (b && t) return "'b' and 't' prefixes are incompatible";
        if (f && t) return "'f' and 't' prefixes are incompatible";
        return nullptr;
    }

    void lex_name_or_prefixed_string(size_t start, int c) {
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
            c = cur_.next();
            if (c == '"' || c == '\'') {
                if (const char* clash = incompatible_prefixes(saw_b, saw_u, saw_r, saw_f, saw_t)) {
                    fail_at(start, clash);
                    return;
                }
                if (saw_f || saw_t) {
                    start_fstring(start, c, saw_t, saw_r);
                } else {
                    lex_string(start, c);
                }
                return;
            }
        }
        bool non_ascii = false;
        while (is_identifier_byte(c)) {
            non_ascii |= c >= 128;
            c = cur_.next();
        }
        cur_.unread(c);
        if (non_ascii && !verify_identifier(start, cur_.pos())) return;
        std::string_view word = cur_.source().substr(start, cur_.pos() - start);
        emit(keyword_kind(word).value_or(TokenKind::Name), start, cur_.pos());
    }

    bool verify_identifier(size_t start, size_t end) {
        bool first = true;
        for (size_t p = start; p < end;) {
            Utf8Step step = decode_utf8(cur_.source(), p);
            if (!step.valid) {
                errors_.fail_line();
                return false;
            }
            char32_t ch = step.code_point;
            bool ok = first ? (ch == '_' || is_xid_start(ch)) : is_xid_continue(ch);
            if (!ok) {
                cur_.seek(p + step.length);
                if (is_printable(ch)) {
                    std::string message = "invalid character '";
                    append_utf8(message, ch);
                    message += format_code_point("' (U+%04X)", ch);
                    fail_at(p, std::move(message));
                } else {
                    fail_at(p, format_code_point("invalid non-printable character U+%04X", ch));
                }
                return false;
            }
            first = false;
            p += step.length;
        }
        return true;
    }

    // ---- numbers ------------------------------------------------------------

    // After a number, a letter, digit or underscore is an error, except for
    // the keywords that may follow a number in valid code (`1if x else y`).
    bool verify_end_of_number(int c, const char* kind) {
        size_t after = cur_.pos();  // just past `c`
        // The rest of the keyword, not followed by more of a name.
        auto follows = [&](std::string_view rest) {
            for (size_t i = 0; i < rest.size(); ++i) {
                if (cur_.at(after + i) != static_cast<unsigned char>(rest[i])) return false;
            }
            return !is_identifier_byte(cur_.at(after + rest.size()));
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
                keyword = cur_.at(after) == 'f' || cur_.at(after) == 'n' || cur_.at(after) == 's';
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
            cur_.back();
            fail_at(cur_.before_cursor(), std::string("invalid ") + kind + " literal");
            return false;
        }
        return true;
    }

    // Reads digits with single underscores between them; returns the first
    // character after them, or nullopt after an error.
    std::optional<int> decimal_tail() {
        int c;
        for (;;) {
            do {
                c = cur_.next();
            } while (is_digit(c));
            if (c != '_') break;
            c = cur_.next();
            if (!is_digit(c)) {
                cur_.unread(c);
                fail_at(cur_.before_cursor(), "invalid decimal literal");
                return std::nullopt;
            }
        }
        return c;
    }

    void finish_number(size_t start, int c) {
        cur_.unread(c);
        emit(TokenKind::Number, start, cur_.pos());
    }

    void lex_number(size_t start, int c) {
        if (c == '0') {
            c = cur_.next();
            int lower = to_lower(c);
            if (lower == 'x') return lex_radix_number(start, 16, "hexadecimal");
            if (lower == 'o') return lex_radix_number(start, 8, "octal");
            if (lower == 'b') return lex_radix_number(start, 2, "binary");
            return lex_zero_number(start, c);
        }
        auto tail = decimal_tail();
        if (!tail) return;
        lex_number_after_integer(start, *tail);
    }

    bool radix_digit(int c, int radix) const {
        if (radix == 16) return is_hex_digit(c);
        return c >= '0' && c < '0' + radix;
    }

    void lex_radix_number(size_t start, int radix, const char* kind) {
        int c = cur_.next();
        do {
            if (c == '_') c = cur_.next();
            if (!radix_digit(c, radix)) {
                if (radix != 16 && is_digit(c)) {
                    fail_at(cur_.before_cursor(), std::string("invalid digit '") +
                                                      static_cast<char>(c) + "' in " + kind +
                                                      " literal");
                } else {
                    cur_.unread(c);
                    fail_at(cur_.before_cursor(), std::string("invalid ") + kind + " literal");
                }
                return;
            }
            do {
                c = cur_.next();
            } while (radix_digit(c, radix));
        } while (c == '_');
        if (radix != 16 && is_digit(c)) {
            fail_at(cur_.before_cursor(), std::string("invalid digit '") + static_cast<char>(c) +
                                              "' in " + kind + " literal");
            return;
        }
        if (!verify_end_of_number(c, kind)) return;
        finish_number(start, c);
    }

    // "0", "00", "0_0", or a float/imaginary starting with zeros; other
    // leading zeros are an error.
    void lex_zero_number(size_t start, int c) {
        bool nonzero = false;
        for (;;) {
            if (c == '_') {
                c = cur_.next();
                if (!is_digit(c)) {
                    cur_.unread(c);
                    fail_at(cur_.before_cursor(), "invalid decimal literal");
                    return;
                }
            }
            if (c != '0') break;
            c = cur_.next();
        }
        if (is_digit(c)) {
            nonzero = true;
            auto tail = decimal_tail();
            if (!tail) return;
            c = *tail;
        }
        if (c == '.') {
            c = cur_.next();
            return lex_fraction(start, c);
        }
        if (c == 'e' || c == 'E') return lex_exponent(start, c);
        if (c == 'j' || c == 'J') return lex_imaginary(start);
        if (nonzero) {
            fail_at(start,
                    "leading zeros in decimal integer literals are not permitted; "
                    "use an 0o prefix for octal integers");
            return;
        }
        if (!verify_end_of_number(c, "decimal")) return;
        finish_number(start, c);
    }

    void lex_number_after_integer(size_t start, int c) {
        if (c == '.') {
            c = cur_.next();
            return lex_fraction(start, c);
        }
        lex_after_fraction(start, c);
    }

    // A number that starts with "." and a digit.
    void lex_number_fraction(size_t start) { lex_fraction(start, cur_.next()); }

    void lex_fraction(size_t start, int c) {
        if (is_digit(c)) {
            auto tail = decimal_tail();
            if (!tail) return;
            c = *tail;
        }
        lex_after_fraction(start, c);
    }

    void lex_after_fraction(size_t start, int c) {
        if (c == 'e' || c == 'E') return lex_exponent(start, c);
        if (c == 'j' || c == 'J') return lex_imaginary(start);
        if (!verify_end_of_number(c, "decimal")) return;
        finish_number(start, c);
    }

    void lex_exponent(size_t start, int e) {
        size_t e_pos = cur_.pos() - 1;
        int c = cur_.next();
        if (c == '+' || c == '-') {
            c = cur_.next();
            if (!is_digit(c)) {
                cur_.unread(c);
                fail_at(cur_.before_cursor(), "invalid decimal literal");
                return;
            }
        } else if (!is_digit(c)) {
            // "1e" followed by a keyword such as `else`: the number ends before the e.
            cur_.unread(c);
            if (!verify_end_of_number(e, "decimal")) return;
            cur_.seek(e_pos);
            emit(TokenKind::Number, start, cur_.pos());
            return;
        }
        auto tail = decimal_tail();
        if (!tail) return;
        c = *tail;
        if (c == 'j' || c == 'J') return lex_imaginary(start);
        if (!verify_end_of_number(c, "decimal")) return;
        finish_number(start, c);
    }

    void lex_imaginary(size_t start) {
        int c = cur_.next();
        if (!verify_end_of_number(c, "imaginary")) return;
        finish_number(start, c);
    }

    // ---- plain strings --------------------------------------------------------

    void lex_string(size_t start, int quote) {
        int quote_size = 1;
        int end_quote_size = 0;
        int c = cur_.next();
        if (c == quote) {
            c = cur_.next();
            if (c == quote) {
                quote_size = 3;
            } else {
                end_quote_size = 1;  // the empty string
            }
        }
        if (c != quote) cur_.unread(c);
        bool escaped_quote = false;
        while (end_quote_size != quote_size) {
            c = cur_.next();
            if (c == kEof || (quote_size == 1 && c == '\n')) {
                unterminated_string(start, quote, quote_size, c, escaped_quote);
                return;
            }
            if (c == quote) {
                ++end_quote_size;
            } else {
                end_quote_size = 0;
                // Skip the escaped character, a line break included.
                if (c == '\\') escaped_quote |= cur_.next() == quote;
            }
        }
        emit(TokenKind::String, start, cur_.pos());
    }

    void unterminated_string(size_t start, int quote, int quote_size, int c, bool escaped_quote) {
        uint32_t detected = c == kEof ? cur_.last_line() : cur_.line_of(cur_.pos() - 1);
        if (inside_string()) {
            const Mode& m = modes_.back();
            if (m.quote == quote && m.quote_size == quote_size) {
                fail_at(start, std::string(1, string_letter()) + "-string: expecting '}'");
                return;
            }
        }
        std::string kind = quote_size == 3 ? "unterminated triple-quoted string literal"
                                           : "unterminated string literal";
        std::string hint =
            quote_size == 1 && escaped_quote ? "; perhaps you escaped the end quote?" : "";
        fail_at(start, kind + " (detected at line " + std::to_string(detected) + ")" + hint);
    }

    // ---- f-strings and t-strings ---------------------------------------------

    void start_fstring(size_t start, int quote, bool tstring, bool raw) {
        int quote_size = 1;
        if (cur_.peek() == quote && cur_.peek(1) == quote) {
            cur_.skip(2);
            quote_size = 3;
        }
        if (modes_.size() >= kMaxStringModes) {
            fail_at(cur_.before_cursor(), "too many nested f-strings or t-strings");
            return;
        }
        emit(tstring ? TokenKind::TStringStart : TokenKind::FStringStart, start, cur_.pos());
        Mode m;
        m.regular = false;
        m.tstring = tstring;
        m.raw = raw;
        m.quote = quote;
        m.quote_size = quote_size;
        m.start = static_cast<uint32_t>(start);
        modes_.push_back(m);
    }

    TokenKind middle_kind() const {
        return mode().tstring ? TokenKind::TStringMiddle : TokenKind::FStringMiddle;
    }
    const Mode& mode() const { return modes_.back(); }

    void emit_middle(size_t start, size_t end) {
        if (end > start) emit(middle_kind(), start, end);
    }

    // Reads the literal part of an f/t-string up to a replacement field, the
    // closing quotes, or a break inside the text (after "{{", "}}" or a
    // complete \N{...} escape).
    void next_in_string() {
        Mode& m = mode();
        size_t start = cur_.pos();
        if (cur_.peek() == '{' && cur_.peek(1) != '{') {
            enter_replacement_field();
            return;
        }
        bool closing = true;
        for (int i = 0; i < m.quote_size; ++i) {
            if (cur_.peek(i) != m.quote) closing = false;
        }
        if (closing) {
            cur_.skip(m.quote_size);
            emit(m.tstring ? TokenKind::TStringEnd : TokenKind::FStringEnd, start, cur_.pos());
            modes_.pop_back();
            return;
        }
        int end_quote_size = 0;
        bool unicode_escape = false;
        while (end_quote_size != m.quote_size) {
            int c = cur_.next();
            bool in_format_spec = m.in_format_spec && m.expr_start_depth >= 0;
            if (c == kEof || (m.quote_size == 1 && c == '\n')) {
                if (in_format_spec && c == '\n') {
                    fail_at(cur_.prev_pos(),
                            std::string(1, string_letter()) +
                                "-string: newlines are not allowed in format specifiers for single "
                                "quoted " +
                                string_letter() + "-strings");
                    return;
                }
                uint32_t detected = c == kEof ? cur_.last_line() : cur_.line_of(cur_.pos() - 1);
                std::string kind =
                    m.quote_size == 3 ? "unterminated triple-quoted " : "unterminated ";
                fail_at(m.start, kind + string_letter() + "-string literal (detected at line " +
                                     std::to_string(detected) + ")");
                return;
            }
            if (c == m.quote) {
                ++end_quote_size;
                continue;
            }
            end_quote_size = 0;
            if (c == '{') {
                if (cur_.peek() != '{' || in_format_spec) {
                    cur_.back();
                    emit_middle(start, cur_.pos());
                    if (!errors_.done()) enter_replacement_field();
                    return;
                }
                cur_.skip();  // "{{" is a literal brace
                emit_middle(start, cur_.pos());
                return;
            }
            if (c == '}') {
                if (unicode_escape) {
                    emit_middle(start, cur_.pos());
                    return;
                }
                if (cur_.peek() == '}' && !in_format_spec && m.curly_depth == 0) {
                    cur_.skip();
                    emit_middle(start, cur_.pos());
                    return;
                }
                cur_.back();
                m.regular = true;
                m.in_format_spec = false;
                emit_middle(start, cur_.pos());
                return;
            }
            if (c == '\\') {
                int peek = cur_.next();
                if (peek == '{' || peek == '}') {
                    cur_.back();
                    continue;
                }
                if (!m.raw && peek == 'N') {
                    if (cur_.peek() == '{') {
                        cur_.skip();
                        unicode_escape = true;
                    }
                }
            }
        }
        // The closing quotes end the text; they become FStringEnd next.
        cur_.back(static_cast<size_t>(m.quote_size));
        emit_middle(start, cur_.pos());
    }

    // At a "{" that opens a replacement field: switch to regular tokens.
    void enter_replacement_field() {
        Mode& m = mode();
        ++m.expr_start_depth;
        if (m.expr_start_depth >= kMaxExprNesting) {
            fail_at(cur_.before_cursor(),
                    std::string(1, string_letter()) + "-string: expressions nested too deeply");
            return;
        }
        m.regular = true;
        m.in_format_spec = false;
    }

    // ---- operators and brackets -----------------------------------------------

    void lex_operator(size_t start, int c) {
        if (c < 128 && (c < 0x20 || c == 0x7F)) {
            fail_at(start, format_code_point("invalid non-printable character U+%04X",
                                             static_cast<char32_t>(c)));
            return;
        }
        // A ':' directly inside a replacement field starts its format spec.
        Mode& m = mode();
        if (c == ':' && inside_string() && m.expr_start_depth >= 0 &&
            m.curly_depth - 1 == m.expr_start_depth) {
            m.regular = false;
            m.in_format_spec = true;
            emit(TokenKind::Colon, start, cur_.pos());
            return;
        }
        if (c == '!' && !inside_string() && cur_.peek() != '=') {
            fail_at(start, "invalid syntax", LexErrorRank::Yields);
            return;
        }
        int c2 = cur_.peek();
        if (c == '<' && c2 == '>') {
            cur_.skip();
            fail_at(start, "invalid syntax", LexErrorRank::Yields);
            return;
        }
        if (auto two = two_char_kind(c, c2)) {
            cur_.skip();
            if (auto three = three_char_kind(c, c2, cur_.peek())) {
                cur_.skip();
                emit(*three, start, cur_.pos());
                return;
            }
            emit(*two, start, cur_.pos());
            return;
        }
        auto kind = one_char_kind(c);
        if (!kind) {
            fail_at(start, "invalid syntax", LexErrorRank::Yields);
            return;
        }
        if (c == '(' || c == '[' || c == '{') {
            if (!open_bracket(start, c)) return;
        } else if (c == ')' || c == ']' || c == '}') {
            if (!close_bracket(start, c)) return;
        }
        emit(*kind, start, cur_.pos());
    }

    bool open_bracket(size_t start, int c) {
        if (level_ >= kMaxBrackets) {
            fail_at(start, "too many nested parentheses");
            return false;
        }
        brackets_[level_++] = Bracket{static_cast<char>(c), static_cast<uint32_t>(start)};
        if (inside_string()) ++mode().curly_depth;
        return true;
    }

    bool close_bracket(size_t start, int c) {
        Mode& m = mode();
        if (inside_string() && m.curly_depth == 0 && c == '}') {
            fail_at(start, std::string(1, string_letter()) + "-string: single '}' is not allowed");
            return false;
        }
        if (level_ == 0) {
            fail_at(start, std::string("unmatched '") + static_cast<char>(c) + "'");
            return false;
        }
        --level_;
        char opening = brackets_[level_].c;
        bool matches = (opening == '(' && c == ')') || (opening == '[' && c == ']') ||
                       (opening == '{' && c == '}');
        if (!matches) {
            if (inside_string() && opening == '{' && m.curly_depth - 1 == m.expr_start_depth) {
                fail_at(start, std::string(1, string_letter()) + "-string: unmatched '" +
                                   static_cast<char>(c) + "'");
                return false;
            }
            std::string message = std::string("closing parenthesis '") + static_cast<char>(c) +
                                  "' does not match opening parenthesis '" + opening + "'";
            uint32_t open_line = cur_.line_of(brackets_[level_].offset);
            if (open_line != cur_.line_of(start))
                message += " on line " + std::to_string(open_line);
            fail_at(start, std::move(message));
            return false;
        }
        if (inside_string()) {
            --m.curly_depth;
            if (m.curly_depth < 0) {
                fail_at(start, std::string(1, string_letter()) + "-string: unmatched '" +
                                   static_cast<char>(c) + "'");
                return false;
            }
            if (c == '}' && m.curly_depth == m.expr_start_depth) {
                --m.expr_start_depth;
                m.regular = false;
                m.in_format_spec = false;
            }
        }
        return true;
    }

    Cursor cur_;
    size_t line_start_ = 0;
    bool atbol_ = true;
    bool blankline_ = false;
    int pending_ = 0;  // INDENTs (> 0) or DEDENTs (< 0) still to emit
    size_t indent_ = 0;
    std::array<int, kMaxIndent> indents_{};
    std::array<int, kMaxIndent> alt_indents_{};
    size_t level_ = 0;
    std::array<Bracket, kMaxBrackets> brackets_{};
    std::vector<Mode> modes_;
    ErrorChoice errors_;
    TokenizeResult result_;
};

}  // namespace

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
    return Lexer(source).run();
}

}  // namespace dovo::py
