/*
 * Offset lookups over a token vector, names for token kinds, and a text dump of a token stream.
 * The two lookups binary-search a span that must be sorted by start and by end, as tokenizer
 * output is. The dump prints one line per token, using token_kind_name and the source bytes the
 * token's range covers.
 */
#include "pyparse/token.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace dovo::py {

size_t first_token_starting_at_or_after(std::span<const Token> tokens, uint32_t offset) {
    // partition_point needs the predicate to be true for a prefix of the span and false after it,
    // which holds only when starts never decrease. With starts 0, 2, 4 and offset 3, it stops at
    // index 2.
    auto it = std::partition_point(tokens.begin(), tokens.end(),
                                   [offset](const Token& t) { return t.start < offset; });
    return static_cast<size_t>(it - tokens.begin());
}

size_t tokens_ending_at_or_before(std::span<const Token> tokens, uint32_t offset) {
    // The same search on end offsets. A zero-width token ending exactly at `offset` counts as
    // ending before it, so with ENDMARKER 13-13 and offset 13 the result includes ENDMARKER.
    auto it = std::partition_point(tokens.begin(), tokens.end(),
                                   [offset](const Token& t) { return t.end <= offset; });
    return static_cast<size_t>(it - tokens.begin());
}

std::string_view token_kind_name(TokenKind kind) {
    // Indexed by the enum's numeric value, so the entries must follow TokenKind's order one for
    // one.
    static constexpr std::string_view kNames[] = {
        "ENDMARKER",
        "NEWLINE",
        "NL",
        "INDENT",
        "DEDENT",
        "COMMENT",
        "NAME",
        "NUMBER",
        "STRING",
        "FSTRING_START",
        "FSTRING_MIDDLE",
        "FSTRING_END",
        "TSTRING_START",
        "TSTRING_MIDDLE",
        "TSTRING_END",
        "LPAR",
        "RPAR",
        "LSQB",
        "RSQB",
        "LBRACE",
        "RBRACE",
        "COLON",
        "COMMA",
        "SEMI",
        "PLUS",
        "MINUS",
        "STAR",
        "SLASH",
        "VBAR",
        "AMPER",
        "LESS",
        "GREATER",
        "EQUAL",
        "DOT",
        "PERCENT",
        "EQEQUAL",
        "NOTEQUAL",
        "LESSEQUAL",
        "GREATEREQUAL",
        "TILDE",
        "CIRCUMFLEX",
        "LEFTSHIFT",
        "RIGHTSHIFT",
        "DOUBLESTAR",
        "PLUSEQUAL",
        "MINEQUAL",
        "STAREQUAL",
        "SLASHEQUAL",
        "PERCENTEQUAL",
        "AMPEREQUAL",
        "VBAREQUAL",
        "CIRCUMFLEXEQUAL",
        "LEFTSHIFTEQUAL",
        "RIGHTSHIFTEQUAL",
        "DOUBLESTAREQUAL",
        "DOUBLESLASH",
        "DOUBLESLASHEQUAL",
        "AT",
        "ATEQUAL",
        "RARROW",
        "ELLIPSIS",
        "COLONEQUAL",
        "EXCLAMATION",
        "KW_FALSE",
        "KW_NONE",
        "KW_TRUE",
        "KW_AND",
        "KW_AS",
        "KW_ASSERT",
        "KW_ASYNC",
        "KW_AWAIT",
        "KW_BREAK",
        "KW_CLASS",
        "KW_CONTINUE",
        "KW_DEF",
        "KW_DEL",
        "KW_ELIF",
        "KW_ELSE",
        "KW_EXCEPT",
        "KW_FINALLY",
        "KW_FOR",
        "KW_FROM",
        "KW_GLOBAL",
        "KW_IF",
        "KW_IMPORT",
        "KW_IN",
        "KW_IS",
        "KW_LAMBDA",
        "KW_NONLOCAL",
        "KW_NOT",
        "KW_OR",
        "KW_PASS",
        "KW_RAISE",
        "KW_RETURN",
        "KW_TRY",
        "KW_WHILE",
        "KW_WITH",
        "KW_YIELD",
    };
    // Stops the build when the table and the enum differ in length, taking KwYield as the last
    // kind; it cannot notice two names in swapped positions.
    static_assert(std::size(kNames) == static_cast<size_t>(TokenKind::KwYield) + 1);
    return kNames[static_cast<size_t>(kind)];
}

std::string dump_tokens(std::string_view source, std::span<const Token> tokens) {
    std::string out;
    for (const Token& token : tokens) {
        out += token_kind_name(token.kind);
        out += ' ' + std::to_string(token.start) + '-' + std::to_string(token.end) + " '";
        // std::string_view::substr throws std::out_of_range when a token starts past the end of
        // `source`, so the tokens must come from this same source.
        for (char ch : source.substr(token.start, token.end - token.start)) {
            unsigned char u = static_cast<unsigned char>(ch);
            if (ch == '\n') {
                out += "\\n";
            } else if (ch == '\r') {
                out += "\\r";
            } else if (ch == '\t') {
                out += "\\t";
            } else if (ch == '\\' || ch == '\'') {
                out += '\\';
                out += ch;
            } else if (u < 0x20 || u == 0x7F) {
                // Room for the four characters of the escape plus the terminator; for example,
                // byte 0x01 prints as \x01.
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\x%02x", u);
                out += buffer;
            } else {
                out += ch;
            }
        }
        out += "'\n";
    }
    return out;
}

}  // namespace dovo::py
