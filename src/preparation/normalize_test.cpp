/*
 * Checks the line walk of normalize_analyzed against hand-made analyses, and the full
 * prepare_file_with_mode against Python sources, reading each result through render, which prints
 * one line per kept line and then the segment list. Walk cases build removals and structural
 * regions by hand, so that trimming, piece joining, context and scope are tested without the
 * parser. Source cases run the real analysis with the default mode or with comments kept. Further
 * tests cover suppression in apply and audit mode, the physical-line count, reuse of one worker's
 * scratch, syntax and byte-order-mark errors, and the path form of error messages.
 */
#include "preparation/normalize.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/line_hash.h"
#include "preparation/physical_lines.h"

namespace dovo {
namespace {

// One line per normalized line: "{source_line} {context}{scope}{-?} {text}",
// context d/e/x (declarative, executable, mixed), scope m/c/f, "-" when the
// line is not significant; then the segments as "[start,end)".
std::string render(const PreparedFile& file) {
    // The enums index the letter strings directly, so the letters must follow the enumerators'
    // order: declarative, executable, mixed for context, and module, class, function for scope.
    std::string out;
    for (const NormalizedLine& line : file.lines) {
        out += std::to_string(line.source_line) + ' ';
        out += "dex"[static_cast<int>(line.context)];
        out += "mcf"[static_cast<int>(line.scope)];
        if (!line.significant) out += '-';
        // line.start and line.end are offsets into file.normalized; end stops before the line's
        // own "\n", so the newline added here is the only one printed.
        out += ' ' + file.normalized.substr(line.start, line.end - line.start) + '\n';
    }
    // Segments are half-open ranges over indices of file.lines; a single [0,n) means that no
    // suppression split the file.
    for (const NormalizedSegment& segment : file.segments) {
        out += '[' + std::to_string(segment.start) + ',' + std::to_string(segment.end) + ')';
    }
    return out;
}

// Byte range of the `nth` occurrence of `needle` in `text`.
ByteRange range_of(const std::string& text, const std::string& needle, int nth = 0) {
    // Each further search starts one byte past the last hit, so overlapping occurrences count: the
    // "aa" with nth = 1 in "aaa" is found at 1, giving {1,3}.
    size_t at = text.find(needle);
    while (nth-- > 0)
        at = text.find(needle, at + 1);
    EXPECT_NE(at, text.npos) << needle;
    return {uint32_t(at), uint32_t(at + needle.size())};
}

// Packs a needle's range into a region; scope defaults to module, so most cases name only whether
// the statement is executable.
StructuralRegion region(ByteRange range, bool executable, LineScope scope = LineScope::Module) {
    return {range.start, range.end, executable, scope};
}

// The analysis is built from the very text that is walked, so range_of can find offsets by needle
// and they stay right when a case's text is edited.
struct WalkCase {
    const char* name;
    std::string text;
    // Fills the analysis of `text`; removal ranges are merged by the case.
    std::function<AnalysisResult(const std::string&)> analysis;
    std::string expected;
};

// No removals and no regions: every byte lies outside every region, so each kept line renders as
// executable at module scope, "em".
AnalysisResult nothing(const std::string&) {
    return {};
}

TEST(NormalizeWalk, LinesPiecesAndTrimming) {
    const std::vector<WalkCase> cases = {
        {"empty text", "", nothing, ""},
        {"only white space", " \t\n\f\n  \r\n", nothing, ""},
        {"CRLF, a lone CR and a missing final newline", "a = 1\r\nb = 2\rc\r\nd\r", nothing,
         "0 em a = 1\n1 em b = 2\rc\n2 em d\n[0,3)"},
        {"indentation and Unicode white space are trimmed, inner blanks stay",
         "    x  =  1\t\n\xE3\x80\x80y = 2\xC2\xA0\n", nothing, "0 em x  =  1\n1 em y = 2\n[0,2)"},
        {"a removal range over several lines drops the lines it fills",
         "x = 1\n\"\"\"doc\nmore\"\"\"\ny = 2\n",
         [](const std::string& t) {
             AnalysisResult a;
             a.removals = {{6, uint32_t(t.find("y = 2") - 1)}};
             return a;
         },
         "0 em x = 1\n3 em y = 2\n[0,2)"},
        {"pieces around a removal are joined with nothing between", "f(a,  # one\n  b)  # two\n",
         [](const std::string& t) {
             AnalysisResult a;
             // Removing both comments leaves "f(a,  " and "  b)  ", which trim to "f(a," and "b)".
             a.removals = {range_of(t, "# one"), range_of(t, "# two")};
             return a;
         },
         "0 em f(a,\n1 em b)\n[0,2)"},
        {"a range that starts mid-line and ends mid-line of the next", "a = [1,  2,\n 3, 4]\n",
         [](const std::string& t) {
             AnalysisResult a;
             a.removals = {{range_of(t, "2").start, range_of(t, "3").end}};
             return a;
         },
         "0 em a = [1,\n1 em , 4]\n[0,2)"},
        {"indentation of 16 bytes and more, and a longer line of blanks",
         std::string(20, ' ') + "deep = 1\n" + std::string(32, ' ') + "\n" + std::string(16, ' ') +
             "x\n",
         nothing, "0 em deep = 1\n2 em x\n[0,2)"},
        {"Unicode white space behind ASCII blanks at either end",
         "  \xC2\xA0x = 1 \t\xE3\x80\x80  \n\t \xC3\xA9t\xC3\xA9 \n", nothing,
         "0 em x = 1\n1 em \xC3\xA9t\xC3\xA9\n[0,2)"},
        {"line ends on both sides of a 16-byte boundary and a long last line",
         "aaaaaaaaaaaaaa\r\nbbbbbbbbbbbbbbbb\ncccccccccccccccc\r\ndddddddddddddddddddd\r", nothing,
         "0 em aaaaaaaaaaaaaa\n1 em bbbbbbbbbbbbbbbb\n2 em cccccccccccccccc\n"
         "3 em dddddddddddddddddddd\n[0,4)"},
        {"significance is any letter, digit or underscore, Unicode included",
         ")\n_\n+\n\xC3\xA9\n\xD9\xA1\n", nothing,
         "0 em- )\n1 em _\n2 em- +\n3 em \xC3\xA9\n4 em \xD9\xA1\n[0,5)"},
    };
    // Every walk case runs in apply mode, and the file's source must come back byte for byte equal
    // to the input text.
    for (const WalkCase& c : cases) {
        auto result =
            normalize_analyzed("m.py", c.text, c.analysis(c.text), SuppressionMode::Apply);
        ASSERT_TRUE(result.ok()) << c.name;
        EXPECT_EQ(render(result->file), c.expected) << c.name;
        EXPECT_EQ(result->file.source, c.text) << c.name;
    }
}

TEST(NormalizeWalk, ContextAndScopeFromInnermostRegion) {
    // A line is "d" when all its kept stretches are declarative, "e" when all are executable, and
    // "x" when both kinds occur.
    const std::vector<WalkCase> cases = {
        {"two statements of different kinds make a mixed line", "x = 1; f()\n",
         [](const std::string& t) {
             AnalysisResult a;
             // x = 1 is declarative and f() executable; the "; " between them lies in no region
             // and counts as executable as well, so the line is mixed either way.
             a.regions = {region(range_of(t, "x = 1"), false), region(range_of(t, "f()"), true)};
             return a;
         },
         "0 xm x = 1; f()\n[0,1)"},
        {"the innermost region wins over its parent", "class A: x = 1\n",
         [](const std::string& t) {
             AnalysisResult a;
             // Both regions are declarative at class scope; the inner one covers x = 1 and the
             // outer one the rest, so the line stays "dc".
             a.regions = {region(range_of(t, "class A: x = 1"), false, LineScope::Class),
                          region(range_of(t, "x = 1"), false, LineScope::Class)};
             return a;
         },
         "0 dc class A: x = 1\n[0,1)"},
        {"text outside every region is executable at module scope", "x = 1  # note\n",
         [](const std::string& t) {
             AnalysisResult a;
             // The blanks and the comment after x = 1 lie in no region, so they count as
             // executable and turn the declarative line into a mixed one.
             a.regions = {region(range_of(t, "x = 1"), false)};
             return a;
         },
         "0 xm x = 1  # note\n[0,1)"},
        {"scope is the greatest over the stretches", "def f(): return 1\n",
         [](const std::string& t) {
             AnalysisResult a;
             // The def region is declarative at function scope and return 1 is executable, which
             // gives mixed; the scope letter is f, the greatest among the stretches.
             a.regions = {region(range_of(t, "def f(): return 1"), false, LineScope::Function),
                          region(range_of(t, "return 1"), true, LineScope::Function)};
             return a;
         },
         "0 xf def f(): return 1\n[0,1)"},
        {"removed text takes no part", "import os; f()\n",
         [](const std::string& t) {
             AnalysisResult a;
             // The removal covers "import os;" and with it the whole import region, so only the
             // executable f() is left after trimming.
             a.removals = {range_of(t, "import os;")};
             a.regions = {region(range_of(t, "import os"), false),
                          region(range_of(t, "f()"), true)};
             return a;
         },
         "0 em f()\n[0,1)"},
        {"a region activated on a later line still counts", "x = (\n    1)\n",
         [](const std::string& t) {
             AnalysisResult a;
             a.regions = {region({0, uint32_t(t.size() - 1)}, false)};
             return a;
         },
         "0 dm x = (\n1 dm 1)\n[0,2)"},
        {"a statement that ends leaves its parent innermost again", "class A:\n    x = 1\n    y\n",
         [](const std::string& t) {
             AnalysisResult a;
             a.regions = {region({0, uint32_t(t.size() - 1)}, false, LineScope::Class),
                          region(range_of(t, "x = 1"), true, LineScope::Class)};
             return a;
         },
         "0 dc class A:\n1 ec x = 1\n2 dc y\n[0,3)"},
    };
    for (const WalkCase& c : cases) {
        auto result =
            normalize_analyzed("m.py", c.text, c.analysis(c.text), SuppressionMode::Apply);
        ASSERT_TRUE(result.ok()) << c.name;
        EXPECT_EQ(render(result->file), c.expected) << c.name;
    }
}

// Suppression comments as the analysis reports them: removed and evented.
AnalysisResult suppression_analysis(const std::string& text) {
    // Every "# dovo: " comment runs to the end of its line. It is an enable event when it begins
    // "# dovo: enable" and a disable event otherwise, and its bytes are removed just as the
    // parser-based analysis removes them.
    AnalysisResult a;
    for (size_t at = text.find("# dovo: "); at != text.npos; at = text.find("# dovo: ", at + 1)) {
        bool enable = text.compare(at, 14, "# dovo: enable") == 0;
        size_t end = text.find('\n', at);
        a.suppressions.push_back({uint32_t(at), enable});
        a.removals.push_back({uint32_t(at), uint32_t(end)});
    }
    return a;
}

TEST(NormalizeWalk, SuppressionDropsLinesAndSplitsSegments) {
    struct Case {
        const char* name;
        std::string text;
        std::string applied;
        std::string audited;
        std::vector<SuppressionRegion> regions;
    };
    const std::vector<Case> cases = {
        {"code before disable stays, code on the enable line goes",
         "a\nb  # dovo: disable\nc\nd  # dovo: enable\ne\n",
         "0 em a\n1 em b\n4 em e\n[0,2)[2,3)",
         "0 em a\n1 em b\n2 em c\n3 em d\n4 em e\n[0,5)",
         {{2, 4, SuppressionTermination::Enable}}},
        {"disable without enable suppresses to the end",
         "a\n# dovo: disable\nb\nc\n",
         "0 em a\n[0,1)",
         "0 em a\n2 em b\n3 em c\n[0,3)",
         {{2, std::nullopt, SuppressionTermination::Eof}}},
        {"a region before any line leaves no empty segment",
         "# dovo: disable\na\n# dovo: enable\nb\n",
         "3 em b\n[0,1)",
         "1 em a\n3 em b\n[0,2)",
         {{1, 3, SuppressionTermination::Enable}}},
        {"no comment keeps one segment",
         "a\nb\n",
         "0 em a\n1 em b\n[0,2)",
         "0 em a\n1 em b\n[0,2)",
         {}},
    };
    for (const Case& c : cases) {
        AnalysisResult analysis = suppression_analysis(c.text);
        auto applied = normalize_analyzed("m.py", c.text, analysis, SuppressionMode::Apply);
        ASSERT_TRUE(applied.ok()) << c.name;
        EXPECT_EQ(render(applied->file), c.applied) << c.name;
        EXPECT_TRUE(applied->regions.empty()) << c.name;
        // Audit mode keeps the suppressed lines in one segment, but lines made only of a
        // suppression comment are still dropped, because the comment's bytes are removed.
        auto audited = normalize_analyzed("m.py", c.text, analysis, SuppressionMode::Audit);
        ASSERT_TRUE(audited.ok()) << c.name;
        EXPECT_EQ(render(audited->file), c.audited) << c.name;
        EXPECT_EQ(audited->regions, c.regions) << c.name;
    }
}

TEST(NormalizeWalk, LinesPartitionTheNormalizedText) {
    std::string text = "a = 1\n\n  b\n# dovo: disable\nc\n";
    auto result =
        normalize_analyzed("m.py", text, suppression_analysis(text), SuppressionMode::Apply);
    ASSERT_TRUE(result.ok());
    // The normalized text is the kept lines, each followed by one "\n": the blank line is gone, "
    // b" is trimmed and c is suppressed. The loop checks that lines start back to back and that
    // each end points at its own newline.
    EXPECT_EQ(result->file.normalized, "a = 1\nb\n");
    uint32_t expected_start = 0;
    for (const NormalizedLine& line : result->file.lines) {
        EXPECT_EQ(line.start, expected_start);
        EXPECT_EQ(result->file.normalized[line.end], '\n');
        expected_start = line.end + 1;
    }
}

// Texts of blanks, line ends and letters in random runs, so that line ends
// and the ends of blanks fall at every offset of a 16-byte step, against
// the plain rule: every physical line, trimmed, unless nothing is left.
TEST(NormalizeWalk, KeepsEveryPhysicalLineTrimmed) {
    // The atoms mix ASCII blanks, both line-end forms, a lone "\r", letters and two multi-byte
    // sequences, so that the 8-byte space scan and the 16-byte newline search both meet every
    // alignment.
    const std::vector<std::string> atoms = {" ",  "    ", "\t", "\f",       "\n",      "\r\n",
                                            "\r", "a",    "bc", "\xC2\xA0", "\xC3\xA9"};
    // A fixed seed makes the 400 texts the same on every run, so a failure can be reproduced from
    // the printed text.
    std::mt19937 random(7);
    for (int round = 0; round < 400; ++round) {
        std::string text;
        // Each text has 0 to 59 atoms, so an empty text can occur too.
        for (size_t n = random() % 60; n > 0; --n)
            text += atoms[random() % atoms.size()];
        std::string expected;
        // The expected text applies the shared physical-line cut and trim_white_space directly,
        // with no analysis: each kept line is exactly its trimmed content plus one "\n".
        for (size_t start = 0; start < text.size();) {
            const PhysicalLine line = physical_line_at(text, start);
            std::string_view kept = trim_white_space(
                std::string_view(text).substr(line.start, line.content_end - line.start));
            if (!kept.empty()) expected.append(kept).push_back('\n');
            start = line.end;
        }
        // An empty analysis means no removals and no regions, so only cutting and trimming are
        // under test.
        auto result = normalize_analyzed("m.py", text, {}, SuppressionMode::Apply);
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(result->file.normalized, expected) << testing::PrintToString(text);
    }
}

// The default mode removes comments, as the "comments ignored" case shows; this turns off that
// alone and leaves the other defaults.
NormalizationMode keep_comments() {
    NormalizationMode mode;
    mode.ignore_comments = false;
    return mode;
}

struct SourceCase {
    const char* name;
    std::string source;
    NormalizationMode mode;
    std::string expected;
};

TEST(PrepareFile, EffectiveLinesOfPythonSources) {
    const NormalizationMode all;
    const std::vector<SourceCase> cases = {
        {"comments ignored", "x = 1  # note\n", all, "0 dm x = 1\n[0,1)"},
        {"comments kept, inner blanks unchanged", "x = 1  # note\n", keep_comments(),
         "0 xm x = 1  # note\n[0,1)"},
        {"import before a semicolon", "import os; x = 1\n", all, "0 dm x = 1\n[0,1)"},
        {"import after a semicolon", "x = 1; import os\n", all, "0 dm x = 1\n[0,1)"},
        {"a line of imports only is dropped", "import os\nfrom a import (\n    b,\n)\nx = 1\n", all,
         "4 dm x = 1\n[0,1)"},
        {"signature over several lines", "def f(\n    a,\n    b,\n):\n    return a + b\n", all,
         "4 ef return a + b\n[0,1)"},
        {"code after a one-line signature stays", "def f(a): return a\n", all,
         "0 ef return a\n[0,1)"},
        {"multi-line docstrings leave nothing",
         "\"\"\"Module.\n\nMore.\n\"\"\"\nclass A:\n    \"\"\"Doc.\n    More.\n  "
         "  \"\"\"\n    x = 1\n",
         all, "4 dc class A:\n8 dc x = 1\n[0,2)"},
        {"a multi-line string that is no docstring gives trimmed lines",
         "x = 1\ny = \"\"\"a\n    b\n\"\"\"\n", all,
         "0 dm x = 1\n1 dm y = \"\"\"a\n2 dm b\n3 dm- \"\"\"\n[0,4)"},
        {"indentation never matters", "x = f(1)\nif c:\n    x = f(1)\n", all,
         "0 dm x = f(1)\n1 em if c:\n2 em x = f(1)\n[0,3)"},
        {"a closing bracket alone is kept but not significant", "x = [\n    1,\n]\n", all,
         "0 dm x = [\n1 dm 1,\n2 dm- ]\n[0,3)"},
        {"CRLF line ends", "x = 1\r\nif c:\r\n    y = 2\r\n", all,
         "0 dm x = 1\n1 em if c:\n2 em y = 2\n[0,3)"},
        {"no final newline", "x = 1\nif c:\n    y = 2", all,
         "0 dm x = 1\n1 em if c:\n2 em y = 2\n[0,3)"},
        {"byte-order mark", "\xEF\xBB\xBFx = 1\n", all, "0 dm x = 1\n[0,1)"},
        {"suppression comment on a code line",
         "x = 1  # dovo: disable\ny = 2\n# dovo: enable\nz = 3\n", keep_comments(),
         "0 dm x = 1\n3 dm z = 3\n[0,1)[1,2)"},
        {"code on the enable line is dropped",
         "a = 1\n# dovo: disable\nb = 2\nc = 3  # dovo: enable\nd = 4\n", all,
         "0 dm a = 1\n4 dm d = 4\n[0,1)[1,2)"},
        {"disable without enable", "a = 1\n# dovo: disable\nb = 2\n", all, "0 dm a = 1\n[0,1)"},
        {"assignment and call at module level are mixed", "x = 1; print(x)\n", all,
         "0 xm x = 1; print(x)\n[0,1)"},
        {"two assignments at module level are mixed by their semicolon", "x = 1; y = 2\n", all,
         "0 xm x = 1; y = 2\n[0,1)"},
        {"two assignments in a function: the semicolon lies in the definition",
         "def f():\n    x = 1; y = 2\n", all, "1 xf x = 1; y = 2\n[0,1)"},
        {"a call in a function is executable", "def f():\n    g(1)\n", all, "1 ef g(1)\n[0,1)"},
        {"class with a body on its line", "class A: x = 1\n", all, "0 dc class A: x = 1\n[0,1)"},
        {"module-level comment line with comments kept", "# note\nx = 1\n", keep_comments(),
         "0 em # note\n1 dm x = 1\n[0,2)"},
        {"comment line in a function with comments kept", "def f():\n    # note\n    g()\n",
         keep_comments(), "1 df # note\n2 ef g()\n[0,2)"},
        {"decorator line of a method",
         "class A:\n    @property\n    def f(self):\n        return 1\n", all,
         "0 dc class A:\n1 df @property\n3 ef return 1\n[0,3)"},
        {"only comments, comments ignored", "# a\n\n   # b\n", all, ""},
        {"empty text", "", all, ""},
    };
    for (const SourceCase& c : cases) {
        auto result = prepare_file_with_mode("m.py", c.source, c.mode, SuppressionMode::Apply);
        ASSERT_TRUE(result.ok()) << c.name << ": " << result.error().message();
        EXPECT_EQ(render(result->file), c.expected) << c.name;
        // Each kept line carries the hash of its own text, dropped lines none.
        const PreparedFile& file = result->file;
        ASSERT_EQ(file.line_hashes.size(), file.lines.size()) << c.name;
        for (size_t i = 0; i < file.lines.size(); ++i) {
            const NormalizedLine& line = file.lines[i];
            EXPECT_EQ(
                file.line_hashes[i],
                line_hash(
                    std::string_view(file.normalized).substr(line.start, line.end - line.start)))
                << c.name << " line " << i;
        }
    }
}

// The walk counts the source's physical lines as the reports count them: a
// "\n" ends a line, a last line without one counts when it is not empty, a
// lone "\r" ends nothing, and dropped or suppressed lines count all the same.
TEST(PrepareFile, CountsPhysicalLinesOfTheWholeSource) {
    // Traces: "x = 1\n\n\n" has three "\n" and nothing after the last, giving 3; in "a = 1\rb =
    // 2\n" the lone "\r" ends nothing, giving 1; the last case has four "\n" plus the unterminated
    // "c = 3", giving 5, even though its suppressed and blank lines leave nothing.
    const std::pair<std::string, uint64_t> cases[] = {
        {"", 0},
        {"x = 1", 1},
        {"x = 1\n", 1},
        {"x = 1\n\n\n", 3},
        {"a = 1\r\nb = 2", 2},
        {"a = 1\rb = 2\n", 1},
        {"\xEF\xBB\xBFx = 1\n", 1},
        {"# only a comment\n\n", 2},
        {"a = 1\n# dovo: disable\nb = 2\n\nc = 3", 5},
    };
    for (const auto& [source, lines] : cases) {
        auto result = prepare_file_with_mode("m.py", source, {}, SuppressionMode::Apply);
        ASSERT_TRUE(result.ok()) << source;
        EXPECT_EQ(result->file.source_lines, lines) << source;
    }
}

// One worker's scratch serves file after file: a text large enough for the
// parser's storage to be let go, and texts before and after it, come out as
// each does with a scratch of its own.
TEST(PrepareFile, AWorkersScratchServesFileAfterFile) {
    // Some 600000 entries of "0, " make a text of about 1.8 megabytes; it appears twice, so the
    // scratch is used again after holding the large text.
    std::string table = "values = [";
    for (int i = 0; i < 600000; ++i)
        table += "0, ";
    table += "]\nx = 1  # note\n";
    // "y = (\n" does not parse, so both paths must fail with the same message, and the file after
    // it shows that the scratch still works after an error.
    const std::vector<std::string> sources = {"def f(a):\n    return a\n", table, "y = (\n",
                                              "class C:\n    z = 2\n",     table, "w = 3\n"};
    PreparationScratch shared;
    for (const std::string& text : sources) {
        SCOPED_TRACE(text.substr(0, 20));
        std::string own = text;
        auto alone = prepare_file_with_mode("m.py", own, {}, SuppressionMode::Apply);
        std::string reused = text;
        // In release mode the text stays in `reused` and the prepared file's source is empty, so
        // only the derived fields are compared below.
        auto served = prepare_file_with_mode("m.py", reused, {}, SuppressionMode::Apply,
                                             SourceText::Release, shared);
        ASSERT_EQ(alone.ok(), served.ok());
        if (!alone.ok()) {
            EXPECT_EQ(served.error().message(), alone.error().message());
            continue;
        }
        EXPECT_EQ(served->file.normalized, alone->file.normalized);
        EXPECT_EQ(served->file.lines, alone->file.lines);
        EXPECT_EQ(served->file.segments, alone->file.segments);
        EXPECT_EQ(served->file.line_hashes, alone->file.line_hashes);
    }
}

TEST(PrepareFile, SyntaxErrorNamesPathAndPosition) {
    auto result = prepare_file_with_mode("pkg/m.py", "x = 1\ndef (:\n", {}, SuppressionMode::Apply);
    ASSERT_FALSE(result.ok());
    const std::string text = result.error().message();
    EXPECT_TRUE(text.starts_with("pkg/m.py: invalid Python syntax: ")) << text;
    EXPECT_NE(text.find(" at line 2, column "), std::string::npos) << text;
}

// One byte-order mark is removed with the reading; a second is an invalid
// character, as Python's parser says of the decoded text, wherever it stands.
TEST(PrepareFile, OnlyTheFirstByteOrderMarkIsRemoved) {
    const std::string mark = "\xEF\xBB\xBF";
    struct Case {
        std::string source;
        std::string error;
    };
    const Case cases[] = {
        {mark + mark + "x = 1\n", "line 1, column 1"},
        {mark + "x = 1\n" + mark + "y = 2\n", "line 2, column 1"},
    };
    for (const Case& c : cases) {
        auto result = prepare_file_with_mode("m.py", c.source, {}, SuppressionMode::Apply);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(
            result.error().message(),
            "m.py: invalid Python syntax: invalid non-printable character U+FEFF at " + c.error);
    }
}

TEST(PrepareFile, AuditKeepsEveryLineAndReportsRegions) {
    std::string source = "a = 1\n# dovo: disable\nb = 2\n# dovo: enable\nc = 3\n# dovo: disable\n";
    auto result = prepare_file_with_mode("m.py", source, {}, SuppressionMode::Audit);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(render(result->file), "0 dm a = 1\n2 dm b = 2\n4 dm c = 3\n[0,3)");
    EXPECT_EQ(result->regions,
              (std::vector<SuppressionRegion>{{2, 4, SuppressionTermination::Enable},
                                              {6, std::nullopt, SuppressionTermination::Eof}}));
}

TEST(PrepareError, ShowsThePathInPlainForm) {
    // The path holds a byte that is not valid UTF-8; message() shows it as a replacement sequence
    // instead of the raw byte, while the detail is copied as given.
    PrepareError error{"pkg/bad\xFF.py", "invalid Python syntax: oops at line 1, column 1"};
    EXPECT_EQ(error.message(),
              "pkg/bad\xEF\xBF\xBD.py: invalid Python syntax: oops "
              "at line 1, column 1");
}

}  // namespace
}  // namespace dovo
