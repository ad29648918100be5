/*
 * Checks the tokenizer against fixture files and against inline tables of sources. In the
 * fixtures, each .py file in the ok folder is paired with an expected token dump, and each one in
 * the err folder with an expected error line. Helpers read files, render an error as a line and
 * column, and turn a source into one line of kind names. expect_well_formed checks the structural
 * rules every result must keep. It is shared by the fixture tests and by a test that feeds random
 * bytes and every prefix of the fixtures.
 */
#include "pyparse/tokenizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/utf8.h"

namespace dovo::py {
namespace {

namespace fs = std::filesystem;

// Computed once at static initialization from the DOVO_SOURCE_DIR macro, which has to expand to
// something fs::path accepts.
const fs::path kFixtures = fs::path(DOVO_SOURCE_DIR) / "tests" / "pyparse" / "tokens";

// Binary mode keeps "\r\n" and lone "\r" bytes unchanged for the tokenizer. A file that cannot be
// opened yields an empty string, not an exception.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// The sorted .py files of one fixture folder.
std::vector<fs::path> fixtures(const std::string& folder) {
    std::vector<fs::path> files;
    // With an error code, a missing folder leaves the list empty instead of throwing; each caller
    // asserts that the list is non-empty.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(kFixtures / folder, ec)) {
        if (entry.path().extension() == ".py") files.push_back(entry.path());
    }
    // directory_iterator order is unspecified, so sorting makes the run order and failure traces
    // repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

// "{message} at line L, column C" as users see it: lines count "\n", the
// column counts code points from the line start.
std::string describe(std::string_view source, const SyntaxError& error) {
    size_t line = 1;
    size_t line_start = 0;
    // Only "\n" counts as a line break here, unlike line_number_at, which also counts a lone "\r";
    // the .err fixtures are compared against this count.
    for (size_t i = 0; i < error.offset; ++i) {
        if (source[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    // For "def f(:\n    x = $\n" and offset 16, the line is 2 and line_start is 8; the eight code
    // points before "$" give column 9.
    size_t column = count_code_points(source.substr(line_start, error.offset - line_start)) + 1;
    return error.message() + " at line " + std::to_string(line) + ", column " +
           std::to_string(column);
}

std::string kinds(std::string_view source) {
    auto result = tokenize(source);
    std::string out;
    for (const Token& t : result.tokens) {
        if (!out.empty()) out += ' ';
        out += token_kind_name(t.kind);
    }
    // The error follows the kind names, so one string shows both the tokens kept before the error
    // and its message.
    if (result.error)
        out += std::string(out.empty() ? "" : " ") + "error: " + result.error->message();
    return out;
}

// Tokens lie inside the source, in order, without overlap; a complete stream
// ends with EndMarker and nothing else does.
void expect_well_formed(std::string_view source, const TokenizeResult& result) {
    // Starting at 0, the first token only has to begin inside the source. Each later token must
    // begin at or after the previous end, which still allows zero-width tokens at one offset, such
    // as DEDENTs followed by ENDMARKER.
    uint32_t previous_end = 0;
    for (size_t i = 0; i < result.tokens.size(); ++i) {
        const Token& t = result.tokens[i];
        // ASSERT failures in this void helper return from the helper only; the calling test goes
        // on with its next input.
        ASSERT_LE(t.start, t.end) << i;
        ASSERT_LE(t.end, source.size()) << i;
        ASSERT_GE(t.start, previous_end) << i;
        previous_end = t.end;
        bool last = i + 1 == result.tokens.size();
        // EndMarker must be the final token exactly when no error was set, and must appear nowhere
        // else.
        ASSERT_EQ(t.kind == TokenKind::EndMarker, last && !result.error) << i;
    }
    if (result.error) {
        ASSERT_LE(result.error->offset, source.size());
        ASSERT_FALSE(result.error->message().empty());
    } else {
        // A successful stream holds at least EndMarker, even for an empty source.
        ASSERT_FALSE(result.tokens.empty());
    }
}

TEST(Tokenizer, FixturesGiveTheExpectedTokenDumps) {
    auto files = fixtures("ok");
    ASSERT_FALSE(files.empty()) << kFixtures;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        std::string source = read_file(file);
        auto result = tokenize(source);
        // gtest evaluates the streamed message only when the check fails, so *result.error is
        // dereferenced only when an error exists.
        EXPECT_FALSE(result.error) << describe(source, *result.error);
        fs::path expected = file;
        expected.replace_extension(".tokens");
        // The .tokens fixtures store dump_tokens output, so any change to its layout or escaping
        // changes what every fixture must contain.
        EXPECT_EQ(dump_tokens(source, result.tokens), read_file(expected));
        expect_well_formed(source, result);
    }
}

TEST(Tokenizer, FixturesGiveTheExpectedErrors) {
    auto files = fixtures("err");
    ASSERT_FALSE(files.empty()) << kFixtures;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        std::string source = read_file(file);
        auto result = tokenize(source);
        ASSERT_TRUE(result.error);
        fs::path expected = file;
        expected.replace_extension(".err");
        std::string want = read_file(expected);
        // Exactly one trailing "\n" is dropped, so the file holds the describe() line plus at most
        // one line break.
        if (!want.empty() && want.back() == '\n') want.pop_back();
        EXPECT_EQ(describe(source, *result.error), want);
        expect_well_formed(source, result);
    }
}

TEST(Tokenizer, KeepsTheTokensBeforeAnError) {
    // The parser reports an earlier syntax error first, so it needs them.
    std::string_view source = "def f(:\n    x = $\n";
    auto result = tokenize(source);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->message(), "invalid syntax");
    // Offset 16 is the "$". The unclosed "(" makes the first line break an NL and spares the next
    // line its indentation step, so no INDENT comes before x.
    EXPECT_EQ(result.error->offset, 16u);
    EXPECT_EQ(dump_tokens(source, result.tokens),
              "KW_DEF 0-3 'def'\nNAME 4-5 'f'\nLPAR 5-6 '('\nCOLON 6-7 ':'\nNL 7-8 '\\n'\n"
              "NAME 12-13 'x'\nEQUAL 14-15 '='\n");
}

TEST(Tokenizer, LineEndsAndFinalNewline) {
    // Covers each line-break form. In "x\r\r\ny", the lone "\r" is one break and the following
    // "\r\n" a second, blank one (NL). A byte-order mark produces no token. A backslash at the end
    // of input is an error, and inside an open bracket the unclosed bracket is what gets reported.
    const struct {
        std::string_view source;
        std::string_view kinds;
    } cases[] = {
        {"", "ENDMARKER"},
        {"x", "NAME NEWLINE ENDMARKER"},
        {"x\n", "NAME NEWLINE ENDMARKER"},
        {"x\r\n", "NAME NEWLINE ENDMARKER"},
        {"x\r", "NAME NEWLINE ENDMARKER"},
        {"x\ry", "NAME NEWLINE NAME NEWLINE ENDMARKER"},
        {"x\r\r\ny", "NAME NEWLINE NL NAME NEWLINE ENDMARKER"},
        {"\n", "NL ENDMARKER"},
        {"# c", "COMMENT NL ENDMARKER"},
        {"x # c", "NAME COMMENT NEWLINE ENDMARKER"},
        {"if x:\n  y", "KW_IF NAME COLON NEWLINE INDENT NAME NEWLINE DEDENT ENDMARKER"},
        {"\xEF\xBB\xBFx", "NAME NEWLINE ENDMARKER"},
        {"\xEF\xBB\xBF", "ENDMARKER"},
        {"x = (\n1)", "NAME EQUAL LPAR NL NUMBER RPAR NEWLINE ENDMARKER"},
        {"x = \\\n  1", "NAME EQUAL NUMBER NEWLINE ENDMARKER"},
        {"  \\\n", "error: unexpected EOF while parsing"},
        {"x = 1 \\", "NAME EQUAL NUMBER error: unexpected EOF while parsing"},
        {"x = (1 \\", "NAME EQUAL LPAR NUMBER error: '(' was never closed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source));
        EXPECT_EQ(kinds(c.source), c.kinds);
    }
}

TEST(Tokenizer, ImplicitFinalNewlineIsZeroWidthAtTheEnd) {
    // The last line has no break, so NEWLINE and ENDMARKER both sit at offset 5 and cover no text.
    std::string_view source = "x = 1";
    auto result = tokenize(source);
    ASSERT_FALSE(result.error);
    EXPECT_EQ(dump_tokens(source, result.tokens),
              "NAME 0-1 'x'\nEQUAL 2-3 '='\nNUMBER 4-5 '1'\nNEWLINE 5-5 ''\nENDMARKER 5-5 ''\n");
}

TEST(Tokenizer, Limits) {
    // Each pair of cases sits one step either side of a limit: 200 nested brackets pass and 201
    // fail, 149 nested f-strings pass and 150 fail, and three levels of nested replacement fields
    // pass while four fail.
    const struct {
        std::string source;
        std::string_view error;  // empty when the source tokenizes
    } cases[] = {
        {"x = " + std::string(200, '(') + std::string(200, ')'), ""},
        {"x = " + std::string(201, '(') + std::string(201, ')'), "too many nested parentheses"},
        {[] {
             std::string s;
             // Line i is indented i spaces, so each line after the first opens one level. With 99
             // lines, the "pass" at 99 spaces is the 99th INDENT; the 100-line case below reaches
             // 100.
             for (size_t i = 0; i < 99; ++i)
                 s += std::string(i, ' ') + "if x:\n";
             return s + std::string(99, ' ') + "pass\n";
         }(),
         ""},
        {[] {
             std::string s;
             for (size_t i = 0; i < 100; ++i)
                 s += std::string(i, ' ') + "if x:\n";
             return s + std::string(100, ' ') + "pass\n";
         }(),
         "too many levels of indentation"},
        {[] {
             std::string s;
             // Each "f'{" opens a replacement field that holds the next f-string, so the nesting
             // depth equals the loop count; the second loop closes each one with "}'".
             for (int i = 0; i < 149; ++i)
                 s += "f'{";
             s += "x";
             for (int i = 0; i < 149; ++i)
                 s += "}'";
             return s;
         }(),
         ""},
        {[] {
             std::string s;
             for (int i = 0; i < 150; ++i)
                 s += "f'{";
             s += "x";
             for (int i = 0; i < 150; ++i)
                 s += "}'";
             return s;
         }(),
         "too many nested f-strings or t-strings"},
        {"f'{a:{b:{c}}}'", ""},
        {"t'{a:{b:{c:{d}}}}'", "t-string: expressions nested too deeply"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source.substr(0, 40));
        auto result = tokenize(c.source);
        // An empty expected message means the source must tokenize. Only messages are compared,
        // not offsets, so these cases test the limits alone.
        EXPECT_EQ(result.error ? result.error->message() : "", c.error);
    }
}

TEST(Tokenizer, ErrorsInStringsAndPrefixes) {
    // Unterminated literals report the literal's start (offset 4, after "x = ") and the line where
    // input ran out. Field errors point at the offending character: in "f'{'a'}}'", offset 7 is
    // the second "}", which stands alone in literal text. Prefix clashes report offset 0, where
    // the prefix begins.
    const struct {
        std::string_view source;
        std::string_view message;
        uint32_t offset;
    } cases[] = {
        {"x = 'abc", "unterminated string literal (detected at line 1)", 4},
        {"x = b'abc\\\ndef", "unterminated string literal (detected at line 2)", 4},
        {"x = 'C:\\'\ny = 1",
         "unterminated string literal (detected at line 1); perhaps you escaped the end quote?", 4},
        {"x = \"\"\"\\\"\"\"", "unterminated triple-quoted string literal (detected at line 1)", 4},
        {"x = '''abc\n", "unterminated triple-quoted string literal (detected at line 1)", 4},
        {"x = '''abc\ndef", "unterminated triple-quoted string literal (detected at line 2)", 4},
        {"x = t'abc", "unterminated t-string literal (detected at line 1)", 4},
        {"x = f'''{a}\n\n", "unterminated triple-quoted f-string literal (detected at line 2)", 4},
        {"f'{a'", "f-string: expecting '}'", 4},
        {"t'{a:{c'", "t-string: expecting '}'", 7},
        {"f'{'a'}}'", "f-string: single '}' is not allowed", 7},
        {"f'{(}'", "closing parenthesis '}' does not match opening parenthesis '('", 4},
        {"f'{a]}'", "f-string: unmatched ']'", 4},
        {"f'{a'\n'}'", "f-string: expecting '}'", 4},
        {"fb''", "'b' and 'f' prefixes are incompatible", 0},
        {"Tb''", "'b' and 't' prefixes are incompatible", 0},
        {"tf''", "'f' and 't' prefixes are incompatible", 0},
        {"Ub''", "'u' and 'b' prefixes are incompatible", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source));
        auto result = tokenize(c.source);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->message(), c.message);
        EXPECT_EQ(result.error->offset, c.offset);
    }
}

// Which error Python reports when the parser finds one in the tokens
// before the lexical error: each case pairs a lexical error with the rank
// that gives Python's choice.
TEST(Tokenizer, ErrorRanks) {
    // open_bracket is the offset of the innermost bracket still open at the error, or none. The
    // "{" of an f-string field counts, as with offset 6 in "y = f'{a'".
    const struct {
        std::string_view source;
        LexErrorRank rank;
        std::optional<uint32_t> open_bracket;
    } cases[] = {
        {"y = 'abc", LexErrorRank::Overrides, std::nullopt},
        {"y = 0777", LexErrorRank::Overrides, std::nullopt},
        {"y = [1)", LexErrorRank::Overrides, std::nullopt},
        {"y = a\xc2\xa0"
         "b",
         LexErrorRank::Overrides, std::nullopt},
        {"y = f'{a'", LexErrorRank::Yields, 6},
        {"y = f'abc", LexErrorRank::Yields, std::nullopt},
        {"y = f'{0777}'", LexErrorRank::Yields, 6},
        {"y = $", LexErrorRank::Yields, std::nullopt},
        {"y = (1 <> 2)", LexErrorRank::Yields, 4},
        {"y = (\n", LexErrorRank::YieldsUnlessBracketOpen, 4},
        {"y = (1 \\ 2)", LexErrorRank::YieldsUnlessBracketOpen, 4},
        {"y = 1\\", LexErrorRank::YieldsUnlessBracketOpen, std::nullopt},
        {"if x:\n\ty\n        z\n", LexErrorRank::YieldsUnlessBracketOpen, std::nullopt},
        {"if x:\n  a\n b\n", LexErrorRank::YieldsUnlessBracketOpen, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source));
        auto result = tokenize(c.source);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.rank, c.rank);
        EXPECT_EQ(result.open_bracket, c.open_bracket);
    }
}

TEST(Tokenizer, KeywordsAreWholeNames) {
    // Names are compared with the keywords as whole words, whether eight or
    // more bytes follow them in the text or they end it.
    const struct {
        std::string_view source;
        std::string_view kinds;
    } cases[] = {
        {"if", "KW_IF NEWLINE ENDMARKER"},
        {"None", "KW_NONE NEWLINE ENDMARKER"},
        {"x = None", "NAME EQUAL KW_NONE NEWLINE ENDMARKER"},
        {"nonlocal", "KW_NONLOCAL NEWLINE ENDMARKER"},
        {"nonlocal x; y = 1", "KW_NONLOCAL NAME SEMI NAME EQUAL NUMBER NEWLINE ENDMARKER"},
        {"continue # and more", "KW_CONTINUE COMMENT NEWLINE ENDMARKER"},
        {"nonlocals = continued = classes", "NAME EQUAL NAME EQUAL NAME NEWLINE ENDMARKER"},
        {"i if_ iff Nonex notor or_ a s",
         "NAME NAME NAME NAME NAME NAME NAME NAME NEWLINE ENDMARKER"},
        {"f(x)if(y)else(z)",
         "NAME LPAR NAME RPAR KW_IF LPAR NAME RPAR KW_ELSE LPAR NAME RPAR "
         "NEWLINE ENDMARKER"},
        {"é = def_é", "NAME EQUAL NAME NEWLINE ENDMARKER"},
        {"IF = Class = TRUE", "NAME EQUAL NAME EQUAL NAME NEWLINE ENDMARKER"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(kinds(c.source), c.kinds);
    }
}

TEST(Tokenizer, PrefixLettersThatAreNotAPrefixStartAName) {
    // No letter may follow u, and no f may follow b. So in "ur" and "bf" the prefix scan stops,
    // and the letters read as a name followed by a plain string.
    EXPECT_EQ(kinds("ur'x'"), "NAME STRING NEWLINE ENDMARKER");
    EXPECT_EQ(kinds("bf'x'"), "NAME STRING NEWLINE ENDMARKER");
    EXPECT_EQ(kinds("rb'x' Br'x' rf'x' Rt'x'"),
              "STRING STRING FSTRING_START FSTRING_MIDDLE FSTRING_END TSTRING_START TSTRING_MIDDLE "
              "TSTRING_END NEWLINE ENDMARKER");
    // "brake" and "tuple" begin with prefix letters but go on with letters that are neither quotes
    // nor prefix letters, so they stay names.
    EXPECT_EQ(kinds("brake = tuple"), "NAME EQUAL NAME NEWLINE ENDMARKER");
}

TEST(Tokenizer, SourceProblemsFailTheirLineWhenReached) {
    const struct {
        std::string_view source;
        std::string_view message;
        uint32_t offset;
        size_t tokens_before;
    } cases[] = {
        // A syntax error on an earlier line wins over the bad byte.
        {std::string_view("x = $\n\0", 7), "invalid syntax", 4, 2},
        {std::string_view("x = 1\ny = '\0'\n", 14), "source code cannot contain null bytes", 11, 4},
        {"x = 1\n'''\n\xff\n'''\n",
         "Non-UTF-8 code starting with '\\xff', but no encoding declared", 10, 4},
        // A declaration is a comment: the text must be UTF-8 whatever it says.
        {"# coding: latin-1\nx = '\xe9'\n",
         "Non-UTF-8 code starting with '\\xe9', but no encoding declared", 23, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source));
        auto result = tokenize(c.source);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->message(), c.message);
        EXPECT_EQ(result.error->offset, c.offset);
        EXPECT_EQ(result.tokens.size(), c.tokens_before);
    }
}

TEST(Tokenizer, EncodingDeclarationsThatAreAccepted) {
    const std::string_view sources[] = {
        "# -*- coding: utf-8 -*-\nx = 'é'\n",
        "#!/usr/bin/env python\n# coding: UTF_8\n",
        "\xEF\xBB\xBF# coding: utf-8\n",
        "# coding: latin-1\nx = 1\n",  // ASCII text reads the same in Latin-1
        "x = 1\n# coding: bogus\n",    // not on the first two lines' comment block
        "\n\n# coding: bogus\n",
        "x = 1  # coding: bogus\n",
        // The text is taken as decoded UTF-8: declarations are not checked.
        "# coding=ascii\nx = '\xc3\xa9'\n",
        "#!/usr/bin/env python\n# vim: set fileencoding=bogus :\n",
        "\xEF\xBB\xBF# coding: cp1252\n",
    };
    for (std::string_view source : sources) {
        SCOPED_TRACE(std::string(source));
        EXPECT_FALSE(tokenize(source).error);
    }
}

TEST(Tokenizer, TokenQueriesByOffset) {
    std::string_view source = "a = (b)  # c\n";
    auto tokens = tokenize(source).tokens;
    // a 0-1, = 2-3, ( 4-5, b 5-6, ) 6-7, comment 9-12, NEWLINE 12-13, ENDMARKER 13-13
    ASSERT_EQ(tokens.size(), 8u);
    // Offset 8 lies in the gap between ")" and the comment, so both queries give 5. Offset 13 is
    // where NEWLINE ends and the zero-width ENDMARKER both starts and ends, so the first query
    // gives 7 and the second 8.
    const struct {
        uint32_t offset;
        size_t first_starting;
        size_t ending_before;
    } cases[] = {
        {0, 0, 0}, {1, 1, 1},  {2, 1, 1},  {5, 3, 3},  {7, 5, 5},
        {8, 5, 5}, {12, 6, 6}, {13, 7, 8}, {99, 8, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(first_token_starting_at_or_after(tokens, c.offset), c.first_starting);
        EXPECT_EQ(tokens_ending_at_or_before(tokens, c.offset), c.ending_before);
    }
    // With an empty span, both queries give 0, which is each one's "none found" value.
    EXPECT_EQ(first_token_starting_at_or_after({}, 3), 0u);
    EXPECT_EQ(tokens_ending_at_or_before({}, 3), 0u);
}

// No input may crash the tokenizer or give malformed results: random bytes,
// and every prefix of the fixtures (unterminated constructs at every point).
TEST(Tokenizer, SurvivesArbitraryInput) {
    // A fixed seed produces the same 3000 inputs on every run, so a failing input reappears on the
    // next run.
    std::mt19937 random(12345);
    // The alphabet concentrates on bytes that start strings, brackets, prefixes, numbers, comments
    // and line breaks. It also holds valid multibyte UTF-8 plus a stray continuation byte and
    // 0xFF.
    const std::string alphabet = "\n\r\t \\'\"{}()[]:!=#fbrtu0x1_.e\xC3\xA9\xE2\x82\xAC\x80\xFF";
    for (int round = 0; round < 3000; ++round) {
        std::string source;
        size_t length = random() % 40;
        for (size_t i = 0; i < length; ++i) {
            // Odd rounds take any byte, and even rounds pick from the alphabet; lengths run from 0
            // to 39.
            source += round % 2 ? static_cast<char>(random() % 256)
                                : alphabet[random() % alphabet.size()];
        }
        SCOPED_TRACE(source);
        expect_well_formed(source, tokenize(source));
    }
    for (const char* folder : {"ok", "err"}) {
        for (const fs::path& file : fixtures(folder)) {
            std::string source = read_file(file);
            // Every cut leaves a construct open at a different byte, from the empty prefix up;
            // only the first 2000 cuts of each file are tried.
            for (size_t cut = 0; cut <= source.size() && cut < 2000; ++cut) {
                std::string prefix = source.substr(0, cut);
                SCOPED_TRACE(file.filename().string() + " cut at " + std::to_string(cut));
                expect_well_formed(prefix, tokenize(prefix));
            }
        }
    }
}

}  // namespace
}  // namespace dovo::py
