/*
 * Checks compare_paths against hand-picked cases and against a brute-force comparison of component
 * lists, then the order path_less gives a sort, and the root stripping done by components_below
 * and text_below.
 */
#include "common/path_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace dovo {
namespace {

TEST(PathOrder, ComparesComponentByComponent) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    for (const Case& c : {
             Case{"/p/pkg/x.py", "/p/pkg.py", -1},  // "pkg" < "pkg.py" decides, not "/" vs "."
             Case{"/p/a", "/p/a/b", -1},            // a prefix sorts first
             Case{"/p/B", "/p/a", -1},              // bytes, no case folding
             Case{"/p/\xc3\xa9", "/p/z", 1},        // bytes as unsigned
             Case{"/p//a/", "/p/a", 0},             // empty components do not count
             Case{"/p/./a", "/p/a", 0},             // nor do inner "." components
             Case{"/p/a", "/p/a", 0},
         }) {
        EXPECT_EQ(compare_paths(c.a, c.b), c.order) << c.a << " vs " << c.b;
        // Swapping the arguments must negate the result, so each case also checks that the order
        // is antisymmetric.
        EXPECT_EQ(compare_paths(c.b, c.a), -c.order) << c.b << " vs " << c.a;
    }
}

TEST(PathOrder, AgreesWithComparingComponentLists) {
    // Clean texts take a byte-wise shortcut; it must order as the components do.
    const std::vector<std::string_view> paths{
        "/",      "/a",    "/a/",    "/a/b",      "/a/b/c",      "/a.b",          "/a-b/c", "/a//b",
        "/a/./b", "/a/.b", "/a/.",   "/ab",       "/a\xff",      "/a b",          "/A",     "a",
        "./a",    "a/b",   "/p/pkg", "/p/pkg.py", "/p/pkg/x.py", "/p/pkg-a/y.py", "/p/pkg0"};
    // Every pair of the 23 paths, each against itself too, is compared: 529 comparisons that mix
    // clean texts, which take the byte-wise shortcut, with unclean ones, which walk components.
    for (const std::string_view a : paths) {
        for (const std::string_view b : paths) {
            // The root component sorts before every name.
            auto x = path_components(a);
            auto y = path_components(b);
            // Replacing the root "/" by the empty string makes it sort below every name, as
            // compare_components does; vector's < then compares lexicographically, a shorter
            // prefix first.
            if (!x.empty() && x[0] == "/") x[0] = "";
            if (!y.empty() && y[0] == "/") y[0] = "";
            const int expected = x < y ? -1 : (y < x ? 1 : 0);
            EXPECT_EQ(compare_paths(a, b), expected) << a << " vs " << b;
        }
    }
}

TEST(PathOrder, SortsDirectoryContentsBeforeLongerSiblings) {
    std::vector<std::filesystem::path> paths{"/p/pkg.py", "/p/pkg/x.py", "/p/pkg-a/y.py",
                                             "/p/pkg/sub/z.py"};
    // "pkg" is a prefix of both "pkg-a" and "pkg.py", so its contents come first, and "-" precedes
    // "." as bytes; inside "pkg", "sub" precedes "x.py".
    std::sort(paths.begin(), paths.end(), path_less);
    EXPECT_EQ(paths, (std::vector<std::filesystem::path>{"/p/pkg/sub/z.py", "/p/pkg/x.py",
                                                         "/p/pkg-a/y.py", "/p/pkg.py"}));
}

TEST(PathOrder, ComponentsBelowRoot) {
    using Names = std::vector<std::string_view>;
    EXPECT_EQ(components_below("/p/src//a.py", "/p"), (Names{"src", "a.py"}));
    // A trailing separator on the root still matches, and the "." left at the front of the rest is
    // dropped.
    EXPECT_EQ(components_below("/p/./src/a.py", "/p/"), (Names{"src", "a.py"}));
    EXPECT_EQ(components_below("/p", "/p"), Names{});
    EXPECT_EQ(components_below("/a", "/"), Names{"a"});
    EXPECT_EQ(components_below("/p/../a", "/p"), (Names{"..", "a"}));
    // Components must match whole: "p" is a text prefix of "pq" but not a component prefix.
    EXPECT_FALSE(components_below("/pq/a", "/p"));
    EXPECT_FALSE(components_below("/p", "/p/a"));
    EXPECT_EQ(text_below("/p/src/a.py", "/p"), "src/a.py");
}

}  // namespace
}  // namespace dovo
