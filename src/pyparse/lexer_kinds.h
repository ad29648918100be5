#pragma once

// Internal to the tokenizer: which token kind a name or an operator's
// characters make. Looked up once per token, so forced inline into the
// lexer's main step.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "pyparse/token.h"

namespace dovo::py::lex {

// Names of two to eight bytes are compared with the keywords as integers:
// the bytes packed little-endian, zero above the last. A name has no NUL
// byte, so the packed value tells its length as well.
constexpr uint64_t pack_word(std::string_view word) {
    uint64_t packed = 0;
    for (size_t i = 0; i < word.size(); ++i)
        packed |= uint64_t{static_cast<unsigned char>(word[i])} << (8 * i);
    return packed;
}

struct KeywordEntry {
    uint64_t packed;  // 0 in an empty slot
    TokenKind kind;
};

inline constexpr KeywordEntry kKeywords[] = {
    {pack_word("False"), TokenKind::KwFalse},
    {pack_word("None"), TokenKind::KwNone},
    {pack_word("True"), TokenKind::KwTrue},
    {pack_word("and"), TokenKind::KwAnd},
    {pack_word("as"), TokenKind::KwAs},
    {pack_word("assert"), TokenKind::KwAssert},
    {pack_word("async"), TokenKind::KwAsync},
    {pack_word("await"), TokenKind::KwAwait},
    {pack_word("break"), TokenKind::KwBreak},
    {pack_word("class"), TokenKind::KwClass},
    {pack_word("continue"), TokenKind::KwContinue},
    {pack_word("def"), TokenKind::KwDef},
    {pack_word("del"), TokenKind::KwDel},
    {pack_word("elif"), TokenKind::KwElif},
    {pack_word("else"), TokenKind::KwElse},
    {pack_word("except"), TokenKind::KwExcept},
    {pack_word("finally"), TokenKind::KwFinally},
    {pack_word("for"), TokenKind::KwFor},
    {pack_word("from"), TokenKind::KwFrom},
    {pack_word("global"), TokenKind::KwGlobal},
    {pack_word("if"), TokenKind::KwIf},
    {pack_word("import"), TokenKind::KwImport},
    {pack_word("in"), TokenKind::KwIn},
    {pack_word("is"), TokenKind::KwIs},
    {pack_word("lambda"), TokenKind::KwLambda},
    {pack_word("nonlocal"), TokenKind::KwNonlocal},
    {pack_word("not"), TokenKind::KwNot},
    {pack_word("or"), TokenKind::KwOr},
    {pack_word("pass"), TokenKind::KwPass},
    {pack_word("raise"), TokenKind::KwRaise},
    {pack_word("return"), TokenKind::KwReturn},
    {pack_word("try"), TokenKind::KwTry},
    {pack_word("while"), TokenKind::KwWhile},
    {pack_word("with"), TokenKind::KwWith},
    {pack_word("yield"), TokenKind::KwYield},
};

// A perfect hash of the packed keywords into 64 slots: one multiply and
// one compare tell whether a name is a keyword.
constexpr uint64_t kKeywordHashFactor = 0xb57c8e05e3c9b0e1;
constexpr size_t keyword_slot(uint64_t packed) {
    return static_cast<size_t>((packed * kKeywordHashFactor) >> 58);
}

constexpr std::array<KeywordEntry, 64> make_keyword_slots() {
    std::array<KeywordEntry, 64> slots{};
    for (const KeywordEntry& k : kKeywords)
        slots[keyword_slot(k.packed)] = k;
    return slots;
}
inline constexpr std::array<KeywordEntry, 64> kKeywordSlots = make_keyword_slots();

constexpr bool keywords_have_slots_of_their_own() {
    for (const KeywordEntry& k : kKeywords) {
        if (kKeywordSlots[keyword_slot(k.packed)].packed != k.packed) return false;
    }
    return true;
}
static_assert(keywords_have_slots_of_their_own());

// By first byte, the lengths of the keywords that start with it, one bit
// per length: most names are no keyword and fail this one test.
constexpr std::array<uint16_t, 256> make_keyword_lengths() {
    std::array<uint16_t, 256> table{};
    for (const KeywordEntry& k : kKeywords) {
        size_t length = 0;
        while (length < 8 && ((k.packed >> (8 * length)) & 0xFF) != 0)
            ++length;
        table[k.packed & 0xFF] |= static_cast<uint16_t>(1u << length);
    }
    return table;
}
inline constexpr std::array<uint16_t, 256> kKeywordLengths = make_keyword_lengths();

// The hard keyword spelled by the `length` bytes at `source[start]`, if any.
[[gnu::always_inline]] inline std::optional<TokenKind> keyword_kind(std::string_view source,
                                                                    size_t start, size_t length) {
    if (length - 1 >= 8) return std::nullopt;  // also an empty name
    const unsigned char first = static_cast<unsigned char>(source[start]);
    if (!((kKeywordLengths[first] >> length) & 1)) return std::nullopt;
    uint64_t packed;
    if (std::endian::native == std::endian::little && source.size() - start >= 8) {
        // One unaligned load, the bytes past the name masked off.
        std::memcpy(&packed, source.data() + start, 8);
        if (length < 8) packed &= (uint64_t{1} << (8 * length)) - 1;
    } else {
        packed = pack_word(source.substr(start, length));
    }
    const KeywordEntry& entry = kKeywordSlots[keyword_slot(packed)];
    if (entry.packed != packed) return std::nullopt;
    return entry.kind;
}

// The one-character operators and delimiters by byte; EndMarker where a
// byte is none. A table load instead of a switch: it runs once per operator.
constexpr std::array<TokenKind, 256> make_one_char_kinds() {
    std::array<TokenKind, 256> table{};
    table.fill(TokenKind::EndMarker);
    table['('] = TokenKind::LPar;
    table[')'] = TokenKind::RPar;
    table['['] = TokenKind::LSqb;
    table[']'] = TokenKind::RSqb;
    table['{'] = TokenKind::LBrace;
    table['}'] = TokenKind::RBrace;
    table[':'] = TokenKind::Colon;
    table[','] = TokenKind::Comma;
    table[';'] = TokenKind::Semi;
    table['+'] = TokenKind::Plus;
    table['-'] = TokenKind::Minus;
    table['*'] = TokenKind::Star;
    table['/'] = TokenKind::Slash;
    table['|'] = TokenKind::VBar;
    table['&'] = TokenKind::Amper;
    table['<'] = TokenKind::Less;
    table['>'] = TokenKind::Greater;
    table['='] = TokenKind::Equal;
    table['.'] = TokenKind::Dot;
    table['%'] = TokenKind::Percent;
    table['~'] = TokenKind::Tilde;
    table['^'] = TokenKind::Circumflex;
    table['@'] = TokenKind::At;
    table['!'] = TokenKind::Exclamation;
    return table;
}
inline constexpr std::array<TokenKind, 256> kOneCharKinds = make_one_char_kinds();

// The one-character operator or delimiter `c`, if any.
[[gnu::always_inline]] inline std::optional<TokenKind> one_char_kind(int c) {
    if (c < 0 || c > 255) return std::nullopt;
    TokenKind kind = kOneCharKinds[static_cast<size_t>(c)];
    if (kind == TokenKind::EndMarker) return std::nullopt;
    return kind;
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
