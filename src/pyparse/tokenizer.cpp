// The lexer walks the source once with a cursor that reads "\r\n" and a lone
// "\r" as "\n" and supplies a zero-width break where the text lacks a final
// one. Each step of the main loop reads one token in the mode on top of the
// mode stack: regular tokens, or the text of an f/t-string. A line break's
// step also reads the next line's indentation and its INDENT or DEDENTs.
//
// At the start of a line the indentation is measured twice, tabs to the next
// multiple of 8 and tabs as one column, and compared with the indentation
// stack: a deeper line queues an INDENT, a shallower one a DEDENT for each
// level it leaves and must land on an outer level; a line on which the two
// measures disagree mixes tabs and spaces ambiguously. Blank and comment-only
// lines, lines after a backslash continuation and lines inside brackets take
// no indentation step. A line break ends the logical line (NEWLINE) unless
// its line is blank or it lies inside brackets (NL).
//
// An f-string or t-string pushes a mode that reads literal text up to a
// single "{". The replacement field reads regular tokens, counting brackets,
// until a ":" at its own level starts the format spec (literal text again,
// with fields of its own) or its "}" returns to the text; the closing quotes
// pop the mode.
//
// The first error ends the stream, but once the reader reaches a line that
// the up-front byte check failed (a NUL byte, bad UTF-8, a bad encoding
// declaration) that line's error wins, as a line-by-line reader meets it
// first. Each error carries a rank: whether it beats a syntax error that the
// parser finds in the tokens before it, or yields to it.

#include "pyparse/tokenizer.h"

#include <array>
#include <cstdint>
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
#include "pyparse/lexer_numbers.h"
#include "pyparse/lexer_state.h"
#include "pyparse/lexer_strings.h"

namespace dovo::py {
namespace lex {
namespace {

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

// The rest of a name from `start` whose bytes up to the read position are
// read; `non_ascii` tells whether one of those is >= 128. Inline: most tokens
// are names.
[[gnu::always_inline]] inline void finish_name(Lexer& lx, size_t start, bool non_ascii) {
    Cursor& cur = lx.cursor;
    non_ascii |= cur.skip_name_bytes();
    if (non_ascii && !verify_identifier(lx, start, cur.pos())) return;
    auto keyword = keyword_kind(cur.source(), start, cur.pos() - start);
    lx.emit(keyword.value_or(TokenKind::Name), start, cur.pos());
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
    if (!is_identifier_byte(c)) cur.unread(c);
    finish_name(lx, start, c >= 128);
}

// The one-character operator or bracket `c` at `start`, already read.
[[gnu::always_inline]] inline void lex_lone_operator(Lexer& lx, size_t start, int c) {
    if (c == '(' || c == '[' || c == '{') {
        if (!open_bracket(lx, start, c)) return;
    } else if (c == ')' || c == ']' || c == '}') {
        if (!close_bracket(lx, start, c)) return;
    }
    lx.emit(kOneCharKinds[static_cast<unsigned char>(c)], start, lx.cursor.pos());
}

// An operator or delimiter from `start`, whose first byte `c` is read: the
// longest one that matches, or an error for a character that starts none.
// Out of line, so that the main step that handles the frequent tokens stays
// small enough to inline them.
[[gnu::noinline]] void lex_operator(Lexer& lx, size_t start, int c) {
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
    if (!one_char_kind(c)) {
        lx.fail_at(start, "invalid syntax", LexErrorRank::Yields);
        return;
    }
    lex_lone_operator(lx, start, c);
}

// What the first byte of a token starts, so that one table load and one
// switch choose the path instead of a chain of tests. "\r" reads as a line
// break; kEof is tested before the table.
enum class Lead : uint8_t {
    Operator,  // an operator, a delimiter or an invalid character
    Name,      // a name that no string prefix starts
    Prefix,    // a name, or a string with a prefix
    LineBreak,
    Comment,
    Dot,
    Digit,
    Quote,
    Backslash,
    Lone,   // an operator that starts no longer one and is no bracket
    Open,   // an opening bracket
    Close,  // a closing bracket
};

constexpr std::array<Lead, 256> make_leads() {
    std::array<Lead, 256> table{};
    for (int c = 0; c < 256; ++c) {
        const uint8_t cls = kByteClasses[static_cast<size_t>(c)];
        Lead lead = Lead::Operator;
        if (cls & kNameStartByte) {
            lead = (cls & kPrefixByte) ? Lead::Prefix : Lead::Name;
        } else if (cls & kLoneOperatorByte) {
            lead = Lead::Lone;
        } else if (is_digit(c)) {
            lead = Lead::Digit;
        }
        table[static_cast<size_t>(c)] = lead;
    }
    table['\n'] = table['\r'] = Lead::LineBreak;
    table['#'] = Lead::Comment;
    table['.'] = Lead::Dot;
    table['\''] = table['"'] = Lead::Quote;
    table['\\'] = Lead::Backslash;
    table['('] = table['['] = table['{'] = Lead::Open;
    table[')'] = table[']'] = table['}'] = Lead::Close;
    return table;
}
inline constexpr std::array<Lead, 256> kLeads = make_leads();

// At the start of a line: its indentation, and the INDENT or DEDENTs it
// makes, which come before its first token.
void start_line(Lexer& lx) {
    Cursor& cur = lx.cursor;
    if (!read_indentation(lx)) return;
    while (lx.indents.has_pending()) {
        TokenKind kind = lx.indents.take_pending();
        lx.emit(kind, kind == TokenKind::Dedent ? cur.pos() : lx.line.start, cur.pos());
    }
}

// A line break: NEWLINE ends a logical line, NL leaves a blank one or one
// inside brackets. The next line's indentation is read at once, so that the
// step for each other token need not ask whether a line starts.
[[gnu::always_inline]] inline void lex_line_break(Lexer& lx, size_t start) {
    bool logical_end = !lx.line.blank && lx.brackets.empty();
    if (logical_end) {
        lx.emit(TokenKind::Newline, start, lx.cursor.pos());
    } else {
        lx.emit_trivia(TokenKind::Nl, start, lx.cursor.pos());
    }
    if (!lx.errors.done()) start_line(lx);
}

// At the end of the text: ENDMARKER, unless a bracket is still open.
void lex_end(Lexer& lx) {
    if (!lx.brackets.empty()) {
        fail_never_closed(lx);
        return;
    }
    const size_t size = lx.cursor.source().size();
    lx.emit(TokenKind::EndMarker, size, size);
    lx.errors.finish();
}

// A "." that starts a number, an ellipsis or is a lone dot.
void lex_dot(Lexer& lx, size_t start) {
    Cursor& cur = lx.cursor;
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
}

// One step in regular mode: the next token.
void next_normal(Lexer& lx) {
    Cursor& cur = lx.cursor;
    cur.skip_blanks();
    const size_t start = cur.pos();
    int c;
    Lead lead;
    if (cur.in_text()) [[likely]] {
        c = cur.raw();
        lead = kLeads[static_cast<size_t>(c)];
        // Only a line break may be "\r" or "\r\n", which next() reads as one.
        if (lead == Lead::LineBreak) {
            c = cur.next();
        } else {
            cur.step_plain();
        }
    } else {
        c = cur.next();
        if (c == kEof) {
            lex_end(lx);
            return;
        }
        lead = Lead::LineBreak;  // the virtual break at the end
    }
    switch (lead) {
        case Lead::Name:
            finish_name(lx, start, c >= 128);
            return;
        case Lead::Prefix: {
            // Most such names go on with a letter that is neither a quote
            // nor another prefix letter: a plain name.
            const int c2 = cur.peek();
            if (c2 >= 0 && c2 != '"' && c2 != '\'' &&
                !(kByteClasses[static_cast<size_t>(c2)] & kPrefixByte)) {
                finish_name(lx, start, false);
            } else {
                lex_name_or_prefixed_string(lx, start, c);
            }
            return;
        }
        case Lead::LineBreak:
            lex_line_break(lx, start);
            return;
        // Brackets and commas are frequent and start no longer operator.
        case Lead::Lone:
            lx.emit(kOneCharKinds[static_cast<size_t>(c)], start, cur.pos());
            return;
        case Lead::Open:
            if (open_bracket(lx, start, c))
                lx.emit(kOneCharKinds[static_cast<size_t>(c)], start, cur.pos());
            return;
        case Lead::Close:
            if (close_bracket(lx, start, c))
                lx.emit(kOneCharKinds[static_cast<size_t>(c)], start, cur.pos());
            return;
        case Lead::Comment:
            cur.seek(cur.line_end_from(cur.pos()));
            lx.emit_trivia(TokenKind::Comment, start, cur.pos());
            return;
        case Lead::Dot:
            lex_dot(lx, start);
            return;
        case Lead::Digit: {
            // Most numbers are short decimal integers, or a lone 0, that a
            // byte ends which can go on no number: read them here.
            size_t p = cur.pos();
            int d = cur.at(p);
            if (c != '0') {
                while (is_digit(d))
                    d = cur.at(++p);
            }
            if (d != '.' && (d < 0 || !(kByteClasses[static_cast<size_t>(d)] & kNameByte))) {
                cur.seek(p);
                lx.emit(TokenKind::Number, start, p);
                return;
            }
            lex_number(lx, start, c);
            return;
        }
        case Lead::Quote:
            lex_string(lx, start, c);
            return;
        case Lead::Backslash:
            // The next line continues this logical line: no indentation step.
            continuation_line(lx);
            return;
        case Lead::Operator: {
            // Most operators are one byte that the next does not lengthen;
            // a ':' in an f-string may start a format spec.
            const TokenKind one = kOneCharKinds[static_cast<size_t>(c)];
            const int c2 = cur.peek();
            if (one != TokenKind::EndMarker && c != '!' && c2 >= 0 &&
                (c != ':' || !lx.modes.inside_string()) &&
                !(kByteClasses[static_cast<size_t>(c2)] & kOperatorJoin)) {
                lx.emit(one, start, cur.pos());
                return;
            }
            lex_operator(lx, start, c);
            return;
        }
    }
    // Every lead is handled above; saying so spares the jump's range test.
    __builtin_unreachable();
}

// Steps in the current mode until the stream ends, then hands the tokens
// and the error to `result`.
void run(Lexer& lx, TokenizeResult& result) {
    // Every step consumes input or emits a token; a bounded number of
    // zero-width tokens (dedents) may come in a row. The guard looks every
    // 64 steps, so a step that makes progress pays one counter: by then a
    // stuck lexer has neither moved nor emitted.
    unsigned until_check = 64;
    size_t last_pos = lx.cursor.pos();
    size_t last_count = 0;
    start_line(lx);
    while (!lx.errors.done()) {
        if (lx.modes.current().regular) {
            next_normal(lx);
        } else {
            next_in_string(lx);
        }
        if (--until_check != 0) [[likely]]
            continue;
        until_check = 64;
        size_t pos = lx.cursor.pos();
        size_t count = lx.tokens.size();
        if (pos == last_pos && count == last_count)
            lx.fail_at(pos, "internal tokenizer error: no progress");
        last_pos = pos;
        last_count = count;
    }
    result.tokens = std::move(lx.tokens);
    result.comments = std::move(lx.comments);
    lx.errors.move_into(result);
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
    TokenizeResult result;
    tokenize_into(source, Trivia::InStream, result);
    return result;
}

void tokenize_into(std::string_view source, Trivia trivia, TokenizeResult& result) {
    result.error.reset();
    result.rank = LexErrorRank::Overrides;
    result.open_bracket.reset();
    if (source.size() >= UINT32_MAX) {
        result.tokens.clear();
        result.comments.clear();
        result.error = SyntaxError{"source is too large to tokenize", 0};
        return;
    }
    lex::Lexer lx(source, trivia, result);
    lex::run(lx, result);
}

}  // namespace dovo::py
