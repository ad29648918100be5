/*
 * Tests ignore-file parsing, the lookup of core.excludesFile in git config text, the choice of the
 * global excludes file, and how IgnoreStack ranks rules by kind and depth. The global-excludes
 * tests write config files into a temporary tree whose root serves as the home directory. The
 * stack test builds two levels by hand with rules_of, then checks which file decides each path.
 */
#include "selection/ignore.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_tree.h"

namespace dovo {
namespace {

TEST(IgnoreRulesParse, KeepsValidLinesAndDropsTheRest) {
    const IgnoreRules rules =
        parse_ignore_rules("# comment\r\nbuild/\r\n\n[oops\n  \n!keep.py\n{a,b\nlast",
                           IgnoreSource::GitIgnore, "/r/.gitignore", "/r");
    std::vector<std::string> texts;
    for (const GlobPattern& pattern : rules.patterns)
        texts.push_back(pattern.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"build/", "!keep.py", "last"}));
    EXPECT_EQ(rules.file, "/r/.gitignore");
    EXPECT_EQ(rules.directory, "/r");
    // Without the byte order mark removed, the first line would be a pattern
    // that never matches.
    const IgnoreRules marked = parse_ignore_rules(
        "\xEF\xBB\xBF"
        "first.py",
        IgnoreSource::DotIgnore, "/r/.ignore", "/r");
    ASSERT_EQ(marked.patterns.size(), 1u);
    EXPECT_TRUE(glob_matches(marked.patterns[0], "first.py", IsDir::No));
}

TEST(GitConfig, FindsExcludesFileInCoreSection) {
    struct Case {
        const char* config;
        std::optional<std::string> value;
    };
    for (const Case& c : {
             // Cases cover lowercase and upper-case names, quoting, a trailing comment, another
             // section, a subsection, the last of two settings, an empty value and empty text.
             Case{"[core]\n\texcludesFile = ~/.gitignore_global\n", "~/.gitignore_global"},
             Case{"[Core]\nEXCLUDESFILE=\"/a b/ignore\"\n", "/a b/ignore"},
             Case{"[core]\nexcludesfile = /x # note\n", "/x"},
             Case{"[user]\nexcludesfile = /x\n", std::nullopt},
             Case{"[core \"sub\"]\nexcludesfile = /x\n", std::nullopt},
             Case{"[core]\nexcludesfile = /first\n[core]\nexcludesfile = /second\n", "/second"},
             Case{"[core]\nexcludesfile =\n", std::nullopt},
             Case{"", std::nullopt},
         }) {
        EXPECT_EQ(git_config_excludes_file(c.config), c.value) << c.config;
    }
}

class GlobalExcludesPath : public ::testing::Test {
  protected:
    // Each test starts with an empty xdg/git directory, so config files can be written into it.
    void SetUp() override { tree_.add("xdg/git/"); }
    void write(const std::string& file, const std::string& text) const { tree_.add(file, text); }
    const TempTree tree_{"ignore-home"};
    const std::filesystem::path home_ = tree_.root();
};

TEST_F(GlobalExcludesPath, FallsBackToTheDefaultFiles) {
    // With no config file present, git/ignore is named under the XDG directory when one is given,
    // else under ~/.config. With neither variable, nothing is returned.
    EXPECT_EQ(global_excludes_path(GitEnvironment{home_.native(), std::nullopt}),
              home_ / ".config/git/ignore");
    EXPECT_EQ(global_excludes_path(GitEnvironment{home_.native(), (home_ / "xdg").native()}),
              home_ / "xdg/git/ignore");
    EXPECT_EQ(global_excludes_path(GitEnvironment{}), std::nullopt);
}

TEST_F(GlobalExcludesPath, HomeConfigOverridesXdgConfigAndExpandsTilde) {
    const GitEnvironment environment{home_.native(), (home_ / "xdg").native()};
    // The XDG config alone sets the path. Once ~/.gitconfig also sets it, that later-read file
    // wins, and its "~/" becomes the home directory.
    write("xdg/git/config", "[core]\nexcludesFile = /from/xdg\n");
    EXPECT_EQ(global_excludes_path(environment), std::filesystem::path("/from/xdg"));
    write(".gitconfig", "[core]\nexcludesFile = ~/my-ignore\n");
    EXPECT_EQ(global_excludes_path(environment), home_ / "my-ignore");
}

IgnoreRules rules_of(IgnoreSource source, std::string directory, const char* text) {
    // Every rule file is named directory + "/file", so the expected file in each case identifies
    // the deciding directory.
    return parse_ignore_rules(text, source, directory + "/file", directory);
}

TEST(IgnoreStack, KindDecidesBeforeDepth) {
    IgnoreStack stack;
    IgnoreLevel top;
    top.dot_ignore = rules_of(IgnoreSource::DotIgnore, "/r", "!*.py");
    top.info_exclude = rules_of(IgnoreSource::GitInfoExclude, "/r", "secret");
    top.global_excludes = rules_of(IgnoreSource::GlobalExcludes, "/r", "secret\n*.log");
    stack.push(std::move(top));
    IgnoreLevel sub;
    sub.gitignore = rules_of(IgnoreSource::GitIgnore, "/r/sub", "*.py\n*.txt\n!*.log");
    sub.dot_ignore = rules_of(IgnoreSource::DotIgnore, "/r/sub", "deep.txt");
    stack.push(std::move(sub));

    struct Case {
        const char* path;
        GlobVerdict verdict;
        const char* file;
    };
    // Example: for /r/sub/b.txt neither .ignore set matches, so the deeper .gitignore's "*.txt"
    // decides. /r/x.log lies outside /r/sub, so only the global "*.log" matches it.
    for (const Case& c : {
             // A shallow .ignore beats a deeper .gitignore.
             Case{"/r/sub/a.py", GlobVerdict::Include, "/r/file"},
             // Within .ignore files the deeper one decides.
             Case{"/r/sub/deep.txt", GlobVerdict::Ignore, "/r/sub/file"},
             Case{"/r/sub/b.txt", GlobVerdict::Ignore, "/r/sub/file"},
             // .gitignore beats the repository-wide files.
             Case{"/r/sub/x.log", GlobVerdict::Include, "/r/sub/file"},
             Case{"/r/x.log", GlobVerdict::Ignore, "/r/file"},
             Case{"/r/secret", GlobVerdict::Ignore, "/r/file"},
             Case{"/r/other", GlobVerdict::None, nullptr},
             // Rules never reach outside their directory.
             Case{"/elsewhere/a.py", GlobVerdict::None, nullptr},
         }) {
        const IgnoreStack::Match match = stack.match(c.path, IsDir::No);
        EXPECT_EQ(match.verdict, c.verdict) << c.path;
        // Paths with no verdict have no deciding file to compare.
        if (c.file != nullptr && match.rules != nullptr) {
            EXPECT_EQ(match.rules->file, c.file);
        }
    }
    // /r/secret is matched by both info/exclude and the global file at /r. The file name cannot
    // tell these apart, so the source is checked.
    const IgnoreStack::Match secret = stack.match("/r/secret", IsDir::No);
    ASSERT_NE(secret.rules, nullptr);
    EXPECT_EQ(secret.rules->source, IgnoreSource::GitInfoExclude);
    // Popping the sub level removes its .ignore rule, and no remaining rule matches deep.txt.
    stack.pop();
    EXPECT_EQ(stack.match("/r/sub/deep.txt", IsDir::No).verdict, GlobVerdict::None);
}

TEST(IgnoreStack, RelativeBelow) {
    EXPECT_EQ(relative_below("/r/a/b", "/r"), "a/b");
    EXPECT_EQ(relative_below("/a", "/"), "a");
    EXPECT_EQ(relative_below("/rx/a", "/r"), std::nullopt);
    EXPECT_EQ(relative_below("/r", "/r"), std::nullopt);
}

}  // namespace
}  // namespace dovo
