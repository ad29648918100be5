/*
 * Tests the literal checks through the real tokenizer, so each case is a whole source rather than
 * a hand-built token. A helper walks the tokens in order. It checks String tokens directly and
 * checks each f- or t-string piece against the innermost opening token, kept on a stack that end
 * tokens pop, and returns the first error. One table pairs invalid sources with the expected
 * message and offset; the other lists sources that must pass.
 */
#include "pyparse/string_literal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pyparse/tokenizer.h"

namespace dovo::py {
namespace {

bool is_start(TokenKind k) {
    return k == TokenKind::FStringStart || k == TokenKind::TStringStart;
}
bool is_middle(TokenKind k) {
    return k == TokenKind::FStringMiddle || k == TokenKind::TStringMiddle;
}
bool is_end(TokenKind k) {
    return k == TokenKind::FStringEnd || k == TokenKind::TStringEnd;
}

// The first literal error of a source, found the way the parser looks for it:
// every String token and every f/t-string piece with its opening token.
std::optional<SyntaxError> first_literal_error(std::string_view source) {
    auto result = tokenize(source);
    // The streamed message is evaluated only when the expectation fails, which is exactly when an
    // error is present to dereference.
    EXPECT_FALSE(result.error) << result.error->message();
    // A stack rather than one token, since an f-string nested in a replacement field opens a
    // second start whose prefix governs its own pieces.
    std::vector<Token> starts;
    for (const Token& t : result.tokens) {
        std::optional<SyntaxError> error;
        if (t.kind == TokenKind::String) error = check_string_literal(source, t);
        if (is_start(t.kind)) starts.push_back(t);
        // Relies on the tokenizer emitting a start before any middle; back() is the innermost
        // string still open.
        if (is_middle(t.kind)) error = check_fstring_middle(source, starts.back(), t);
        if (is_end(t.kind)) starts.pop_back();
        if (error) return error;
    }
    return std::nullopt;
}

// Takes the positions already written as an inclusive "start-end", so cases state the printed text
// rather than the half-open range the checker computes.
std::string unicode_error(std::string_view positions, std::string_view reason) {
    return "(unicode error) 'unicodeescape' codec can't decode bytes in position " +
           std::string(positions) + ": " + std::string(reason);
}

// Offsets are the String token's start or the piece's start. In f"a{{b\x1" the piece after the
// doubled brace begins at 5, and its backslash sits at position 1 of that piece, giving "1-3". In
// "é\x1" the é counts as the ten-byte \U000000e9, so the escape spans 10 to 12.
TEST(StringLiteral, InvalidLiterals) {
    const struct {
        std::string_view source;
        std::string message;
        uint32_t offset;
    } cases[] = {
        {R"("\x1")", unicode_error("0-2", "truncated \\xXX escape"), 0},
        {R"(x = "abc\x1g")", unicode_error("3-5", "truncated \\xXX escape"), 4},
        {R"("\x")", unicode_error("0-1", "truncated \\xXX escape"), 0},
        {R"("\u12")", unicode_error("0-3", "truncated \\uXXXX escape"), 0},
        {R"("\U001")", unicode_error("0-4", "truncated \\UXXXXXXXX escape"), 0},
        {R"("\U0011ffff")", unicode_error("0-9", "illegal Unicode character"), 0},
        {R"("\N")", unicode_error("0-1", "malformed \\N character escape"), 0},
        {R"("\N{}")", unicode_error("0-2", "malformed \\N character escape"), 0},
        {R"("\N{BULLET")", unicode_error("0-8", "malformed \\N character escape"), 0},
        {R"("\N{NOT A NAME}")", unicode_error("0-13", "unknown Unicode character name"), 0},
        {R"("\N{CJK UNIFIED IDEOGRAPH-4e2d}")",
         unicode_error("0-29", "unknown Unicode character name"), 0},
        // Positions count each earlier non-ASCII character as a 10-byte escape.
        {"\"\xC3\xA9\\x1\"", unicode_error("10-12", "truncated \\xXX escape"), 0},
        {"\"\\\xC3\xA9\\x1\"", unicode_error("16-18", "truncated \\xXX escape"), 0},
        {R"("\N{LATIN SMALL LETTER A}\x2")", unicode_error("24-26", "truncated \\xXX escape"), 0},
        {R"("\t\x41\u0041\U00000041\101\N{SPACE}\x4")",
         unicode_error("35-37", "truncated \\xXX escape"), 0},
        // ... and a "\r\n" line break as one.
        {"\"a\\\r\nb\\x1\"", unicode_error("4-6", "truncated \\xXX escape"), 0},
        {"\"\"\"abc\n\\x1\"\"\"", unicode_error("4-6", "truncated \\xXX escape"), 0},
        {R"("abc" "\x1")", unicode_error("0-2", "truncated \\xXX escape"), 6},
        {R"("\\\x1")", unicode_error("2-4", "truncated \\xXX escape"), 0},
        {"b\"\xC3\xA9\"", "bytes can only contain ASCII literal characters", 0},
        {"rb\"\xC3\xA9\"", "bytes can only contain ASCII literal characters", 0},
        {"x = b'''\xC3\xA9'''", "bytes can only contain ASCII literal characters", 4},
        {R"(b"\x1")", "(value error) invalid \\x escape at position 0", 0},
        {R"(b"\x4g")", "(value error) invalid \\x escape at position 0", 0},
        {R"(b"abc\x")", "(value error) invalid \\x escape at position 3", 0},
        {"b\"a\\\r\nb\\x1\"", "(value error) invalid \\x escape at position 4", 0},
        // f- and t-string pieces are reported at the piece.
        {R"(f"\x1{a}")", unicode_error("0-2", "truncated \\xXX escape"), 2},
        {R"(f"{a}b\N{NOT}")", unicode_error("1-7", "unknown Unicode character name"), 5},
        {R"(f"a{{b\x1")", unicode_error("1-3", "truncated \\xXX escape"), 5},
        {R"(f"{{\x1")", unicode_error("0-2", "truncated \\xXX escape"), 4},
        {R"(f"{a:\x1}")", unicode_error("0-2", "truncated \\xXX escape"), 5},
        {R"(t"\x1")", unicode_error("0-2", "truncated \\xXX escape"), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source));
        auto error = first_literal_error(c.source);
        // ASSERT_TRUE ends the whole test on a missing error, so the dereferences below never see
        // an empty optional.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(), c.message);
        EXPECT_EQ(error->offset, c.offset);
    }
}

TEST(StringLiteral, ValidLiterals) {
    const std::string_view sources[] = {
        R"("\d \w \q \777 \0 \x41\u00e9\U0001F600\N{bullet}\N{NUL}\N{HANGUL SYLLABLE GAG}")",
        R"("\N{CJK UNIFIED IDEOGRAPH-4E2D}\N{LATIN CAPITAL LETTER GHA}")",
        R"(r"\x1 \N \u" R'\N{nope}' rf"\x{a}" fr'\N')",
        R"(b"\N{BULLET} \u12 \U1 \x41 \777" Rb"\x")",
        "\"caf\xC3\xA9 \\n\"",
        "'line \\\ncontinued' 'crlf \\\r\nline'",
        R"(f"\N{BULLET}{x}\N{EM DASH} {{}} {x!r:>{width}}")",
        R"(f"\{x} {'\n'.join(y)}")",
        "''  \"\"  ''''''  \"\"\"\"\"\"  f''  b''",
    };
    for (std::string_view source : sources) {
        SCOPED_TRACE(std::string(source));
        auto error = first_literal_error(source);
        // As at the tokenizer check, the message is built only when an unexpected error exists.
        EXPECT_FALSE(error) << error->message();
    }
}

}  // namespace
}  // namespace dovo::py
