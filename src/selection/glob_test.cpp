/*
 * Tests the gitignore-style matcher through its public calls: each case compiles one line with
 * compile_glob, then asks glob_matches or match_globs about a path. A parameterised table pairs a
 * pattern, a "/"-separated relative path, whether that path is a directory, and the expected
 * answer. The other tests cover lines that give no pattern, the flags kept on a compiled pattern,
 * the exact error texts, the last-match-wins rule of a list, and lines whose length or nesting
 * could make compiling or matching slow or deep. A match call needs a compiled pattern, so each
 * test first asserts that compiling gave one.
 */
#include "selection/glob.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dovo {
namespace {

// One row of the table: `matches` is what glob_matches must return for `path` with `is_dir`.
struct MatchCase {
    std::string pattern;
    std::string path;
    IsDir is_dir;
    bool matches;
};

class GlobMatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(GlobMatchTest, MatchesAsGitignoreDoes) {
    const MatchCase& c = GetParam();
    auto compiled = compile_glob(c.pattern);
    // The first assert stops on a compile error and prints its message. The second stops when the
    // line compiled to no pattern, because the next line dereferences the optional.
    ASSERT_TRUE(compiled) << compiled.error().message();
    ASSERT_TRUE(compiled->has_value());
    EXPECT_EQ(glob_matches(**compiled, c.path, c.is_dir), c.matches)
        << "pattern " << c.pattern << " path " << c.path;
}

// Short names keep the table rows narrow: F marks a file path and D a directory path.
constexpr IsDir F = IsDir::No;
constexpr IsDir D = IsDir::Yes;

// Rows are grouped under the rule each group checks. The "\xe9" and "\xff" rows show that bytes
// above 127 are compared as raw bytes and that "?" takes one such byte.
INSTANTIATE_TEST_SUITE_P(
    Patterns, GlobMatchTest,
    ::testing::Values(
        // A name without a slash matches at any depth, files and directories.
        MatchCase{"tests", "tests", D, true}, MatchCase{"tests", "a/b/tests", F, true},
        MatchCase{"tests", "tests/x.py", F, false}, MatchCase{"tests", "mytests", F, false},
        // A leading or middle slash anchors at the pattern's directory.
        MatchCase{"/tests", "tests", D, true}, MatchCase{"/tests", "a/tests", D, false},
        MatchCase{"a/tests", "a/tests", D, true}, MatchCase{"a/tests", "b/a/tests", D, false},
        // A trailing slash restricts to directories, and does not anchor.
        MatchCase{"tests/", "tests", D, true}, MatchCase{"tests/", "tests", F, false},
        MatchCase{"tests/", "a/tests", D, true}, MatchCase{"a/b/", "a/b", D, true},
        MatchCase{"a/b/", "x/a/b", D, false},
        // "*" and "?" stay inside one component.
        MatchCase{"*.py", "x.py", F, true}, MatchCase{"*.py", "pkg/x.py", F, true},
        MatchCase{"*.py", "x.pyi", F, false}, MatchCase{"a/*.py", "a/x.py", F, true},
        MatchCase{"a/*.py", "a/b/x.py", F, false}, MatchCase{"a*b", "a/b", F, false},
        MatchCase{"a*b*c", "axxbyyc", F, true}, MatchCase{"a*b*c", "axxbyy", F, false},
        MatchCase{"?.py", "x.py", F, true}, MatchCase{"?.py", "xy.py", F, false},
        MatchCase{"a?b", "a/b", F, false}, MatchCase{"*", ".hidden", F, true},
        // "**" as a whole component crosses directories.
        MatchCase{"**/foo", "foo", F, true}, MatchCase{"**/foo", "a/b/foo", F, true},
        MatchCase{"**/a/foo", "x/a/foo", F, true}, MatchCase{"**/a/foo", "a/foo", F, true},
        MatchCase{"a/**", "a/x", F, true}, MatchCase{"a/**", "a/x/y", F, true},
        MatchCase{"a/**", "a", D, false}, MatchCase{"a/**/b", "a/b", F, true},
        MatchCase{"a/**/b", "a/x/y/b", F, true}, MatchCase{"a/**/b", "a/xb", F, false},
        MatchCase{"**", "any/thing", F, true},
        // Elsewhere "**" is an ordinary star.
        MatchCase{"a**b", "axyb", F, true}, MatchCase{"a**b", "ax/yb", F, false},
        // Classes: ranges, negation both ways, "]" first, never "/".
        MatchCase{"[a-c].py", "b.py", F, true}, MatchCase{"[a-c].py", "d.py", F, false},
        MatchCase{"[!a-c].py", "d.py", F, true}, MatchCase{"[^a-c].py", "a.py", F, false},
        MatchCase{"[]x]", "]", F, true}, MatchCase{"a[!x]b", "a/b", F, false},
        MatchCase{"[[:digit:]]x", "7x", F, true}, MatchCase{"[[:digit:]]x", "ax", F, false},
        // Alternation.
        MatchCase{"*.{py,pyi}", "m.pyi", F, true}, MatchCase{"*.{py,pyi}", "m.pyc", F, false},
        MatchCase{"{a,b{c,d}}.txt", "bd.txt", F, true},
        // Each alternative reads its stars as if written out: "**" crosses
        // directories only after the start or a "/" and before a "/" or the end.
        MatchCase{"{a/,b}**/c", "a/x/y/c", F, true}, MatchCase{"{a/,b}**/c", "bx/c", F, true},
        MatchCase{"{a/,b}**/c", "b/x/c", F, false}, MatchCase{"{y,x}**/a", "xd/a", F, true},
        MatchCase{"{y,x}**/a", "x/d/a", F, false}, MatchCase{"{,x}**/a", "d/e/a", F, true},
        MatchCase{"a/*{*,x}/b", "a/c/d/b", F, true}, MatchCase{"a/*{*,x}/b", "a/cx/b", F, true},
        MatchCase{"a/{**}", "a/x/y", F, true}, MatchCase{"a/{**}", "a", D, false},
        MatchCase{"a{/,}**", "a/x/y", F, true}, MatchCase{"a{/,}**", "ab", F, true},
        MatchCase{"a{/,}**", "ab/c", F, false}, MatchCase{"{a\\/**/b}", "a/x/b", F, true},
        MatchCase{"{**\\/b}", "x/b", F, true}, MatchCase{"{**\\/b}", "x/y/b", F, false},
        // Escapes, kept trailing spaces, comment and negation markers as names.
        MatchCase{"\\*.py", "*.py", F, true}, MatchCase{"\\*.py", "x.py", F, false},
        MatchCase{"\\#x", "#x", F, true}, MatchCase{"\\!x", "!x", F, true},
        MatchCase{"name  ", "name", F, true}, MatchCase{"name\\ ", "name ", F, true},
        MatchCase{"name\\ ", "name", F, false},
        // Case-sensitive bytes, not necessarily UTF-8.
        MatchCase{"Tests", "tests", D, false}, MatchCase{"caf\xe9", "caf\xe9", F, true},
        MatchCase{"?", "\xff", F, true}));

// Each line must compile without error yet give an empty optional: blank and whitespace-only
// lines, "#" comments, and a lone "!" or "/".
TEST(GlobCompile, CommentsAndEmptyLinesGiveNoPattern) {
    for (const char* line : {"", "   ", "# comment", "#", "!", "/"}) {
        auto compiled = compile_glob(line);
        ASSERT_TRUE(compiled) << line;
        EXPECT_FALSE(compiled->has_value()) << line;
    }
}

// "!build/" shows that both markers become flags while `text` keeps the line as given. A trailing
// "/" alone does not set `anchored`.
TEST(GlobCompile, RecordsNegationAndFlags) {
    auto compiled = compile_glob("!build/");
    ASSERT_TRUE(compiled && compiled->has_value());
    const GlobPattern& pattern = **compiled;
    EXPECT_TRUE(pattern.negated);
    EXPECT_TRUE(pattern.directory_only);
    EXPECT_FALSE(pattern.anchored);
    EXPECT_EQ(pattern.text, "!build/");
}

// Messages are compared exactly, so any change to an error text in compile_glob must be made here
// as well. "[]" is unclosed because a "]" right after "[" is a member, as the "[]x]" row shows.
TEST(GlobCompile, RejectsMalformedPatterns) {
    struct Case {
        const char* pattern;
        const char* description;
    };
    for (const Case& c :
         {Case{"{a,b", "unclosed alternation"}, Case{"x/{a,{b,c}", "unclosed alternation"},
          Case{"[abc", "unclosed character class"}, Case{"[]", "unclosed character class"},
          Case{"[z-a]", "invalid character range"},
          Case{"[[:nope:]]", "unknown character class name"}, Case{"abc\\", "dangling escape"}}) {
        auto compiled = compile_glob(c.pattern);
        ASSERT_FALSE(compiled) << c.pattern;
        EXPECT_EQ(compiled.error().message(), c.description) << c.pattern;
    }
}

// A "{" inside a class or after "\" must be a literal byte. Read as an opening brace, either line
// would be an unclosed alternation.
TEST(GlobCompile, BracesInsideClassesAndEscapesAreLiteral) {
    auto in_class = compile_glob("[{]x");
    ASSERT_TRUE(in_class && in_class->has_value());
    EXPECT_TRUE(glob_matches(**in_class, "{x", IsDir::No));
    auto escaped = compile_glob("\\{a");
    ASSERT_TRUE(escaped && escaped->has_value());
    EXPECT_TRUE(glob_matches(**escaped, "{a", IsDir::No));
}

// Every line passed in must compile to a pattern, since each result is dereferenced without a
// check.
std::vector<GlobPattern> compile_all(std::initializer_list<const char*> lines) {
    std::vector<GlobPattern> patterns;
    for (const char* line : lines)
        patterns.push_back(**compile_glob(line));
    return patterns;
}

// "*.py" matches every path below that ends in ".py", so the later patterns decide whenever they
// match.
TEST(GlobSet, LastMatchingPatternDecides) {
    const auto patterns = compile_all({"*.py", "!keep.py", "keep.py/"});
    // keep.py/ is directory-only: skipped for a file, so the "!" decides.
    EXPECT_EQ(match_globs(patterns, "a/keep.py", IsDir::No).verdict, GlobVerdict::Include);
    // For a directory, "keep.py/" matches as well and, being last, decides at index 2 with Ignore.
    EXPECT_EQ(match_globs(patterns, "a/keep.py", IsDir::Yes).index, 2u);
    // Only "*.py" matches here, so its Ignore stands.
    EXPECT_EQ(match_globs(patterns, "a/x.py", IsDir::No).verdict, GlobVerdict::Ignore);
    // No pattern matches, so the verdict stays None.
    EXPECT_EQ(match_globs(patterns, "a/x.txt", IsDir::No).verdict, GlobVerdict::None);
}

// Each line needs a final "b" after several "*", and a run of 300 "a"s has none. Without
// remembered failures, every way of splitting the run among the stars would be tried.
TEST(GlobMatch, ManyStarsDoNotBacktrackWithoutBound) {
    // Without memoised failures these take minutes; with it, microseconds.
    const std::string run(300, 'a');
    for (const char* line : {"*a*a*a*a*a*a*a*b", "**/*a*a*a*a*a*a*b", "x/**/*a*a*a*a*a*a*b"}) {
        auto compiled = compile_glob(line);
        ASSERT_TRUE(compiled && compiled->has_value());
        EXPECT_FALSE(glob_matches(**compiled, run, IsDir::No)) << line;
        // No single "*" may cross the "/", and neither component ends in "b".
        EXPECT_FALSE(glob_matches(**compiled, "x/" + run + "/" + run, IsDir::No)) << line;
        EXPECT_TRUE(glob_matches(**compiled, "x/" + run + "b", IsDir::No)) << line;
    }
}

// Each "[:" could open a name such as "[:digit:]". With no ":]" after any of them, all are plain
// members, so the class holds "[", ":" and "x". Compiling a line of 400,000 bytes must stay
// linear.
TEST(GlobCompile, ManyUnclosedClassNamesScanInLinearTime) {
    // Each "[:" without a ":]" after it used to search the rest of the line
    // again, in braces and classes alike: a line this long took minutes.
    std::string names;
    for (int i = 0; i < 200'000; ++i)
        names += "[:";
    auto in_class = compile_glob("[" + names + "x]");
    ASSERT_TRUE(in_class && in_class->has_value());
    EXPECT_TRUE(glob_matches(**in_class, ":", IsDir::No));
    EXPECT_FALSE(glob_matches(**in_class, "n", IsDir::No));
    auto in_braces = compile_glob("{a,[" + names + "x]}");
    ASSERT_TRUE(in_braces && in_braces->has_value());
    EXPECT_TRUE(glob_matches(**in_braces, "[", IsDir::No));
    // The class runs to the end of the line, so the class error is the one reported, not the
    // alternation error.
    auto unclosed = compile_glob("{a,[" + names + "}");
    ASSERT_FALSE(unclosed);
    EXPECT_EQ(unclosed.error().message(), "unclosed character class");
}

// Eight groups of four stand for 4^8 = 65,536 written-out texts, and compile_glob refuses the line
// with this message.
TEST(GlobCompile, ManyAlternativesAreRefused) {
    std::string pattern;
    for (int i = 0; i < 8; ++i)
        pattern += "{a,b,c,d}";
    auto compiled = compile_glob(pattern);
    ASSERT_FALSE(compiled);
    EXPECT_EQ(compiled.error().message(), "too many alternatives");
}

// Both 100,000 nested groups and 100,000 groups side by side must give the group-count error
// rather than exhaust the stack.
TEST(GlobCompile, DeepBraceGroupsAreRefusedNotOverflowed) {
    const auto nested = [](size_t n) { return std::string(n, '{') + "a" + std::string(n, '}'); };
    const auto chained = [](size_t n) {
        std::string text;
        for (size_t i = 0; i < n; ++i)
            text += "{a}";
        return text;
    };
    // Groups by the ten thousand used to exhaust the stack (an ignore file
    // could hold such a line); a few dozen still compile.
    for (const std::string& pattern : {nested(100'000), chained(100'000)}) {
        auto compiled = compile_glob(pattern);
        ASSERT_FALSE(compiled);
        EXPECT_EQ(compiled.error().message(), "too many brace groups");
    }
    struct Fits {
        std::string pattern;
        std::string subject;
    };
    // nested(32) reduces to the single text "a". chained(32) joins 32 one-choice groups, so it
    // matches exactly 32 "a"s.
    for (const Fits& c : {Fits{nested(32), "a"}, Fits{chained(32), std::string(32, 'a')}}) {
        auto compiled = compile_glob(c.pattern);
        ASSERT_TRUE(compiled && compiled->has_value()) << c.pattern;
        EXPECT_TRUE(glob_matches(**compiled, c.subject, IsDir::No)) << c.pattern;
    }
}

}  // namespace
}  // namespace dovo
