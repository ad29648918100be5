#pragma once

// Internal to the tokenizer: which token kind a name or an operator's
// characters make. Looked up once per token, so forced inline into the
// lexer's main step.

#include <optional>
#include <string_view>

#include "pyparse/token.h"

namespace dovo::py::lex {

// The hard keyword spelled by `word`, if any.
[[gnu::always_inline]] inline std::optional<TokenKind> keyword_kind(std::string_view word) {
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

// The one-character operator or delimiter `c`, if any.
[[gnu::always_inline]] inline std::optional<TokenKind> one_char_kind(int c) {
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

// The two-character operator `c1 c2`, if any.
[[gnu::always_inline]] inline std::optional<TokenKind> two_char_kind(int c1, int c2) {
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

// The three-character operator `c1 c2 c3`, if any.
[[gnu::always_inline]] inline std::optional<TokenKind> three_char_kind(int c1, int c2, int c3) {
    if (c3 != '=' && !(c1 == '.' && c2 == '.' && c3 == '.')) return std::nullopt;
    if (c1 == '*' && c2 == '*') return TokenKind::DoubleStarEqual;
    if (c1 == '/' && c2 == '/') return TokenKind::DoubleSlashEqual;
    if (c1 == '<' && c2 == '<') return TokenKind::LeftShiftEqual;
    if (c1 == '>' && c2 == '>') return TokenKind::RightShiftEqual;
    if (c1 == '.') return TokenKind::Ellipsis;
    return std::nullopt;
}

}  // namespace dovo::py::lex
