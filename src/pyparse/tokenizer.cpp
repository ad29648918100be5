#include "pyparse/tokenizer.h"

#include <array>
#include <cstdio>
#include <string>

#include "common/unicode.h"
#include "common/utf8.h"
#include "pyparse/source_encoding.h"

namespace dovo::py {
namespace {

constexpr int kEof = -1;
constexpr size_t kMaxIndent = 100;       // indentation stack entries, the base level included
constexpr size_t kMaxBrackets = 200;     // open brackets at once
constexpr size_t kMaxStringModes = 150;  // nested f/t-strings, the base mode included
constexpr int kMaxExprNesting = 3;       // replacement fields nested in format specs

bool is_digit(int c) {
    return c >= '0' && c <= '9';
}
bool is_hex_digit(int c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_ascii_letter(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_identifier_start_byte(int c) {
    return is_ascii_letter(c) || c == '_' || c >= 128;
}
bool is_identifier_byte(int c) {
    return is_identifier_start_byte(c) || is_digit(c);
}
int to_lower(int c) {
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

std::optional<TokenKind> keyword_kind(std::string_view word) {
    struct Keyword {
        std::string_view text;
        TokenKind kind;
    };
    static constexpr Keyword kKeywords[] = {
        {"False", TokenKind::KwFalse},
        {"None", TokenKind::KwNone},
        {"True", TokenKind::KwTrue},
        {"and", TokenKind::KwAnd},
        {"as", TokenKind::KwAs},
        {"assert", TokenKind::KwAssert},
        {"async", TokenKind::KwAsync},
        {"await", TokenKind::KwAwait},
        {"break", TokenKind::KwBreak},
        {"class", TokenKind::KwClass},
        {"continue", TokenKind::KwContinue},
        {"def", TokenKind::KwDef},
        {"del", TokenKind::KwDel},
        {"elif", TokenKind::KwElif},
        {"else", TokenKind::KwElse},
        {"except", TokenKind::KwExcept},
        {"finally", TokenKind::KwFinally},
        {"for", TokenKind::KwFor},
        {"from", TokenKind::KwFrom},
        {"global", TokenKind::KwGlobal},
        {"if", TokenKind::KwIf},
        {"import", TokenKind::KwImport},
        {"in", TokenKind::KwIn},
        {"is", TokenKind::KwIs},
        {"lambda", TokenKind::KwLambda},
        {"nonlocal", TokenKind::KwNonlocal},
        {"not", TokenKind::KwNot},
        {"or", TokenKind::KwOr},
        {"pass", TokenKind::KwPass},
        {"raise", TokenKind::KwRaise},
        {"return", TokenKind::KwReturn},
        {"try", TokenKind::KwTry},
        {"while", TokenKind::KwWhile},
        {"with", TokenKind::KwWith},
        {"yield", TokenKind::KwYield},
    };
    if (word.size() < 2 || word.size() > 8) return std::nullopt;
    // Most names are not keywords; comparing first letters first keeps the
    // scan cheap.
    for (const Keyword& k : kKeywords) {
        if (k.text[0] == word[0] && k.text == word) return k.kind;
    }
    return std::nullopt;
}

std::optional<TokenKind> one_char_kind(int c) {
    switch (c) {
        case '(':
            return TokenKind::LPar;
        case ')':
            return TokenKind::RPar;
        case '[':
            return TokenKind::LSqb;
        case ']':
            return TokenKind::RSqb;
        case '{':
            return TokenKind::LBrace;
        case '}':
            return TokenKind::RBrace;
        case ':':
            return TokenKind::Colon;
        case ',':
            return TokenKind::Comma;
        case ';':
            return TokenKind::Semi;
        case '+':
            return TokenKind::Plus;
        case '-':
            return TokenKind::Minus;
        case '*':
            return TokenKind::Star;
        case '/':
            return TokenKind::Slash;
        case '|':
            return TokenKind::VBar;
        case '&':
            return TokenKind::Amper;
        case '<':
            return TokenKind::Less;
        case '>':
            return TokenKind::Greater;
        case '=':
            return TokenKind::Equal;
        case '.':
            return TokenKind::Dot;
        case '%':
            return TokenKind::Percent;
        case '~':
            return TokenKind::Tilde;
        case '^':
            return TokenKind::Circumflex;
        case '@':
            return TokenKind::At;
        case '!':
            return TokenKind::Exclamation;
        default:
            return std::nullopt;
    }
}

std::optional<TokenKind> two_char_kind(int c1, int c2) {
    switch (c1) {
        case '!':
            if (c2 == '=') return TokenKind::NotEqual;
            break;
        case '%':
            if (c2 == '=') return TokenKind::PercentEqual;
            break;
        case '&':
            if (c2 == '=') return TokenKind::AmperEqual;
            break;
        case '*':
            if (c2 == '*') return TokenKind::DoubleStar;
            if (c2 == '=') return TokenKind::StarEqual;
            break;
        case '+':
            if (c2 == '=') return TokenKind::PlusEqual;
            break;
        case '-':
            if (c2 == '=') return TokenKind::MinEqual;
            if (c2 == '>') return TokenKind::RArrow;
            break;
        case '/':
            if (c2 == '/') return TokenKind::DoubleSlash;
            if (c2 == '=') return TokenKind::SlashEqual;
            break;
        case ':':
            if (c2 == '=') return TokenKind::ColonEqual;
            break;
        case '<':
            if (c2 == '<') return TokenKind::LeftShift;
            if (c2 == '=') return TokenKind::LessEqual;
            break;
        case '=':
            if (c2 == '=') return TokenKind::EqEqual;
            break;
        case '>':
            if (c2 == '=') return TokenKind::GreaterEqual;
            if (c2 == '>') return TokenKind::RightShift;
            break;
        case '@':
            if (c2 == '=') return TokenKind::AtEqual;
            break;
        case '^':
            if (c2 == '=') return TokenKind::CircumflexEqual;
            break;
        case '|':
            if (c2 == '=') return TokenKind::VBarEqual;
            break;
        default:
            break;
    }
    return std::nullopt;
}

std::optional<TokenKind> three_char_kind(int c1, int c2, int c3) {
    if (c3 != '=' && !(c1 == '.' && c2 == '.' && c3 == '.')) return std::nullopt;
    if (c1 == '*' && c2 == '*') return TokenKind::DoubleStarEqual;
    if (c1 == '/' && c2 == '/') return TokenKind::DoubleSlashEqual;
    if (c1 == '<' && c2 == '<') return TokenKind::LeftShiftEqual;
    if (c1 == '>' && c2 == '>') return TokenKind::RightShiftEqual;
    if (c1 == '.') return TokenKind::Ellipsis;
    return std::nullopt;
}

std::string format_code_point(const char* format, char32_t c) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, static_cast<unsigned>(c));
    return buffer;
}

// The lexer state. Positions are byte offsets into the source; the text is
// read as if it ended with a line break (a missing final one is a zero-width
// "virtual" line break at the end), and "\r\n" and a lone "\r" read as "\n".
class Lexer {
  public:
    explicit Lexer(std::string_view source) : src_(source) {
        if (src_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
        logical_size_ = src_.size();
        bool has_text = src_.size() > pos_;
        if (has_text && src_.back() != '\n' && src_.back() != '\r') ++logical_size_;
        line_start_ = pos_;
        find_bad_line();
        modes_.push_back(Mode{});
    }

    TokenizeResult run() {
        size_t stalled = 0;
        size_t last_pos = pos_;
        size_t last_count = 0;
        while (!done_) {
            Mode& mode = modes_.back();
            if (mode.regular) {
                next_normal();
            } else {
                next_in_string();
            }
            // Every step consumes input or emits a token; a bounded number of
            // zero-width tokens (dedents) may come in a row.
            if (pos_ == last_pos && result_.tokens.size() == last_count) {
                if (++stalled > 4) fail_at(pos_, "internal tokenizer error: no progress");
            } else {
                stalled = 0;
            }
            last_pos = pos_;
            last_count = result_.tokens.size();
        }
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

    // ---- reading ----------------------------------------------------------

    int at(size_t p) const {
        if (p < src_.size()) return static_cast<unsigned char>(src_[p]);
        if (p < logical_size_) return '\n';
        return kEof;
    }
    int next() {
        prev_pos_ = pos_;
        if (pos_ >= logical_size_) return kEof;
        int c = at(pos_++);
        if (c == '\r') {
            if (at(pos_) == '\n') ++pos_;
            return '\n';
        }
        return c;
    }
    uint32_t clamp(size_t p) const {
        return static_cast<uint32_t>(p < src_.size() ? p : src_.size());
    }

    // ---- output -----------------------------------------------------------

    void emit(TokenKind kind, size_t start, size_t end) {
        if (done_) return;
        if (bad_line_start_ && (end > *bad_line_start_ || start >= *bad_line_start_)) {
            fail_bad_byte();
            return;
        }
        result_.tokens.push_back(Token{clamp(start), clamp(end), kind});
    }

    // Errors raised while inside an f/t-string yield to an earlier parser
    // error, whatever their rank.
    void fail_at(size_t offset, std::string message, LexErrorRank rank = LexErrorRank::Overrides) {
        if (done_) return;
        if (bad_line_start_ && pos_ > *bad_line_start_) {
            fail_bad_byte();
            return;
        }
        result_.error = SyntaxError{std::move(message), clamp(offset)};
        result_.rank =
            inside_string() && rank == LexErrorRank::Overrides ? LexErrorRank::Yields : rank;
        if (level_ > 0) result_.open_bracket = brackets_[level_ - 1].offset;
        done_ = true;
    }

    // An error Python reports only when its parser reaches it.
    void fail_deferred(size_t offset, std::string message) {
        fail_at(offset, std::move(message), LexErrorRank::YieldsUnlessBracketOpen);
    }

    // Python points at the character just before its read position.
    size_t before_cursor() const {
        size_t p = pos_ > src_.size() ? src_.size() : pos_;
        size_t line = line_start_of(p);
        if (p == line) return p;
        --p;
        while (p > line && (static_cast<unsigned char>(src_[p]) & 0xC0) == 0x80)
            --p;
        return p;
    }

    size_t line_start_of(size_t p) const {
        while (p > 0 && src_[p - 1] != '\n' && src_[p - 1] != '\r')
            --p;
        return p;
    }

    // The line on which a string running to the end of the text is detected
    // as unterminated: the last line, counting a final line without a break.
    uint32_t last_line() const {
        return logical_size_ == 0 ? 1 : line_number_at(src_, logical_size_ - 1);
    }

    // A line that fails as a whole when the tokenizer reaches it, as a
    // line-by-line reader would fail it: see find_source_problem.
    void find_bad_line() {
        if (auto problem = find_source_problem(src_)) {
            bad_line_start_ = problem->line_start;
            bad_offset_ = problem->offset;
            bad_message_ = std::move(problem->message);
        }
    }

    void fail_bad_byte() {
        result_.error = SyntaxError{bad_message_, static_cast<uint32_t>(bad_offset_)};
        done_ = true;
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
                emit(TokenKind::Dedent, pos_, pos_);
            } else {
                --pending_;
                emit(TokenKind::Indent, line_start_, pos_);
            }
            return;
        }
        int c;
        do {
            c = next();
        } while (c == ' ' || c == '\t' || c == '\f');
        size_t start = prev_pos_;

        if (c == '#') {
            while (at(pos_) != '\n' && at(pos_) != '\r' && at(pos_) != kEof)
                ++pos_;
            emit(TokenKind::Comment, start, pos_);
            return;
        }
        if (c == kEof) {
            if (level_ > 0) {
                fail_never_closed();
                return;
            }
            emit(TokenKind::EndMarker, src_.size(), src_.size());
            done_ = true;
            return;
        }
        if (is_identifier_start_byte(c)) {
            lex_name_or_prefixed_string(start, c);
            return;
        }
        if (c == '\n') {
            atbol_ = true;
            bool logical_end = !blankline_ && level_ == 0;
            emit(logical_end ? TokenKind::Newline : TokenKind::Nl, start, pos_);
            return;
        }
        if (c == '.') {
            if (is_digit(at(pos_))) {
                lex_number_fraction(start);
                return;
            }
            if (at(pos_) == '.' && at(pos_ + 1) == '.') {
                pos_ += 2;
                emit(TokenKind::Ellipsis, start, pos_);
                return;
            }
            emit(TokenKind::Dot, start, pos_);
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
        int c = next();
        if (c != '\n') {
            fail_deferred(prev_pos_, "unexpected character after line continuation character");
            return false;
        }
        if (at(pos_) == kEof) {
            if (level_ > 0) {
                fail_never_closed();
            } else {
                fail_deferred(prev_pos_, "unexpected EOF while parsing");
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
        line_start_ = pos_;
        int col = 0;
        int altcol = 0;  // the same with a tab size of 1, to detect ambiguous mixes
        int cont_line_col = 0;
        int c;
        for (;;) {
            c = at(pos_);
            if (c == ' ') {
                ++col, ++altcol;
            } else if (c == '\t') {
                col = (col / 8 + 1) * 8;
                ++altcol;
            } else if (c == '\f') {
                col = altcol = 0;
            } else if (c == '\\') {
                cont_line_col = cont_line_col ? cont_line_col : col;
                ++pos_;
                if (!continuation_line()) return false;
                continue;
            } else {
                break;
            }
            ++pos_;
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
                size_t line_end = pos_;
                while (at(line_end) != '\n' && at(line_end) != '\r' && at(line_end) != kEof)
                    ++line_end;
                fail_deferred(line_end, "unindent does not match any outer indentation level");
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
            c = next();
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
            c = next();
        }
        unread(c);
        if (non_ascii && !verify_identifier(start, pos_)) return;
        std::string_view word = src_.substr(start, pos_ - start);
        emit(keyword_kind(word).value_or(TokenKind::Name), start, pos_);
    }

    bool verify_identifier(size_t start, size_t end) {
        bool first = true;
        for (size_t p = start; p < end;) {
            Utf8Step step = decode_utf8(src_, p);
            if (!step.valid) {
                fail_bad_byte();
                return false;
            }
            char32_t ch = step.code_point;
            bool ok = first ? (ch == '_' || is_xid_start(ch)) : is_xid_continue(ch);
            if (!ok) {
                pos_ = p + step.length;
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
        size_t after = pos_;  // just past `c`
        // The rest of the keyword, not followed by more of a name.
        auto follows = [&](std::string_view rest) {
            for (size_t i = 0; i < rest.size(); ++i) {
                if (at(after + i) != static_cast<unsigned char>(rest[i])) return false;
            }
            return !is_identifier_byte(at(after + rest.size()));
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
                keyword = at(after) == 'f' || at(after) == 'n' || at(after) == 's';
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
            --pos_;
            fail_at(before_cursor(), std::string("invalid ") + kind + " literal");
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
                c = next();
            } while (is_digit(c));
            if (c != '_') break;
            c = next();
            if (!is_digit(c)) {
                unread(c);
                fail_at(before_cursor(), "invalid decimal literal");
                return std::nullopt;
            }
        }
        return c;
    }

    // Undoes the last next() (which may have read "\r\n" as one character).
    void unread(int c) {
        if (c != kEof) pos_ = prev_pos_;
    }

    void finish_number(size_t start, int c) {
        unread(c);
        emit(TokenKind::Number, start, pos_);
    }

    void lex_number(size_t start, int c) {
        if (c == '0') {
            c = next();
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
        int c = next();
        do {
            if (c == '_') c = next();
            if (!radix_digit(c, radix)) {
                if (radix != 16 && is_digit(c)) {
                    fail_at(before_cursor(), std::string("invalid digit '") + static_cast<char>(c) +
                                                 "' in " + kind + " literal");
                } else {
                    unread(c);
                    fail_at(before_cursor(), std::string("invalid ") + kind + " literal");
                }
                return;
            }
            do {
                c = next();
            } while (radix_digit(c, radix));
        } while (c == '_');
        if (radix != 16 && is_digit(c)) {
            fail_at(before_cursor(), std::string("invalid digit '") + static_cast<char>(c) +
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
                c = next();
                if (!is_digit(c)) {
                    unread(c);
                    fail_at(before_cursor(), "invalid decimal literal");
                    return;
                }
            }
            if (c != '0') break;
            c = next();
        }
        if (is_digit(c)) {
            nonzero = true;
            auto tail = decimal_tail();
            if (!tail) return;
            c = *tail;
        }
        if (c == '.') {
            c = next();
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
            c = next();
            return lex_fraction(start, c);
        }
        lex_after_fraction(start, c);
    }

    // A number that starts with "." and a digit.
    void lex_number_fraction(size_t start) { lex_fraction(start, next()); }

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
        size_t e_pos = pos_ - 1;
        int c = next();
        if (c == '+' || c == '-') {
            c = next();
            if (!is_digit(c)) {
                unread(c);
                fail_at(before_cursor(), "invalid decimal literal");
                return;
            }
        } else if (!is_digit(c)) {
            // "1e" followed by a keyword such as `else`: the number ends before the e.
            unread(c);
            if (!verify_end_of_number(e, "decimal")) return;
            pos_ = e_pos;
            emit(TokenKind::Number, start, pos_);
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
        int c = next();
        if (!verify_end_of_number(c, "imaginary")) return;
        finish_number(start, c);
    }

    // ---- plain strings --------------------------------------------------------

    void lex_string(size_t start, int quote) {
        int quote_size = 1;
        int end_quote_size = 0;
        int c = next();
        if (c == quote) {
            c = next();
            if (c == quote) {
                quote_size = 3;
            } else {
                end_quote_size = 1;  // the empty string
            }
        }
        if (c != quote) unread(c);
        bool escaped_quote = false;
        while (end_quote_size != quote_size) {
            c = next();
            if (c == kEof || (quote_size == 1 && c == '\n')) {
                unterminated_string(start, quote, quote_size, c, escaped_quote);
                return;
            }
            if (c == quote) {
                ++end_quote_size;
            } else {
                end_quote_size = 0;
                // Skip the escaped character, a line break included.
                if (c == '\\') escaped_quote |= next() == quote;
            }
        }
        emit(TokenKind::String, start, pos_);
    }

    void unterminated_string(size_t start, int quote, int quote_size, int c, bool escaped_quote) {
        uint32_t detected = c == kEof ? last_line() : line_number_at(src_, pos_ - 1);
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
        if (at(pos_) == quote && at(pos_ + 1) == quote) {
            pos_ += 2;
            quote_size = 3;
        }
        if (modes_.size() >= kMaxStringModes) {
            fail_at(before_cursor(), "too many nested f-strings or t-strings");
            return;
        }
        emit(tstring ? TokenKind::TStringStart : TokenKind::FStringStart, start, pos_);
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
        size_t start = pos_;
        if (at(pos_) == '{' && at(pos_ + 1) != '{') {
            enter_replacement_field();
            return;
        }
        bool closing = true;
        for (size_t i = 0; i < static_cast<size_t>(m.quote_size); ++i) {
            if (at(pos_ + i) != m.quote) closing = false;
        }
        if (closing) {
            pos_ += static_cast<size_t>(m.quote_size);
            emit(m.tstring ? TokenKind::TStringEnd : TokenKind::FStringEnd, start, pos_);
            modes_.pop_back();
            return;
        }
        int end_quote_size = 0;
        bool unicode_escape = false;
        while (end_quote_size != m.quote_size) {
            int c = next();
            bool in_format_spec = m.in_format_spec && m.expr_start_depth >= 0;
            if (c == kEof || (m.quote_size == 1 && c == '\n')) {
                if (in_format_spec && c == '\n') {
                    fail_at(prev_pos_,
                            std::string(1, string_letter()) +
                                "-string: newlines are not allowed in format specifiers for single "
                                "quoted " +
                                string_letter() + "-strings");
                    return;
                }
                uint32_t detected = c == kEof ? last_line() : line_number_at(src_, pos_ - 1);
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
                if (at(pos_) != '{' || in_format_spec) {
                    --pos_;
                    emit_middle(start, pos_);
                    if (!done_) enter_replacement_field();
                    return;
                }
                ++pos_;  // "{{" is a literal brace
                emit_middle(start, pos_);
                return;
            }
            if (c == '}') {
                if (unicode_escape) {
                    emit_middle(start, pos_);
                    return;
                }
                if (at(pos_) == '}' && !in_format_spec && m.curly_depth == 0) {
                    ++pos_;
                    emit_middle(start, pos_);
                    return;
                }
                --pos_;
                m.regular = true;
                m.in_format_spec = false;
                emit_middle(start, pos_);
                return;
            }
            if (c == '\\') {
                int peek = next();
                if (peek == '{' || peek == '}') {
                    --pos_;
                    continue;
                }
                if (!m.raw && peek == 'N') {
                    if (at(pos_) == '{') {
                        ++pos_;
                        unicode_escape = true;
                    }
                }
            }
        }
        // The closing quotes end the text; they become FStringEnd next.
        pos_ -= static_cast<size_t>(m.quote_size);
        emit_middle(start, pos_);
    }

    // At a "{" that opens a replacement field: switch to regular tokens.
    void enter_replacement_field() {
        Mode& m = mode();
        ++m.expr_start_depth;
        if (m.expr_start_depth >= kMaxExprNesting) {
            fail_at(before_cursor(),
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
            emit(TokenKind::Colon, start, pos_);
            return;
        }
        if (c == '!' && !inside_string() && at(pos_) != '=') {
            fail_at(start, "invalid syntax", LexErrorRank::Yields);
            return;
        }
        int c2 = at(pos_);
        if (c == '<' && c2 == '>') {
            ++pos_;
            fail_at(start, "invalid syntax", LexErrorRank::Yields);
            return;
        }
        if (auto two = two_char_kind(c, c2)) {
            ++pos_;
            if (auto three = three_char_kind(c, c2, at(pos_))) {
                ++pos_;
                emit(*three, start, pos_);
                return;
            }
            emit(*two, start, pos_);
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
        emit(*kind, start, pos_);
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
            uint32_t open_line = line_number_at(src_, brackets_[level_].offset);
            if (open_line != line_number_at(src_, start))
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

    std::string_view src_;
    size_t logical_size_ = 0;
    size_t pos_ = 0;
    size_t prev_pos_ = 0;  // position before the last next()
    size_t line_start_ = 0;
    bool atbol_ = true;
    bool blankline_ = false;
    bool done_ = false;
    int pending_ = 0;  // INDENTs (> 0) or DEDENTs (< 0) still to emit
    size_t indent_ = 0;
    std::array<int, kMaxIndent> indents_{};
    std::array<int, kMaxIndent> alt_indents_{};
    size_t level_ = 0;
    std::array<Bracket, kMaxBrackets> brackets_{};
    std::vector<Mode> modes_;
    std::optional<size_t> bad_line_start_;
    size_t bad_offset_ = 0;
    std::string bad_message_;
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
