/*
 * Table tests for project_relative_path, is_canonical_project_path and with_project_path. Each
 * case runs through the function and checks the joined text, or the error kind and its exact
 * message.
 */
#include "selection/project_path.h"

#include <gtest/gtest.h>

namespace dovo {
namespace {

// Covers a nested path, "." and doubled separators being dropped, a root given with a trailing
// slash, "/" as the root, and a name that only begins with "..".
TEST(ProjectPath, ConvertsPathsUnderTheRoot) {
    struct Case {
        const char* path;
        const char* root;
        const char* text;
    };
    for (const Case& c : {Case{"/p/src/pkg/mod.py", "/p", "src/pkg/mod.py"},
                          Case{"/p/./src//a.py", "/p", "src/a.py"}, Case{"/p/a.py", "/p/", "a.py"},
                          Case{"/a.py", "/", "a.py"}, Case{"/p/..a/b", "/p", "..a/b"}}) {
        auto text = project_relative_path(c.path, c.root);
        ASSERT_TRUE(text) << c.path << ": " << text.error().message();
        EXPECT_EQ(*text, c.text);
    }
}

TEST(ProjectPath, ReportsEachFailure) {
    struct Case {
        std::string path;
        const char* root;
        ProjectPathErrorKind kind;
        std::string message;
    };
    // The expected messages show quote_path escaping what it quotes: the invalid byte appears as a
    // hex escape, and the quote in "it's" gets a backslash.
    for (const Case& c : {
             // A path equal to the root leaves no names, so the empty joined text fails the
             // canonical check.
             Case{"/p", "/p", ProjectPathErrorKind::InvalidSerialized,
                  "invalid serialized project-relative path \"\""},
             Case{"/q/a.py", "/p", ProjectPathErrorKind::OutsideRoot,
                  "path \"/q/a.py\" is outside project root \"/p\""},
             Case{"/pq/a.py", "/p", ProjectPathErrorKind::OutsideRoot,
                  "path \"/pq/a.py\" is outside project root \"/p\""},
             Case{"/p/src/../a.py", "/p", ProjectPathErrorKind::NotCanonical,
                  "path \"/p/src/../a.py\" is not a canonical project-relative path"},
             Case{"/p/bad\xff.py", "/p", ProjectPathErrorKind::NotUtf8,
                  "path \"/p/bad\\xFF.py\" is not valid UTF-8"},
             Case{"/p/a\\b.py", "/p", ProjectPathErrorKind::InvalidSerialized,
                  "invalid serialized project-relative path \"a\\\\b.py\""},
             Case{"/p/c:/a.py", "/p", ProjectPathErrorKind::InvalidSerialized,
                  "invalid serialized project-relative path \"c:/a.py\""},
             Case{"/p/it's", "/p/x", ProjectPathErrorKind::OutsideRoot,
                  "path \"/p/it\\'s\" is outside project root \"/p/x\""},
         }) {
        auto text = project_relative_path(c.path, c.root);
        ASSERT_FALSE(text) << c.path;
        EXPECT_EQ(text.error().kind, c.kind) << c.path;
        EXPECT_EQ(text.error().message(), c.message);
    }
}

// The good cases show that only a whole "." or ".." segment is refused, and that ':' matters only
// as the second character after a letter.
TEST(ProjectPath, CanonicalFormTest) {
    for (const char* good : {"a", "a/b.py", "..a/b", "a/.b", "c/d:"}) {
        EXPECT_TRUE(is_canonical_project_path(good)) << good;
    }
    for (std::string_view bad :
         {"", "a//b", "./a", "a/..", "/a", "a/", "a\\b", "C:x", "z:", ".", "..", "\xff"}) {
        EXPECT_FALSE(is_canonical_project_path(bad)) << bad;
    }
    // Built with an explicit length, since a plain C string would end at the NUL and the check
    // would see only "a".
    EXPECT_FALSE(is_canonical_project_path(std::string_view("a\0b", 3)));
}

// The unchanged result must compare equal to the original, so a failed conversion leaves every
// field alone, not just the path.
TEST(ProjectPath, WithProjectPathReplacesOnlyOnSuccess) {
    const OperationalError error{"failed to read", std::string("old"), OperationalErrorKind::Read};
    EXPECT_EQ(with_project_path(error, "/p/src/a.py", "/p").path, "src/a.py");
    EXPECT_EQ(with_project_path(error, "/elsewhere/a.py", "/p"), error);
}

}  // namespace
}  // namespace dovo
