#include "pyparse/parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace dovo::py {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<fs::path> sources_in(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".py") out.push_back(entry.path());
    std::sort(out.begin(), out.end());
    return out;
}

fs::path corpus(const char* name) {
    return fs::path(DOVO_SOURCE_DIR) / "tests/pyparse" / name;
}

std::string outcome(std::string_view source) {
    auto parsed = parse_module(source);
    if (parsed) return "OK";
    return parsed.error().message() + " @ " + std::to_string(parsed.error().offset);
}

// Every tests/pyparse/ok/X.py parses and its statements dump as X.stmts.
TEST(PyParserCorpus, ValidModulesGiveTheirStatementDump) {
    auto files = sources_in(corpus("ok"));
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        auto parsed = parse_module(slurp(file));
        ASSERT_TRUE(parsed) << parsed.error().message() << " @ " << parsed.error().offset;
        fs::path expected = file;
        EXPECT_EQ(dump_statements(*parsed), slurp(expected.replace_extension(".stmts")));
    }
}

// Every tests/pyparse/err/X.py fails with the "message @ offset" of X.err.
TEST(PyParserCorpus, InvalidModulesGiveTheirFirstError) {
    auto files = sources_in(corpus("err"));
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        fs::path expected = file;
        std::string want = slurp(expected.replace_extension(".err"));
        while (!want.empty() && want.back() == '\n')
            want.pop_back();
        EXPECT_EQ(outcome(slurp(file)), want);
    }
}

TEST(PyParser, EmptyAndBlankSourcesAreEmptyModules) {
    for (std::string_view source : {"", "\n", "# only a comment\n", "\n\n   \n", "\\\n"}) {
        SCOPED_TRACE(source);
        auto parsed = parse_module(source);
        if (source == "\\\n") continue;  // a lone continuation is the tokenizer's call
        ASSERT_TRUE(parsed);
        EXPECT_TRUE(parsed->body.empty());
        EXPECT_TRUE(parsed->stmts.empty());
    }
}

TEST(PyParser, KeepsCommentsApartFromTheTokensTheGrammarReads) {
    auto parsed = parse_module("x = 1  # note\n\n# alone\ny = 2\n");
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->comments.size(), 2u);
    EXPECT_EQ(parsed->comments[0].start, 7u);
    EXPECT_EQ(parsed->comments[1].start, 15u);
    EXPECT_TRUE(std::none_of(parsed->tokens.begin(), parsed->tokens.end(), [](const Token& t) {
        return t.kind == TokenKind::Comment || t.kind == TokenKind::Nl;
    }));
    EXPECT_EQ(parsed->tokens.back().kind, TokenKind::EndMarker);
    EXPECT_EQ(parsed->body.size(), 2u);
}

// One module reused for a run of sources, large and small, valid and not,
// shallow and deep, holds what a fresh parse of the latest source holds.
TEST(PyParser, ReusedModuleHoldsOnlyTheLatestParse) {
    std::string deep;  // past the levels parsed on the caller's stack
    for (int i = 0; i < 2000; ++i)
        deep += "lambda: ";
    deep += "x\n";
    std::string too_deep;
    for (int i = 0; i < 20000; ++i)
        too_deep += "not ";
    too_deep += "x\n";
    const std::vector<std::string> sources = {
        "def f(a):\n    # c\n    return a  # d\n\nclass C:\n    pass\n",
        "y = 2\n",
        "if x:\n    y = (\n",
        "z = 3  # only\n",
        deep,
        too_deep,
        "",
        "a = 1; b = 2\n",
    };
    Module reused;
    for (const std::string& source : sources) {
        SCOPED_TRACE(source.substr(0, 40));
        auto fresh = parse_module(source);
        auto error = parse_module_into(source, reused);
        ASSERT_EQ(fresh.ok(), !error.has_value());
        if (!fresh.ok()) {
            EXPECT_EQ(error->message(), fresh.error().message());
            EXPECT_EQ(error->offset, fresh.error().offset);
            continue;
        }
        EXPECT_EQ(dump_statements(reused), dump_statements(*fresh));
        EXPECT_EQ(reused.body, fresh->body);
        EXPECT_EQ(reused.tokens.size(), fresh->tokens.size());
        EXPECT_EQ(reused.comments.size(), fresh->comments.size());
    }
}

TEST(PyParser, SemicolonsSeparateStatementsWithTheirOwnRanges) {
    auto parsed = parse_module("import os; x = 1;\n");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(dump_statements(*parsed), "Import 0-9\nAssign 11-16\n");
}

TEST(PyParser, CompoundStatementEndsAtItsLastTokenBeforeTrailingComments) {
    auto parsed = parse_module("if x:\n    y = 1  # trailing\n# after\nz = 2\n");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(dump_statements(*parsed), "If 0-15\n  Assign 10-15\nAssign 36-41\n");
}

std::string repeat(std::string_view unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += unit;
    return out;
}

// Python refuses a module once its parser nests a fixed number of grammar
// rules deep. Each construct reaches that limit at its own depth, which
// depends on where it stands; these limits are Python's own, found with its
// ast.parse: the depth given parses, one more is too complex.
TEST(PyParser, NestingLimitsAreThoseOfPython) {
    struct Case {
        const char* what;
        std::string (*source)(int depth);
        int limit;
    };
    const Case cases[] = {
        {"minus signs", [](int n) { return repeat("-", n) + "x\n"; }, 5969},
        {"inversions", [](int n) { return repeat("~", n) + "x\n"; }, 5969},
        {"nots", [](int n) { return repeat("not ", n) + "x\n"; }, 5969},
        {"conditional expressions", [](int n) { return repeat("a if b else ", n) + "c\n"; }, 5969},
        {"lambdas", [](int n) { return repeat("lambda: ", n) + "x\n"; }, 2984},
        {"powers", [](int n) { return "x" + repeat("**x", n) + "\n"; }, 2984},
        {"negated powers", [](int n) { return repeat("-x**", n) + "x\n"; }, 1989},
        {"a string after minus signs", [](int n) { return repeat("-", n) + "'s'\n"; }, 5965},
        {"elif branches", [](int n) { return "if a: pass\n" + repeat("elif a: pass\n", n); }, 5965},
        {"in a function", [](int n) { return "def f():\n    return " + repeat("-", n) + "x\n"; },
         5961},
        {"in an argument", [](int n) { return "f(" + repeat("-", n) + "x)\n"; }, 5964},
        {"in a parenthesized argument", [](int n) { return "(f(" + repeat("-", n) + "x))\n"; },
         5963},
        {"in an assigned list", [](int n) { return "x = [" + repeat("-", n) + "x]\n"; }, 5956},
        {"in a returned call", [](int n) { return "return f(a, b=" + repeat("-", n) + "x)\n"; },
         5940},
        {"in an f-string", [](int n) { return "x = f'{" + repeat("-", n) + "x}'\n"; }, 5952},
        {"nested pairs",
         [](int n) { return "return " + repeat("(1, ", n) + "x" + repeat(")", n) + "\n"; }, 198},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(outcome(c.source(c.limit)), "OK");
        EXPECT_EQ(outcome(c.source(c.limit + 1)).substr(0, 14), "too complex @ ");
    }
}

// Modules close to the limit nest far deeper than any real code; they are
// parsed on a stack of their own that holds the deepest of them.
TEST(PyParser, DeepModulesWithinTheLimitParse) {
    const std::string sources[] = {
        repeat("a if b else ", 5969) + "c\n",
        repeat("lambda: ", 2984) + "x\n",
        repeat("(", 200) + repeat("-", 368) + "x" + repeat(")", 200) + "\n",
        "x = " + repeat("lambda a=", 740) + "x" + repeat(": 0", 740) + "\n",
        "x = " + repeat("f\"{", 149) + "x" + repeat("}\"", 149) + "\n",
        "x = " + repeat("f(a, b=1, c=", 200) + "x" + repeat(")", 200) + "\n",
        "x = " + repeat("[a for a in b if ", 200) + "x" + repeat("]", 200) + "\n",
        "x = " + repeat("{a: b, c: ", 199) + "x" + repeat("}", 199) + "\n",
        "match x:\n    case " + repeat("A(b=", 200) + "y" + repeat(")", 200) + ": pass\n",
    };
    for (const auto& source : sources) {
        SCOPED_TRACE(source.substr(0, 40));
        EXPECT_EQ(outcome(source), "OK");
    }
    std::string blocks;
    for (int i = 0; i < 99; ++i)
        blocks += repeat("    ", i) + "if x:\n";
    EXPECT_EQ(outcome(blocks + repeat("    ", 99) + repeat("-", 5000) + "x\n"), "OK");
}

// However deep the input, the parse ends with an error, never a crash.
TEST(PyParser, NestingBeyondTheLimitIsAnError) {
    const std::string cases[] = {
        repeat("not ", 20000) + "x\n",
        repeat("-", 100000) + "x\n",
        repeat("a if b else ", 20000) + "c\n",
        repeat("lambda: ", 20000) + "0\n",
        "x = " + repeat("~+", 20000) + "1\n",
        "x = " + repeat("2**", 50000) + "2\n",
        "x = " + repeat("lambda a=", 20000) + "x" + repeat(": 0", 20000) + "\n",
        "if a: pass\n" + repeat("elif a: pass\n", 20000),
        "x = " + repeat("(-", 199) + repeat("-", 1000) + "1" + repeat(")", 199) + "\n",
    };
    for (const auto& source : cases) {
        SCOPED_TRACE(source.substr(0, 40));
        EXPECT_EQ(outcome(source).substr(0, 14), "too complex @ ");
    }
}

// Long flat chains are loops, not recursion, and stay valid.
TEST(PyParser, LongFlatChainsParse) {
    std::string sum = "x = 1";
    std::string attrs = "y = a";
    std::string calls = "f";
    for (int i = 0; i < 50000; ++i) {
        sum += " + 1";
        attrs += ".b";
        calls += "()";
    }
    for (const auto& source : {sum, attrs, calls})
        EXPECT_EQ(outcome(source + "\n"), "OK");
}

// When both the grammar and the tokenizer object, a lexical error further on
// usually explains the grammar error, so it wins; an unclosed bracket only
// when the grammar error lies on a later line.
TEST(PyParser, ChoosesBetweenGrammarAndLexicalErrors) {
    struct Case {
        const char* source;
        const char* expected;
    };
    const Case cases[] = {
        {"x = = 1\ny = 'abc\n", "unterminated string literal (detected at line 2) @ 12"},
        {"y = 'abc\nx = = 1\n", "unterminated string literal (detected at line 1) @ 4"},
        {"x = = 1\ny = (\n", "invalid syntax @ 4"},
        {"x = (1,\ny y\n", "'(' was never closed @ 4"},
        {"x = = 1\n  y = 2\n z = 3\n", "invalid syntax @ 4"},
        {"x = (1,\n", "'(' was never closed @ 4"},
        // The parenthesized form of `with` items is tried first and read up
        // to the second line before it is given up: that line was reached,
        // though reading the items again stops on the first.
        {"with (a as b,\n      c d\n", "'(' was never closed @ 5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome(c.source), c.expected) << c.source;
}

// Line numbers inside messages count "\r\n" and a lone "\r" as one line
// break each, as the tokenizer does.
TEST(PyParser, MessagesCountEveryFormOfLineBreak) {
    struct Case {
        const char* source;
        const char* expected;
    };
    const Case cases[] = {
        {"x = 1\nif x:\npass\n", "expected an indented block after 'if' statement on line 2 @ 12"},
        {"x = 1\r\nif x:\r\npass\r\n",
         "expected an indented block after 'if' statement on line 2 @ 14"},
        {"x = 1\rif x:\rpass\r", "expected an indented block after 'if' statement on line 2 @ 12"},
        {"x = (1,\ry y\r", "'(' was never closed @ 4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome(c.source), c.expected) << c.source;
}

// Cutting a valid module anywhere must give a result or an error, never a
// crash or a hang: the parser has to cope with every partial construct.
TEST(PyParser, EveryPrefixOfTheValidCorpusIsHandled) {
    for (const auto& file : sources_in(corpus("ok"))) {
        std::string source = slurp(file);
        for (size_t cut = 0; cut <= source.size(); ++cut) {
            auto parsed = parse_module(std::string_view(source).substr(0, cut));
            if (!parsed) {
                EXPECT_FALSE(parsed.error().message().empty());
                EXPECT_LE(parsed.error().offset, cut) << file << " cut at " << cut;
            }
        }
    }
}

// Soft keywords switch on only in their statement position.
TEST(PyParser, SoftKeywordsDecideByWhatFollows) {
    struct Case {
        const char* source;
        const char* dump;
    };
    const Case cases[] = {
        {"match(x)\n", "Expr 0-8\n"},
        {"match (x):\n    case 1: pass\n", "Match 0-27\n  Pass 23-27\n"},
        {"match -x:\n    case 1: pass\n", "Match 0-26\n  Pass 22-26\n"},
        {"match * x\n", "Expr 0-9\n"},
        {"type X = int\n", "TypeAlias 0-12\n"},
        {"type = int\n", "Assign 0-10\n"},
        {"lazy import x\n", "Import 0-13\n"},
        {"lazy from y import x\n", "ImportFrom 0-20\n"},
        {"lazy\n", "Expr 0-4\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        auto parsed = parse_module(c.source);
        ASSERT_TRUE(parsed) << parsed.error().message();
        EXPECT_EQ(dump_statements(*parsed), c.dump);
    }
}

// String tokens go through the literal checks; f- and t-string text too.
TEST(PyParser, ChecksTheEscapesOfEveryLiteral) {
    const char* rejected[] = {
        "x = '\\x4'\n",
        "x = b'\xc3\xa9'\n",
        "x = 'a' '\\N{NO SUCH NAME}'\n",
        "x = f'{y}\\u12'\n",
        "x = t'\\U0011ffff{y}'\n",
        "x = f'{y:\\x}'\n",
        "match x:\n    case '\\x': pass\n",
    };
    for (const char* source : rejected)
        EXPECT_NE(outcome(source), "OK") << source;
    const char* accepted[] = {"x = r'\\x4'\n", "x = '\\d'\n", "x = rf'\\x{y}'\n",
                              "x = '\\N{BULLET}'\n"};
    for (const char* source : accepted)
        EXPECT_EQ(outcome(source), "OK") << source;
}

// Python checks the features of the future imports that open a module,
// after its docstring, once the module has parsed; later future imports are
// left to its compiler.
TEST(PyParser, FutureImportsOfUnknownFeatures) {
    struct Case {
        const char* source;
        const char* expected;
    };
    const Case cases[] = {
        {"from __future__ import nope\n", "future feature nope is not defined @ 23"},
        {"from __future__ import braces\n", "not a chance @ 23"},
        {"from __future__ import *\n", "future feature * is not defined @ 23"},
        {"from __future__ import (annotations,\n    nope as n)\n",
         "future feature nope is not defined @ 41"},
        {"from __future__ import nope, braces\n", "future feature nope is not defined @ 23"},
        {"from __future__ import annotations\nfrom __future__ import braces\n",
         "not a chance @ 58"},
        {"'doc' 'string'\nfrom __future__ import nope\n",
         "future feature nope is not defined @ 38"},
        {"from __future__ import annotations; from __future__ import nope\n",
         "future feature nope is not defined @ 59"},
        {"from __future__ import Annotations\n", "future feature Annotations is not defined @ 23"},
        // Not the imports that open the module.
        {"f'doc'\nfrom __future__ import nope\n", "OK"},
        {"'doc'\n'doc'\nfrom __future__ import nope\n", "OK"},
        {"import os\nfrom __future__ import nope\n", "OK"},
        {"def f():\n    from __future__ import braces\n", "OK"},
        {"from .__future__ import nope\n", "OK"},
        {"from __future__.sub import nope\n", "OK"},
        // Syntax errors anywhere come first.
        {"from __future__ import nope\nx = (\n", "'(' was never closed @ 32"},
        {"from __future__ import nope\nx = $\n", "invalid syntax @ 32"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome(c.source), c.expected) << c.source;
}

// After `from __future__ import barry_as_FLUFL`, anywhere in the module,
// '<>' is the inequality operator and '!=' an error.
TEST(PyParser, BarryAsFluflSwapsTheInequalityOperator) {
    struct Case {
        const char* source;
        const char* expected;
    };
    const Case cases[] = {
        {"from __future__ import barry_as_FLUFL\nx = a <> b\n", "OK"},
        {"from __future__ import barry_as_FLUFL; x = a <> b <> c\n", "OK"},
        {"def f():\n    from __future__ import barry_as_FLUFL as b\nx = f'{a<>b=}'\n", "OK"},
        {"from __future__ import barry_as_FLUFL\nx = a << b <> c\n", "OK"},
        {"from __future__ import barry_as_FLUFL\nx = a != b\n",
         "with Barry as BDFL, use '<>' instead of '!=' @ 44"},
        {"from __future__ import barry_as_FLUFL\nx = f'{a!=b}'\n",
         "with Barry as BDFL, use '<>' instead of '!=' @ 46"},
        {"x = a <> b\nfrom __future__ import barry_as_FLUFL\n", "invalid syntax @ 6"},
        {"from __future__ import barry_as_FLUFL\nx = a <>= b\n", "invalid syntax @ 46"},
        {"from __future__ import barry_as_FLUFL\nx = a <<> b\n", "invalid syntax @ 46"},
        {"from .__future__ import barry_as_FLUFL\nx = a <> b\n", "invalid syntax @ 45"},
        {"x = a != b  # barry_as_FLUFL\n", "OK"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome(c.source), c.expected) << c.source;
}

// The text is analysed as decoded UTF-8, as Python's parser takes a str: an
// encoding declaration is a comment like any other.
TEST(PyParser, EncodingDeclarationsAreNotChecked) {
    const char* sources[] = {
        "# -*- coding: uft-8 -*-\nx = 1\n",
        "# coding: latin-1\nx = '\xc3\xa9'\n",
        "#!/usr/bin/env python\n# vim: set fileencoding=ascii :\nx = '\xc3\xa9'\n",
        "\xEF\xBB\xBF# coding: cp1252\nx = 1\n",
    };
    for (const char* source : sources)
        EXPECT_EQ(outcome(source), "OK") << source;
    EXPECT_EQ(outcome("# coding: latin-1\nx = '\xe9'\n"),
              "Non-UTF-8 code starting with '\\xe9', but no encoding declared @ 23");
}

}  // namespace
}  // namespace dovo::py
