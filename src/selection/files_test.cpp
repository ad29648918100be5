/*
 * Tests file discovery and exclusion against real temporary trees built with TempTree. Each
 * discovery test lays out files, links and ignore files, then goes through run, which turns
 * tree-relative names into the Settings, scan paths and project root that discover_python_files
 * takes. The result comes back as names relative to the tree, or as the error's message. The
 * IsExcluded and IsPythonFile tests call the lower-level functions directly, with fixed absolute
 * paths or paths on disk.
 */
#include "selection/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/path_order.h"
#include "support/temp_tree.h"

namespace dovo {
namespace {

namespace fs = std::filesystem;

using Names = std::vector<std::string>;

// One discovery request. Every field has a default, so a case can brace-initialise only the
// leading fields it needs, for example {{"tests"}, {"tests"}} for paths plus exclude.
struct Scan {
    std::vector<std::string> paths = {};  // relative to the tree
    std::vector<std::string> exclude = {};
    bool hidden = false;
    IgnoreFiles ignore_files = IgnoreFiles::Respect;
    std::string project_root = {};  // relative to the tree
};

// Each scan name goes through tree.path, and so does project_root, including when it is the empty
// default. Only hidden and exclude are set on Settings; every other setting keeps its default.
Result<std::vector<fs::path>, DiscoveryError> run(const TempTree& tree, const Scan& scan) {
    std::vector<fs::path> paths;
    for (const std::string& path : scan.paths)
        paths.push_back(tree.path(path));
    Settings settings;
    settings.hidden = scan.hidden;
    settings.exclude = scan.exclude;
    return discover_python_files(paths, settings, tree.path(scan.project_root), scan.ignore_files);
}

// The discovered files relative to the tree.
Names discovered(const TempTree& tree, const Scan& scan) {
    auto found = run(tree, scan);
    // On failure the error message becomes the assertion's text, and an empty list is returned, so
    // the caller's comparison fails too.
    EXPECT_TRUE(found) << (found ? "" : found.error().message());
    Names names;
    if (!found) return names;
    for (const fs::path& path : *found) {
        // Strips the root's text and one separator, so this assumes every found path begins with
        // the root exactly as written. For example, "<root>/src/a.py" becomes "src/a.py".
        names.push_back(path.native().substr(tree.root().native().size() + 1));
    }
    return names;
}

struct DiscoveryCase {
    const char* title;
    Scan scan;
    Names expected;
};

class DiscoverTest : public ::testing::TestWithParam<DiscoveryCase> {};

// The tree mixes Python files with non-Python files, hidden names (".py", ".venv", ".h.py"), names
// that share prefixes ("pkg", "pkg-a", "pkg.py") and an upper-case "stub.PY". Each case below
// picks out a different subset of it.
TEST_P(DiscoverTest, SelectsPythonFiles) {
    const TempTree tree("files");
    for (const char* name :
         {"src/a.py", "src/b.pyi", "src/notes.txt", "src/.py", "src/.venv/x.py", "src/.venv/.y.py",
          "src/.h.py", "pkg/x.py", "pkg.py", "pkg-a/z.py", "tests/t.py", "tests/keep.py",
          "sub/tests/u.py", "sub/tests.py", "sub/v.py", "stub.PY"}) {
        // Each case gets a fresh tree, so no case can see files or state left by another.
        tree.add(name);
    }
    EXPECT_EQ(discovered(tree, GetParam().scan), GetParam().expected) << GetParam().title;
}

// In the first case, component-wise order puts "pkg/x.py" before "pkg-a/z.py" before "pkg.py": the
// components compare as "pkg" < "pkg-a" < "pkg.py", since '-' (0x2D) sorts before '.' (0x2E).
// Plain string order would put "pkg-a/z.py" first, because '-' sorts before '/'. For the same
// reason "sub/tests/u.py" precedes "sub/tests.py".
INSTANTIATE_TEST_SUITE_P(
    Cases, DiscoverTest,
    ::testing::Values(
        DiscoveryCase{
            "a walk in component-wise byte order",
            {{""}},
            {"pkg/x.py", "pkg-a/z.py", "pkg.py", "src/a.py", "src/b.pyi", "sub/tests/u.py",
             "sub/tests.py", "sub/v.py", "tests/keep.py", "tests/t.py"}},
        DiscoveryCase{"a file named twice is listed once",
                      {{"src", "src/a.py", "src/./a.py"}},
                      {"src/a.py", "src/b.pyi"}},
        DiscoveryCase{"explicit files: other kinds dropped, stubs kept",
                      {{"src/notes.txt", "src/b.pyi", "src/.py", "stub.PY"}},
                      {"src/b.pyi"}},
        DiscoveryCase{"an explicit hidden directory is walked, hidden entries in it are not",
                      {{"src/.venv"}},
                      {"src/.venv/x.py"}},
        DiscoveryCase{"an explicit hidden file is taken", {{"src/.h.py"}}, {"src/.h.py"}},
        DiscoveryCase{"hidden on walks everything",
                      {{"src"}, {}, true},
                      {"src/.h.py", "src/.venv/.y.py", "src/.venv/x.py", "src/a.py", "src/b.pyi"}},
        DiscoveryCase{"a plain name excludes at any depth, files and directories",
                      {{"tests", "sub"}, {"tests", "tests.py"}},
                      {"sub/v.py"}},
        DiscoveryCase{"a leading slash anchors at the project root",
                      {{"tests", "sub"}, {"/tests"}},
                      {"sub/tests/u.py", "sub/tests.py", "sub/v.py"}},
        DiscoveryCase{"a trailing slash matches directories only",
                      {{"sub"}, {"tests/", "tests.py/"}},
                      {"sub/tests.py", "sub/v.py"}},
        DiscoveryCase{"a negated file below an excluded directory is not walked",
                      {{""}, {"tests", "!tests/keep.py", "pkg*", "src", "sub"}},
                      {}},
        DiscoveryCase{"a negated file named explicitly is taken",
                      {{"tests/keep.py", "tests/t.py"}, {"tests", "!tests/keep.py"}},
                      {"tests/keep.py"}},
        DiscoveryCase{"excludes do not reach outside the project root",
                      {{"tests"}, {"t.py", "*.py"}, false, IgnoreFiles::Respect, "src"},
                      {"tests/keep.py", "tests/t.py"}},
        DiscoveryCase{
            "a scan directory's entries are excluded through it", {{"tests"}, {"tests"}}, {}}),
    [](const ::testing::TestParamInfo<DiscoveryCase>& row) {
        // Case titles contain spaces and punctuation, which test names cannot, so parameters are
        // named by their index.
        return "case" + std::to_string(row.index);
    });

// The expected list is computed rather than written out. It is the union of what each scan path
// finds when run on its own.
TEST(Discover, RepeatedAndNestedScanPathsFindWhatEachFindsAlone) {
    // A scan directory below one walked before is walked again only when
    // that walk did not go into it (hidden, ignored or excluded on the way),
    // and a later walk skips directories walked before: the list is the one
    // all walks together give, whatever the order of the scan paths.
    const TempTree tree("files");
    for (const char* name : {"src/a.py", "src/.venv/x.py", "src/.venv/lib/y.py", "src/build/b.py",
                             "tests/t.py", "tests/keep.py", "pkg/sub/m.py", "pkg/n.py"}) {
        tree.add(name);
    }
    // The ".ignore" file hides src/build from a walk of src, while the scan lists below also name
    // src/build directly.
    tree.add("src/.ignore", "build/\n");
    // The link "up" points back at pkg, so walking pkg/sub through it would revisit pkg.
    tree.link("pkg/sub/up", "..");
    const std::vector<std::string> exclude{"tests", "!tests/keep.py"};
    const auto alone = [&](const std::vector<std::string>& paths) {
        Names all;
        for (const std::string& path : paths) {
            for (std::string& name : discovered(tree, Scan{{path}, exclude}))
                all.push_back(std::move(name));
        }
        // path_less gives the same component-wise order that discovery returns. Sorting first puts
        // duplicates next to each other, which is what std::unique needs to remove them.
        std::stable_sort(all.begin(), all.end(), [](const std::string& a, const std::string& b) {
            return path_less(a, b);
        });
        all.erase(std::unique(all.begin(), all.end()), all.end());
        return all;
    };
    for (const std::vector<std::string>& paths : std::vector<std::vector<std::string>>{
             {"", ""},
             {"src", ""},
             {"", "src", "src"},
             {"", "src/.venv"},
             {"src/.venv/lib", "src/.venv", "src", ""},
             {"", "src/build"},
             {"src/build", "", "src/build"},
             {"", "tests"},
             {"tests", ""},
             {"pkg/sub", "pkg", "pkg/sub/up", ""},
         }) {
        // Each list repeats or nests scan paths in a different order. For example, {"src/build",
        // "", "src/build"} names a directory that the walk of the root does not enter, both before
        // and after that walk.
        const Names expected = alone(paths);
        EXPECT_EQ(discovered(tree, Scan{paths, exclude}), expected)
            << ::testing::PrintToString(paths);
    }
}

// The expected lists show that ".gitignore" applies only when a ".git" directory is present, while
// ".ignore" applies either way. Disregard drops both kinds.
TEST(Discover, IgnoreFilesFollowTheRepositoryAndTheFlag) {
    struct Case {
        bool repository;
        const char* ignore_file;
        IgnoreFiles ignore_files;
        Names expected;
    };
    for (const Case& c : {
             Case{true, ".gitignore", IgnoreFiles::Respect, {"a.py"}},
             Case{false, ".gitignore", IgnoreFiles::Respect, {"a.py", "build/b.py"}},
             Case{true, ".ignore", IgnoreFiles::Respect, {"a.py"}},
             Case{false, ".ignore", IgnoreFiles::Respect, {"a.py"}},
             Case{true, ".gitignore", IgnoreFiles::Disregard, {"a.py", "build/b.py"}},
             Case{false, ".ignore", IgnoreFiles::Disregard, {"a.py", "build/b.py"}},
         }) {
        const TempTree tree("files");
        tree.add("a.py");
        tree.add("build/b.py");
        tree.add(c.ignore_file, "build/\n");
        // A name ending in "/" is added as a directory, which PathTakesTheDirectoryFlagFromDisk
        // also relies on for "build/".
        if (c.repository) tree.add(".git/");
        EXPECT_EQ(discovered(tree, Scan{{""}, {}, false, c.ignore_files}), c.expected)
            << c.ignore_file << (c.repository ? " in a repository" : " outside a repository");
    }
}

TEST(Discover, SymbolicLinks) {
    const TempTree tree("files");
    tree.add("real/a.py");
    tree.add("walked/b.py");
    tree.link("walked/alias.py", "../real/a.py");
    tree.link("alias.py", "real/a.py");
    tree.link("dirlink", "real");
    // A link named explicitly is listed under its own name. A walk of "walked" lists only b.py,
    // not the link inside it, and scanning "dirlink" finds nothing.
    EXPECT_EQ(discovered(tree, Scan{{"alias.py"}}), Names{"alias.py"});
    EXPECT_EQ(discovered(tree, Scan{{"walked"}}), Names{"walked/b.py"});
    EXPECT_EQ(discovered(tree, Scan{{"dirlink"}}), Names{});

    tree.link("dangling.py", "missing.py");
    auto found = run(tree, Scan{{"dangling.py"}});
    // A dangling link fails the whole discovery with the inspect error and the system's reason,
    // rather than being skipped.
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().message(), "failed to inspect path \"" +
                                           tree.path("dangling.py").native() +
                                           "\": No such file or directory");
}

TEST(Discover, OneFileNamedInSeveralWaysIsListedOnce) {
    // A file is its canonical path: spellings with ".." or through a link
    // count once, and the first of them in the list's order is kept; a hard
    // link's other name is a file of its own.
    const TempTree tree("files");
    tree.add("pkg/mod.py");
    tree.add("pkg/sub/x.py");
    tree.add("real/a.py");
    tree.link("dirlink", "real");
    tree.link("alias.py", "pkg/mod.py");
    // A hard link, not a symbolic one; the assertion stops the test if the system refuses to
    // create it. Its second name has a different path, so it is listed as a separate file in the
    // last case.
    ASSERT_EQ(::link(tree.path("pkg/mod.py").c_str(), tree.path("copy.py").c_str()), 0);
    struct Case {
        std::vector<std::string> paths;
        Names expected;
    };
    for (const Case& c : {
             Case{{"pkg/mod.py", "pkg/sub/../mod.py"}, {"pkg/mod.py"}},
             Case{{"pkg/sub/../mod.py", "pkg/mod.py"}, {"pkg/mod.py"}},
             Case{{"pkg", "pkg/sub/.."}, {"pkg/mod.py", "pkg/sub/../sub/x.py"}},
             Case{{"real", "dirlink/a.py"}, {"dirlink/a.py"}},
             Case{{"real", "dirlink/"}, {"dirlink/a.py"}},
             Case{{"pkg", "alias.py"}, {"alias.py", "pkg/sub/x.py"}},
             Case{{"pkg", "copy.py"}, {"copy.py", "pkg/mod.py", "pkg/sub/x.py"}},
         }) {
        // These cases check only the listed spellings, where each spelling comes from the order of
        // the scan paths.
        EXPECT_EQ(discovered(tree, Scan{c.paths}), c.expected) << ::testing::PrintToString(c.paths);
    }
}

// A trailing slash is not doubled ("src/" gives "src/a.py"), but "./", "/." and ".." are kept as
// written, and so is "//" ("src//pkg" gives "src//pkg/b.py").
TEST(Discover, WalkedFilesKeepTheScanDirectoryAsWritten) {
    // A walked file is listed under its scan directory as written, so that
    // it is spelled as the same file named explicitly is.
    const TempTree tree("files");
    tree.add("src/a.py");
    tree.add("src/pkg/b.py");
    struct Case {
        std::vector<std::string> paths;
        Names expected;
    };
    for (const Case& c : {
             Case{{"src"}, {"src/a.py", "src/pkg/b.py"}},
             Case{{"src/"}, {"src/a.py", "src/pkg/b.py"}},
             Case{{"./src"}, {"./src/a.py", "./src/pkg/b.py"}},
             Case{{"./src", "./src/a.py"}, {"./src/a.py", "./src/pkg/b.py"}},
             Case{{"src/."}, {"src/./a.py", "src/./pkg/b.py"}},
             Case{{"src//pkg"}, {"src//pkg/b.py"}},
             Case{{"src/pkg/.."}, {"src/pkg/../a.py", "src/pkg/../pkg/b.py"}},
         }) {
        EXPECT_EQ(discovered(tree, Scan{c.paths}), c.expected) << ::testing::PrintToString(c.paths);
    }
}

// The second case shows that patterns are compiled in order and the first bad one is reported:
// "{a,b" is reported, "[x" is never reached, and the missing path is not reported either.
TEST(Discover, Errors) {
    const TempTree tree("files");
    tree.add("a.py");
    struct Case {
        Scan scan;
        std::string message;
    };
    for (const Case& c : {
             Case{{{"missing"}},
                  "input path does not exist: \"" + tree.path("missing").native() + "\""},
             // The pattern fails before any path is looked at.
             Case{{{"missing"}, {"ok", "{a,b", "[x"}},
                  "invalid exclude pattern \"{a,b\": unclosed alternation"},
             Case{{{""}, {"it's[\"x"}},
                  "invalid exclude pattern \"it's[\\\"x\": unclosed character class"},
         }) {
        auto found = run(tree, c.scan);
        ASSERT_FALSE(found) << c.message;
        EXPECT_EQ(found.error().message(), c.message);
    }
}

TEST(Discover, AnUnreadableSubdirectoryFailsTheDiscovery) {
    // Permission bits do not stop the root user from reading, so the test cannot fail discovery
    // that way and is skipped.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every directory";
    const TempTree tree("files");
    tree.add("a.py");
    tree.add("locked/b.py");
    ::chmod(tree.path("locked").c_str(), 0);
    auto found = run(tree, Scan{{""}});
    ::chmod(tree.path("locked").c_str(), 0755);
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().message(), "failed while discovering files: cannot read directory \"" +
                                           tree.path("locked").native() + "\": Permission denied");
}

// Subjects are quoted, with the subject text escaped: the apostrophe in "/p/it's" becomes "\'",
// and the byte 0xFF is written as "\xFF".
TEST(DiscoveryErrorText, EachKind) {
    struct Case {
        DiscoveryError error;
        const char* message;
    };
    for (const Case& c : {
             Case{{DiscoveryErrorKind::CurrentDirectory, "", "gone"},
                  "failed to determine current directory: gone"},
             Case{{DiscoveryErrorKind::PathNotFound, "/p/it's", ""},
                  "input path does not exist: \"/p/it\\'s\""},
             Case{{DiscoveryErrorKind::InspectFailed, "/p/\xff", "Permission denied"},
                  "failed to inspect path \"/p/\\xFF\": Permission denied"},
             Case{{DiscoveryErrorKind::WalkFailed, "", "oops"},
                  "failed while discovering files: oops"},
             Case{{DiscoveryErrorKind::InvalidPattern, "it's{", "unclosed alternation"},
                  "invalid exclude pattern \"it's{\": unclosed alternation"},
             Case{{DiscoveryErrorKind::MatcherFailed, "", "why"},
                  "failed to build exclude matcher: why"},
         }) {
        EXPECT_EQ(c.error.message(), c.message);
    }
}

// Matching is on the last extension and is case-sensitive. A leading dot is not an extension, so
// ".py" and ".pyi" fail, while ".x.py" passes because its last extension is ".py".
TEST(IsPythonFile, ReadsTheLastExtension) {
    for (const char* yes : {"a.py", "/p/a.pyi", ".x.py", "a.b.py", "dir.d/a.py"}) {
        EXPECT_TRUE(is_python_file(fs::path(yes))) << yes;
    }
    // "a.py/" fails even though its text contains ".py", because the name ends in a separator.
    for (const char* no : {".py", ".pyi", "a.PY", "a.pyc", "py", "a.py/", "a.py.txt", "a.", ""}) {
        EXPECT_FALSE(is_python_file(fs::path(no))) << no;
    }
}

TEST(IsExcluded, PathsAgainstTheMatcher) {
    // The comment line and the empty line compile to no pattern, so six lines give the four
    // patterns checked on the next line.
    auto matcher = build_exclude_matcher(
        std::vector<std::string>{"tests", "!tests/keep.py", "*.log", "/build/", "# comment", ""});
    ASSERT_TRUE(matcher);
    EXPECT_EQ(matcher->patterns.size(), 4u);
    struct Case {
        const char* path;
        IsDir is_dir;
        bool excluded;
    };
    // Under the root "/p": "/build/" matches only a directory at the top, so "/p/build" as a file
    // and "/p/src/build/x.py" are not excluded. "/p/build/x.py" is excluded through its ancestor
    // directory. "/p/./tests//t.py" is excluded after lexical normalisation.
    for (const Case& c : {
             Case{"/p/tests", IsDir::Yes, true},
             Case{"/p/tests/t.py", IsDir::No, true},  // through its excluded directory
             Case{"/p/tests/keep.py", IsDir::No, false},
             Case{"/p/a/tests/deep/x.py", IsDir::No, true},
             Case{"/p/x.log", IsDir::No, true},
             Case{"/p/build", IsDir::Yes, true},
             Case{"/p/build", IsDir::No, false},
             Case{"/p/build/x.py", IsDir::No, true},
             Case{"/p/src/build/x.py", IsDir::No, false},
             Case{"/p/./tests//t.py", IsDir::No, true},
             Case{"/q/tests/t.py", IsDir::No, false},  // outside the root
             Case{"/p", IsDir::Yes, false},
             Case{"/p/src/a.py", IsDir::No, false},
         }) {
        EXPECT_EQ(is_excluded(*matcher, "/p", fs::path(c.path), c.is_dir), c.excluded) << c.path;
    }
    // With no patterns, nothing is excluded.
    auto none = build_exclude_matcher(std::vector<std::string>{});
    ASSERT_TRUE(none);
    EXPECT_FALSE(is_excluded(*none, "/p", fs::path("/p/x.py"), IsDir::No));
}

TEST(IsExcluded, PathTakesTheDirectoryFlagFromDisk) {
    const TempTree tree("files");
    tree.add("build/");
    tree.add("sub/build");
    tree.link("linkdir", "build");
    const std::vector<std::string> exclude{"build/", "linkdir/"};
    struct Case {
        const char* path;
        bool excluded;
    };
    // The directory flag follows links, so "linkdir" counts as a directory and matches "linkdir/".
    // "sub/build" is a plain file, so "build/" does not match it. A missing path is treated as not
    // a directory, so it gives false rather than an error.
    for (const Case& c : {Case{"build", true}, Case{"sub/build", false}, Case{"linkdir", true},
                          Case{"missing", false}}) {
        auto excluded = is_excluded_path(tree.path(c.path), exclude, tree.root());
        ASSERT_TRUE(excluded) << c.path;
        EXPECT_EQ(*excluded, c.excluded) << c.path;
    }
    // A pattern error comes back as an error result, not as false; the check compares only its
    // kind.
    auto invalid =
        is_excluded_path(tree.path("build"), std::vector<std::string>{"[a"}, tree.root());
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().kind, DiscoveryErrorKind::InvalidPattern);
}

}  // namespace
}  // namespace dovo
