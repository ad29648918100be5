/*
 * Tests the directory walk and its skip queries on real temporary trees. Each test builds files
 * with TempTree, walks with a config from config_for, and turns every visited entry into a
 * root-relative name with a type suffix, so that order and pruning can be compared as plain string
 * lists. The ignore-file cases are rows of one parameterised suite. The WouldSkipTest fixture
 * shares one repository tree and a filter, and checks that would_skip and skip_rules name the rule
 * that prunes a path and agree with what walk actually yields.
 */
#include "selection/walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "support/temp_tree.h"

namespace dovo {
namespace {

namespace fs = std::filesystem;

// Files get an empty suffix so their names read plainly; "?" is returned for Other and, at the
// end, for any value outside the listed enumerators.
std::string type_name(EntryType type) {
    switch (type) {
        case EntryType::File:
            return "";
        case EntryType::Directory:
            return "/";
        case EntryType::Symlink:
            return "@";
        case EntryType::Other:
            return "?";
    }
    return "?";
}

// The walked entries relative to `base`, with "/" after directories and "@"
// after links.
std::vector<std::string> walked(const WalkConfig& config, const fs::path& base) {
    std::vector<std::string> names;
    auto result = walk(config, [&](const WalkEntry& entry) {
        // Cutting the base's length plus one drops the base and its separator, so every entry must
        // lie strictly below base: with base /t/walk, /t/walk/a/x.py becomes "a/x.py" and the
        // directory /t/walk/a becomes "a/".
        names.push_back(std::string(entry.path.substr(base.native().size() + 1)) +
                        type_name(entry.type));
    });
    // EXPECT rather than ASSERT, so the names gathered before a failure are still returned;
    // error() is only called when the result holds an error.
    EXPECT_TRUE(result) << (result ? "" : result.error().message());
    return names;
}

// Hidden entries are skipped and ignore files respected unless a test asks otherwise.
WalkConfig config_for(const fs::path& root, HiddenEntries hidden = HiddenEntries::Skip,
                      IgnoreFiles ignore_files = IgnoreFiles::Respect) {
    WalkConfig config = configured_walk_builder(root, hidden, ignore_files);
    config.environment = GitEnvironment{};  // no global excludes unless a test sets them
    return config;
}

using Names = std::vector<std::string>;

// Order is by raw bytes of each name within a directory, children before the next sibling: "A.py"
// (0x41) precedes "a", and "a" < "a-b" < "a.py" because '-' (0x2D) sorts before '.' (0x2E). "link"
// shows as "link@" with nothing under it, since the link is not followed.
TEST(Walk, VisitsDepthFirstInByteOrderWithoutFollowingLinks) {
    const TempTree tree("walk");
    for (const char* name : {"b.py", "a/x.py", "a.py", "A.py", "sub/deeper/z.py", "a-b/y.py"}) {
        tree.add(name);
    }
    tree.link("link", "a");
    EXPECT_EQ(walked(config_for(tree.root()), tree.root()),
              (Names{"A.py", "a/", "a/x.py", "a-b/", "a-b/y.py", "a.py", "b.py", "link@", "sub/",
                     "sub/deeper/", "sub/deeper/z.py"}));
}

TEST(Walk, SkipsHiddenEntriesUnlessAsked) {
    const TempTree tree("walk");
    for (const char* name : {".venv/x.py", ".h.py", "y.py"})
        tree.add(name);
    // Both the dot file and the dot directory are dropped, and nothing inside .venv is visited.
    EXPECT_EQ(walked(config_for(tree.root()), tree.root()), Names{"y.py"});
    EXPECT_EQ(walked(config_for(tree.root(), HiddenEntries::Include), tree.root()),
              (Names{".h.py", ".venv/", ".venv/x.py", "y.py"}));
    // A hidden walk root is walked; only entries below it are tested.
    EXPECT_EQ(walked(config_for(tree.path(".venv")), tree.path(".venv")), Names{"x.py"});
}

// One table row. A name ending in "/" creates a directory, such as ".git/" marking a repository,
// and an empty walk_root means the tree root.
struct IgnoreCase {
    const char* title;
    std::vector<std::pair<std::string, std::string>> files;  // name, contents
    std::string walk_root;                                   // relative to the tree
    IgnoreFiles ignore_files;
    Names expected;
};

class WalkIgnoreTest : public ::testing::TestWithParam<IgnoreCase> {};

TEST_P(WalkIgnoreTest, HonoursTheIgnoreSources) {
    const IgnoreCase& c = GetParam();
    const TempTree tree("walk");
    for (const auto& [name, text] : c.files)
        tree.add(name, text);
    const fs::path root = c.walk_root.empty() ? tree.root() : tree.path(c.walk_root);
    Names python;
    for (const std::string& name :
         walked(config_for(root, HiddenEntries::Skip, c.ignore_files), root)) {
        // Only Python names are compared, so directory entries such as "build/" do not have to be
        // listed in each row.
        if (name.ends_with(".py")) python.push_back(name);
    }
    EXPECT_EQ(python, c.expected) << c.title;
}

// Names are relative to the walk root: in the ancestors row the walk starts at src, the root
// .gitignore's "/src/gen/" is anchored where that file stands and "old.py" matches at any depth,
// leaving "b.py".
INSTANTIATE_TEST_SUITE_P(
    Sources, WalkIgnoreTest,
    ::testing::Values(
        IgnoreCase{"gitignore outside a repository is not read",
                   {{".gitignore", "build/"}, {"build/a.py", ""}, {"b.py", ""}},
                   "",
                   IgnoreFiles::Respect,
                   {"b.py", "build/a.py"}},
        IgnoreCase{"gitignore inside a git repository",
                   {{".git/", ""}, {".gitignore", "build/"}, {"build/a.py", ""}, {"b.py", ""}},
                   "",
                   IgnoreFiles::Respect,
                   {"b.py"}},
        IgnoreCase{"a .jj directory marks a repository too",
                   {{".jj/", ""}, {".gitignore", "build/"}, {"build/a.py", ""}, {"b.py", ""}},
                   "",
                   IgnoreFiles::Respect,
                   {"b.py"}},
        IgnoreCase{".ignore applies everywhere",
                   {{".ignore", "build/"}, {"build/a.py", ""}, {"b.py", ""}},
                   "",
                   IgnoreFiles::Respect,
                   {"b.py"}},
        IgnoreCase{"nothing applies when ignore files are disregarded",
                   {{".git/", ""},
                    {".gitignore", "build/"},
                    {".ignore", "b.py"},
                    {".git/info/exclude", "c.py"},
                    {"build/a.py", ""},
                    {"b.py", ""},
                    {"c.py", ""}},
                   "",
                   IgnoreFiles::Disregard,
                   {"b.py", "build/a.py", "c.py"}},
        IgnoreCase{"ignore files of the walk root's ancestors, rooted where they stand",
                   {{".git/", ""},
                    {".gitignore", "/src/gen/\nold.py"},
                    {"src/gen/a.py", ""},
                    {"src/old.py", ""},
                    {"src/b.py", ""}},
                   "src",
                   IgnoreFiles::Respect,
                   {"b.py"}},
        IgnoreCase{"a gitignore above the repository top does not apply",
                   {{".gitignore", "x.py"}, {"repo/.git/", ""}, {"repo/x.py", ""}},
                   "repo",
                   IgnoreFiles::Respect,
                   {"x.py"}},
        IgnoreCase{"a repository that starts below the walk root",
                   {{"repo/.git/", ""},
                    {"repo/.gitignore", "x.py"},
                    {"repo/x.py", ""},
                    {"repo/y.py", ""},
                    {"x.py", ""}},
                   "",
                   IgnoreFiles::Respect,
                   {"repo/y.py", "x.py"}},
        IgnoreCase{".ignore overrides .gitignore; deeper overrides shallower",
                   {{".git/", ""},
                    {".gitignore", "*.py\n"},
                    {".ignore", "!keep.py\n"},
                    {"keep.py", ""},
                    {"drop.py", ""},
                    {"sub/.gitignore", "!drop.py\n"},
                    {"sub/drop.py", ""}},
                   "",
                   IgnoreFiles::Respect,
                   {"keep.py", "sub/drop.py"}},
        IgnoreCase{"the repository's info/exclude",
                   {{".git/info/exclude", "secret.py"}, {"secret.py", ""}, {"b.py", ""}},
                   "",
                   IgnoreFiles::Respect,
                   {"b.py"}},
        IgnoreCase{"malformed lines are dropped, the rest still applies",
                   {{".ignore", "[oops\nbad.py\n{x"}, {"bad.py", ""}, {"good.py", ""}},
                   "",
                   IgnoreFiles::Respect,
                   {"good.py"}}),
    [](const ::testing::TestParamInfo<IgnoreCase>& row) {
        // Rows are named by index because the titles contain spaces and punctuation, which gtest
        // does not accept in test names.
        return "case" + std::to_string(row.index);
    });

TEST(Walk, ReadsGitsGlobalExcludesOnlyInsideARepository) {
    const TempTree tree("walk");
    // core.excludesFile uses "~", which has to resolve against environment.home for the global
    // file to be found.
    tree.add("home/.gitconfig", "[core]\n\texcludesFile = ~/global-ignore\n");
    tree.add("home/global-ignore", "generated.py\n");
    for (const char* name :
         {"repo/.git/", "repo/generated.py", "repo/a.py", "plain/generated.py"}) {
        tree.add(name);
    }
    WalkConfig config = config_for(tree.path("repo"));
    config.environment.home = tree.path("home").native();
    EXPECT_EQ(walked(config, tree.path("repo")), Names{"a.py"});
    // The same config is reused with only the root changed, so the lack of a repository marker is
    // the only reason generated.py survives here.
    config.root = tree.path("plain");
    EXPECT_EQ(walked(config, tree.path("plain")), Names{"generated.py"});
}

TEST(Walk, FilterPrunesDirectoriesAndSeesEntryTypes) {
    const TempTree tree("walk");
    for (const char* name : {"skip/a.py", "keep/b.py", "target/c.py"})
        tree.add(name);
    tree.link("skiplink", "target");
    WalkConfig config = config_for(tree.root());
    std::vector<std::pair<std::string, IsDir>> asked;
    // The filter gets absolute paths; returning false prunes the entry and, for a directory,
    // everything below it.
    config.filter = [&](std::string_view path, IsDir is_dir) {
        const std::string name(path.substr(tree.root().native().size() + 1));
        asked.emplace_back(name, is_dir);
        return !name.starts_with("skip");
    };
    EXPECT_EQ(walked(config, tree.root()), (Names{"keep/", "keep/b.py", "target/", "target/c.py"}));
    // Nothing below the rejected directory is asked about; a link to a
    // directory is not a directory.
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, IsDir>>{{"keep", IsDir::Yes},
                                                                 {"keep/b.py", IsDir::No},
                                                                 {"skip", IsDir::Yes},
                                                                 {"skiplink", IsDir::No},
                                                                 {"target", IsDir::Yes},
                                                                 {"target/c.py", IsDir::No}}));
}

// A walk root that is a regular file fails at the first directory read, with the system's message
// for that path.
TEST(Walk, ReportsADirectoryThatCannotBeRead) {
    const TempTree tree("walk");
    tree.add("file.py");
    auto result = walk(config_for(tree.path("file.py")), [](const WalkEntry&) {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(),
              "cannot read directory \"" + tree.path("file.py").native() + "\": Not a directory");
}

TEST(Walk, AnUnreadableSubdirectoryEndsTheWalk) {
    // Permission bits do not stop a process with effective user id 0, so the lock would have no
    // effect.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every directory";
    const TempTree tree("walk");
    tree.add("locked/a.py");
    ::chmod(tree.path("locked").c_str(), 0);
    // The mode is restored before any assertion can end the test early, so the directory does not
    // stay locked.
    auto result = walk(config_for(tree.root()), [](const WalkEntry&) {});
    ::chmod(tree.path("locked").c_str(), 0755);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(),
              "cannot read directory \"" + tree.path("locked").native() + "\": Permission denied");
}

// The .git directory makes .gitignore apply, so "build/" and "*.txt" take effect.
class WouldSkipTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {".git/", ".gitignore", "src/a.py", "src/.hidden/b.py",
                                 "build/c.py", "src/gen.txt", "filtered/d.py"}) {
            tree_.add(name, std::string(name) == ".gitignore" ? "build/\n*.txt\n" : "");
        }
        config_ = config_for(tree_.root());
        // The filter compares the whole path, so it rejects only the filtered directory itself;
        // entries below it are reached only through it.
        config_.filter = [this](std::string_view path, IsDir) {
            return path != tree_.path("filtered").native();
        };
    }
    const TempTree tree_{"walk"};
    WalkConfig config_;
};

TEST_F(WouldSkipTest, NamesTheRuleThatSkipsThePath) {
    struct Case {
        std::string target;
        IsDir is_dir;
        SkipReason reason;
        std::string skipped;  // relative to the tree
        std::string pattern;
    };
    // skipped is the outermost path a rule prunes: for build/c.py the directory build matched by
    // "build/", for src/gen.txt the file itself matched by "*.txt".
    for (const Case& c : {
             Case{"src/a.py", IsDir::No, SkipReason::None, "", ""},
             Case{"src", IsDir::Yes, SkipReason::None, "", ""},
             Case{"src/.hidden/b.py", IsDir::No, SkipReason::Hidden, "src/.hidden", ""},
             Case{"build/c.py", IsDir::No, SkipReason::IgnoreRule, "build", "build/"},
             Case{"src/gen.txt", IsDir::No, SkipReason::IgnoreRule, "src/gen.txt", "*.txt"},
             Case{"filtered/d.py", IsDir::No, SkipReason::Filter, "filtered", ""},
         }) {
        auto verdict = would_skip(config_, tree_.path(c.target), c.is_dir);
        ASSERT_TRUE(verdict) << c.target;
        EXPECT_EQ(verdict->reason, c.reason) << c.target;
        // A None verdict carries no path, pattern or ignore file to check.
        if (c.reason == SkipReason::None) continue;
        EXPECT_EQ(verdict->path, tree_.path(c.skipped).native());
        EXPECT_EQ(verdict->pattern, c.pattern);
        if (c.reason == SkipReason::IgnoreRule) {
            EXPECT_EQ(verdict->ignore_file, tree_.path(".gitignore").native());
        }
    }
}

// skip_rules reports, for each rule on its own, the first path it would prune; first() picks the
// shallowest of them. For build/.h/y.py the ignored "build" lies above the hidden "build/.h", so
// IgnoreRule wins.
TEST_F(WouldSkipTest, ReportsEachRuleAloneAndTheOneTheWalkMeetsFirst) {
    // A hidden directory that a .gitignore inside it also prunes a level
    // deeper, and an ignored directory holding a hidden one.
    tree_.add("src/.hidden/.gitignore", "sub/\n");
    tree_.add("src/.hidden/sub/x.py");
    tree_.add("build/.h/y.py");
    struct Case {
        std::string target;
        std::string hidden;  // each rule's first skipped path, relative; "" for none
        std::string ignored;
        std::string filtered;
        SkipReason first;
    };
    for (const Case& c : {
             // The ignore path counts the .gitignore inside the hidden directory even though the
             // walk never gets that far. The filtered row names a path that is never created in
             // the tree.
             Case{"src/.hidden/sub/x.py", "src/.hidden", "src/.hidden/sub", "", SkipReason::Hidden},
             Case{"build/.h/y.py", "build/.h", "build", "", SkipReason::IgnoreRule},
             Case{"filtered/.d/gen.txt", "filtered/.d", "filtered/.d/gen.txt", "filtered",
                  SkipReason::Filter},
             Case{"src/a.py", "", "", "", SkipReason::None},
         }) {
        auto rules = skip_rules(config_, tree_.path(c.target), IsDir::No);
        ASSERT_TRUE(rules) << c.target;
        const auto skipped = [&](const std::string& relative) {
            return relative.empty() ? std::string() : tree_.path(relative).native();
        };
        EXPECT_EQ(rules->hidden.path, skipped(c.hidden)) << c.target;
        EXPECT_EQ(rules->ignore_rule.path, skipped(c.ignored)) << c.target;
        EXPECT_EQ(rules->filter.path, skipped(c.filtered)) << c.target;
        EXPECT_EQ(rules->first().reason, c.first) << c.target;
    }
}

TEST_F(WouldSkipTest, AgreesWithTheWalk) {
    // With hidden entries included, the hidden files must pass through would_skip and the walk
    // alike.
    config_.hidden = HiddenEntries::Include;
    Names kept;
    auto result = walk(config_, [&](const WalkEntry& entry) {
        if (entry.type == EntryType::File) kept.emplace_back(entry.path);
    });
    ASSERT_TRUE(result);
    // recursive_directory_iterator ignores every rule, so each regular file on disk is checked:
    // would_skip must report None exactly for the files the walk yielded.
    for (const auto& entry : fs::recursive_directory_iterator(tree_.root())) {
        if (!entry.is_regular_file()) continue;
        auto verdict = would_skip(config_, entry.path(), IsDir::No);
        ASSERT_TRUE(verdict);
        // Both paths start from tree_.root(), so a plain string comparison is enough.
        const bool walked =
            std::find(kept.begin(), kept.end(), entry.path().native()) != kept.end();
        EXPECT_EQ(verdict->reason == SkipReason::None, walked) << entry.path();
    }
}

TEST_F(WouldSkipTest, RefusesPathsOutsideTheRoot) {
    // The second path begins with the root's text but climbs out through "..", so a prefix match
    // on the path string alone would not catch it.
    for (const fs::path& target : {fs::path("/elsewhere/a.py"), tree_.path("src/../../x.py")}) {
        auto verdict = would_skip(config_, target, IsDir::No);
        ASSERT_FALSE(verdict) << target;
        EXPECT_EQ(verdict.error().kind, WalkErrorKind::NotUnderRoot);
    }
}

}  // namespace
}  // namespace dovo
