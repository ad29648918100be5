/*
 * Checks analyze against small Python sources by turning its byte ranges back into text: removed
 * snippets, suppression events as kind and offset, and structural regions tagged by executability
 * and scope, so each expectation reads like the source it covers. Further tables cover
 * syntax-error positions counted in code points, merge_ranges, Unicode trimming and the exact
 * wording classify_comment accepts. Each table runs its cases in one loop and streams the case's
 * name or source into the failure message so the failing row can be found.
 */
#include "preparation/python.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dovo {
namespace {

// A default-constructed mode has every flag true, so comments, docstrings, imports and signatures
// are all removed.
NormalizationMode all_removals() {
    return {};
}
// Flags go in field order: comments, docstrings, imports, signatures. For example, only(false,
// true, true, true) keeps ordinary comments, yet suppression comments are still removed.
NormalizationMode only(bool comments, bool docstrings, bool imports, bool signatures) {
    return {comments, docstrings, imports, signatures};
}

// Removals are half-open, so end - start is the length. Because removals come back merged, two
// snippets that touch in the source show up as one string.
std::vector<std::string> removed_texts(const std::string& source, const AnalysisResult& result) {
    std::vector<std::string> texts;
    for (const ByteRange& range : result.removals) {
        texts.push_back(source.substr(range.start, range.end - range.start));
    }
    return texts;
}

// "{enable|disable}@{offset}" per event.
std::vector<std::string> event_texts(const AnalysisResult& result) {
    std::vector<std::string> texts;
    for (const SuppressionEvent& event : result.suppressions) {
        texts.push_back((event.enable ? "enable@" : "disable@") + std::to_string(event.offset));
    }
    return texts;
}

// "{d|e}{m|c|f} {statement text}" per region, in the result's order.
std::vector<std::string> region_texts(const std::string& source, const AnalysisResult& result) {
    std::vector<std::string> texts;
    for (const StructuralRegion& region : result.regions) {
        std::string text(1, region.executable ? 'e' : 'd');
        // The letter is picked by the scope's numeric value, so this lookup relies on LineScope's
        // enumerators being ordered to match m, c, f.
        text += "mcf"[static_cast<int>(region.scope)];
        texts.push_back(text + ' ' + source.substr(region.start, region.end - region.start));
    }
    return texts;
}

struct RemovalCase {
    const char* name;
    std::string source;
    NormalizationMode mode;
    std::vector<std::string> removed;
};

TEST(Analyze, RemovalRanges) {
    // The semicolon rule, traced: in "import a; import b" the first import takes the ";" after it
    // (bytes 0 to 9) and the second takes the ";" before it (8 to 18). The two ranges overlap and
    // merge into one removal covering the whole line.
    const std::vector<RemovalCase> cases = {
        {"empty module", "", all_removals(), {}},
        {"import before a semicolon takes the semicolon",
         "import os; x = 1\n",
         all_removals(),
         {"import os;"}},
        {"import after a semicolon takes the one before",
         "x = 1; import os\n",
         all_removals(),
         {"; import os"}},
        {"no widening over a continued line, after",
         "import os \\\n; x = 1\n",
         all_removals(),
         {"import os"}},
        {"no widening over a continued line, before",
         "x = 1; \\\nimport os\n",
         all_removals(),
         {"import os"}},
        {"two imports on one line merge",
         "import a; import b\n",
         all_removals(),
         {"import a; import b"}},
        {"imports kept when not ignored",
         "import os; from a import b\n",
         only(true, true, false, true),
         {}},
        {"a suppression comment goes even with comments kept",
         "x = 1  # dovo: disable\n",
         only(false, true, true, true),
         {"# dovo: disable"}},
        {"other comments go only when ignored",
         "x = 1  # note\n# dovo: enable\n",
         only(false, true, true, true),
         {"# dovo: enable"}},
        {"comments ignored", "x = 1  # note\n#\n", all_removals(), {"# note", "#"}},
        {"one-line signature up to its colon",
         "def f(a: int = g(x), b: dict[str, int] = {}) -> list[int]: return a\n",
         all_removals(),
         {"def f(a: int = g(x), b: dict[str, int] = {}) -> list[int]:"}},
        {"signature over several lines",
         "def f(\n    a,\n    b,\n):\n    return a\n",
         all_removals(),
         {"def f(\n    a,\n    b,\n):"}},
        {"async prefix and decorators",
         "@register(key=lambda: 1)\n@lambda f: f\nasync def g(): pass\n",
         all_removals(),
         {"async def g():"}},
        {"colons inside type parameters and defaults",
         "def f[T: int](a=lambda: 1) -> T: pass\n",
         all_removals(),
         {"def f[T: int](a=lambda: 1) -> T:"}},
        {"signatures kept when not ignored",
         "def f(a): return a\n",
         only(true, true, true, false),
         {}},
        {"docstring and its trailing semicolon only",
         "def f():\n    \"doc\"; x = 1\n",
         only(true, true, true, false),
         {"\"doc\";"}},
        {"module docstring",
         "\"\"\"Doc.\n\nMore.\"\"\"\nx = 1\n",
         all_removals(),
         {"\"\"\"Doc.\n\nMore.\"\"\""}},
        {"implicitly concatenated docstring of a class",
         "class A:\n    'a' 'b'\n    x = 1\n",
         all_removals(),
         {"'a' 'b'"}},
        {"an f-string, a bytes literal or a later string is no docstring",
         "f'doc'\ndef f():\n    b'doc'\nclass A:\n    x = 1\n    'doc'\n",
         only(true, true, true, false),
         {}},
        {"docstrings kept when not ignored",
         "'doc'\ndef f():\n    'doc'\n",
         only(true, false, true, false),
         {}},
    };
    for (const RemovalCase& c : cases) {
        auto result = analyze(c.source, c.mode);
        ASSERT_TRUE(result.ok()) << c.name << ": " << result.error().message();
        EXPECT_EQ(removed_texts(c.source, *result), c.removed) << c.name;
    }
}

TEST(Analyze, SuppressionComments) {
    struct Case {
        std::string source;
        std::vector<std::string> events;
    };
    // Offsets point at the "#". In "x = 1  # dovo: disable" that is byte 7, and "#dovo: disable\n"
    // is 15 bytes long, so the next comment sits at 15. All four comments in the third source are
    // rejected: a missing or doubled space after the colon, capitals, and a trailing word.
    const std::vector<Case> cases = {
        {"x = 1  # dovo: disable\n", {"disable@7"}},
        {"#dovo: disable\n#   dovo: enable   \n", {"disable@0", "enable@15"}},
        {"# dovo:disable\n# DOVO: disable\n# dovo: disable next\n#  dovo:  "
         "enable\n",
         {}},
        {"def f():\n    # dovo: enable\n    pass\n", {"enable@13"}},
    };
    for (const Case& c : cases) {
        // Every flag is off, which shows that events are found even when no comment removal is
        // asked for.
        auto result = analyze(c.source, only(false, false, false, false));
        ASSERT_TRUE(result.ok()) << c.source;
        EXPECT_EQ(event_texts(*result), c.events) << c.source;
    }
}

TEST(Analyze, StructuralRegions) {
    struct Case {
        std::string source;
        std::vector<std::string> regions;
    };
    // Region text has no trailing newline. Clause headers such as else, except and case get no
    // region of their own, while the compound statement's region spans all its clauses. Module- or
    // class-level assignments, type aliases and imports are non-executable. Calls, compound
    // statements, and statements nested in control flow are executable, as are return or pass in a
    // function. A class defined inside a function is not, and its body reads "dc".
    const std::vector<Case> cases = {
        {"x = 1\n", {"dm x = 1"}},
        {"x = 1; print(x)\n", {"dm x = 1", "em print(x)"}},
        {"type X = int\nimport os\n", {"dm type X = int", "dm import os"}},
        {"if c:\n    x = 1\nelse:\n    y: int = 2\n",
         {"em if c:\n    x = 1\nelse:\n    y: int = 2", "em x = 1", "em y: int = 2"}},
        {"for a in b:\n    x = 1\n", {"em for a in b:\n    x = 1", "em x = 1"}},
        {"with a:\n    x = 1\n", {"em with a:\n    x = 1", "em x = 1"}},
        {"try:\n    x = 1\nexcept E:\n    y = 2\n",
         {"em try:\n    x = 1\nexcept E:\n    y = 2", "em x = 1", "em y = 2"}},
        {"def f():\n    class A:\n        x = 1\n",
         {"df def f():\n    class A:\n        x = 1", "dc class A:\n        x = 1", "dc x = 1"}},
        {"class A:\n    if c:\n        x = 1\n    def m(self): pass\n",
         {"dc class A:\n    if c:\n        x = 1\n    def m(self): pass", "ec if c:\n        x = 1",
          "ec x = 1", "df def m(self): pass", "ef pass"}},
        {"@dec\ndef f(): return 1\n", {"df @dec\ndef f(): return 1", "ef return 1"}},
        {"match x:\n    case 1:\n        y = 2\n",
         {"em match x:\n    case 1:\n        y = 2", "em y = 2"}},
    };
    for (const Case& c : cases) {
        auto result = analyze(c.source, all_removals());
        ASSERT_TRUE(result.ok()) << c.source << ": " << result.error().message();
        EXPECT_EQ(region_texts(c.source, *result), c.regions) << c.source;
    }
}

TEST(Analyze, SyntaxErrorPositionCountsCharacters) {
    EXPECT_EQ(syntax_error_message("\xC3\xA4 = 1\n\xC3\xA4\xC3\xA4 )\n", {"unexpected token", 12}),
              "unexpected token at line 2, column 4");
    EXPECT_EQ(syntax_error_message("(", {"unexpected end of input", 1}),
              "unexpected end of input at line 1, column 2");
    EXPECT_EQ(syntax_error_message("", {"x", 5}), "x at line 1, column 1");

    // A real parse of the same source reports that same position, the unmatched ")".
    auto result = analyze("\xC3\xA4 = 1\n\xC3\xA4\xC3\xA4 )\n", all_removals());
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().message().ends_with(" at line 2, column 4"))
        << result.error().message();
}

TEST(MergeRanges, SortsAndMergesOverlappingAndTouchingRanges) {
    // Once sorted, {1,1} lies inside {0,2}, and {2,3} touches it, giving {0,3}. {6,9} overlaps
    // {5,7}, giving {5,9}. {10,11} stays apart because 9 to 10 is a gap.
    EXPECT_EQ(merge_ranges({{5, 7}, {0, 2}, {2, 3}, {6, 9}, {10, 11}, {1, 1}}),
              (std::vector<ByteRange>{{0, 3}, {5, 9}, {10, 11}}));
    EXPECT_EQ(merge_ranges({}), std::vector<ByteRange>{});
}

TEST(TrimWhiteSpace, UnicodeWhiteSpaceAtBothEndsOnly) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // Bytes that are not valid UTF-8, such as a lone continuation byte or a cut-off sequence, are
    // kept and stop the trim at that end. A valid multi-byte white space after an invalid byte is
    // still removed.
    const std::vector<Case> cases = {
        {"", ""},
        {" \t\f\v\r\n", ""},
        {"\xE3\x80\x80\xC2\xA0", ""},
        {"  a b  ", "a b"},
        {"\xC2\xA0x\xE2\x80\x83y\xE2\x80\xA8", "x\xE2\x80\x83y"},
        {"\xC3\xA9 ", "\xC3\xA9"},
        {" \x80", "\x80"},
        {"\xE3\x80 ", "\xE3\x80"},
        {"\xFF\xE3\x80\x80", "\xFF"},
        // Runs of spaces are skipped a word at a time; any length must do.
        {std::string(7, ' ') + "a", "a"},
        {std::string(8, ' ') + "a", "a"},
        {std::string(9, ' ') + "a  ", "a"},
        {std::string(16, ' ') + "ab", "ab"},
        {std::string(17, ' '), ""},
        {std::string(8, ' ') + "\t\xC2\xA0" + std::string(8, ' ') + "x", "x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trim_white_space(c.text), c.expected) << c.text;
}

TEST(ClassifyComment, ExactWordsOnly) {
    struct Case {
        const char* text;
        SuppressionComment kind;
    };
    // A tab plus a space after "#" and a trailing multi-byte space are accepted, but the words
    // must match exactly. Two spaces after the colon, a capital letter, a second "#" or an empty
    // comment all give None.
    const std::vector<Case> cases = {
        {"# dovo: disable", SuppressionComment::Disable},
        {"#dovo: enable", SuppressionComment::Enable},
        {"#\t dovo: enable \xE3\x80\x80", SuppressionComment::Enable},
        {"# dovo:  disable", SuppressionComment::None},
        {"# dovo: Disable", SuppressionComment::None},
        {"## dovo: disable", SuppressionComment::None},
        {"", SuppressionComment::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classify_comment(c.text), c.kind) << c.text;
}

}  // namespace
}  // namespace dovo
