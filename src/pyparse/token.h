#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace dovo::py {

// Token kinds of the Python tokenizer. Hard keywords get kinds of their own so
// the parser compares kinds, never text; soft keywords (match, case, type, _,
// lazy) stay Name.
enum class TokenKind : uint8_t {
    EndMarker,
    Newline,  // end of a logical line
    Nl,  // line break that ends no logical line (blank line, inside brackets, after a comment line)
    Indent,
    Dedent,
    Comment,
    Name,
    Number,
    String,  // a complete non-f/t string literal, prefix and quotes included
    FStringStart,
    FStringMiddle,
    FStringEnd,
    TStringStart,
    TStringMiddle,
    TStringEnd,
    // Delimiters and operators.
    LPar,
    RPar,
    LSqb,
    RSqb,
    LBrace,
    RBrace,
    Colon,
    Comma,
    Semi,
    Plus,
    Minus,
    Star,
    Slash,
    VBar,
    Amper,
    Less,
    Greater,
    Equal,
    Dot,
    Percent,
    EqEqual,
    NotEqual,
    LessEqual,
    GreaterEqual,
    Tilde,
    Circumflex,
    LeftShift,
    RightShift,
    DoubleStar,
    PlusEqual,
    MinEqual,
    StarEqual,
    SlashEqual,
    PercentEqual,
    AmperEqual,
    VBarEqual,
    CircumflexEqual,
    LeftShiftEqual,
    RightShiftEqual,
    DoubleStarEqual,
    DoubleSlash,
    DoubleSlashEqual,
    At,
    AtEqual,
    RArrow,
    Ellipsis,
    ColonEqual,
    Exclamation,  // "!" before a conversion in an f-string replacement field
    // Hard keywords.
    KwFalse,
    KwNone,
    KwTrue,
    KwAnd,
    KwAs,
    KwAssert,
    KwAsync,
    KwAwait,
    KwBreak,
    KwClass,
    KwContinue,
    KwDef,
    KwDel,
    KwElif,
    KwElse,
    KwExcept,
    KwFinally,
    KwFor,
    KwFrom,
    KwGlobal,
    KwIf,
    KwImport,
    KwIn,
    KwIs,
    KwLambda,
    KwNonlocal,
    KwNot,
    KwOr,
    KwPass,
    KwRaise,
    KwReturn,
    KwTry,
    KwWhile,
    KwWith,
    KwYield,
};

// A token is its kind and its half-open byte range in the source.
struct Token {
    uint32_t start;
    uint32_t end;
    TokenKind kind;
};
static_assert(sizeof(Token) <= 12);

// Index of the first token starting at or after `offset` (tokens.size() when none).
size_t first_token_starting_at_or_after(std::span<const Token> tokens, uint32_t offset);

// Index one past the last token ending at or before `offset`; 0 when none.
size_t tokens_ending_at_or_before(std::span<const Token> tokens, uint32_t offset);

// Name of a token kind, e.g. "NAME", "LPAR", "KW_DEF"; for dumps and tests.
std::string_view token_kind_name(TokenKind kind);

// One line per token, "KIND start-end 'text'", the text with line breaks,
// tabs, backslashes, quotes and other control characters escaped; for tests
// and developer tools.
std::string dump_tokens(std::string_view source, std::span<const Token> tokens);

}  // namespace dovo::py
