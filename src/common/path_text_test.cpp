#include "common/path_text.h"

#include <gtest/gtest.h>

#include <string>

namespace dovo {
namespace {

struct FormCase {
    std::string input;
    std::string quoted_path;
    std::string quoted_text;
    std::string display;
};

TEST(PathText, ThreeFormsOfOneValue) {
    const FormCase cases[] = {
        {"src/a.py", "\"src/a.py\"", "\"src/a.py\"", "src/a.py"},
        {"it's \"x\"\\", "\"it\\'s \\\"x\\\"\\\\\"", "\"it's \\\"x\\\"\\\\\"", "it's \"x\"\\"},
        {std::string("a\tb\rc\nd\0e", 9), "\"a\\tb\\rc\\nd\\0e\"", "\"a\\tb\\rc\\nd\\0e\"",
         std::string("a\tb\rc\nd\0e", 9)},
        // Other controls and invisible format characters as \u{x}, lower-case hex.
        {"a\x1b"
         "b\xc2\x85"
         "c\xe2\x80\x8b",
         "\"a\\u{1b}b\\u{85}c\\u{200b}\"", "\"a\\u{1b}b\\u{85}c\\u{200b}\"",
         "a\x1b"
         "b\xc2\x85"
         "c\xe2\x80\x8b"},
        // Printable non-ASCII stays as it is.
        {"caf\xc3\xa9/\xe6\x97\xa5.py", "\"caf\xc3\xa9/\xe6\x97\xa5.py\"",
         "\"caf\xc3\xa9/\xe6\x97\xa5.py\"", "caf\xc3\xa9/\xe6\x97\xa5.py"},
        // Invalid UTF-8: each byte as \xNN in quoted forms, one U+FFFD per sequence on display.
        {"a\xff\xfe"
         "b\xe6\x97",
         "\"a\\xFF\\xFEb\\xE6\\x97\"", "\"a\\xFF\\xFEb\\xE6\\x97\"",
         "a\xef\xbf\xbd\xef\xbf\xbd"
         "b\xef\xbf\xbd"},
        {"", "\"\"", "\"\"", ""},
    };
    for (const FormCase& c : cases) {
        EXPECT_EQ(quote_path(c.input), c.quoted_path) << c.input;
        EXPECT_EQ(quote_text(c.input), c.quoted_text) << c.input;
        EXPECT_EQ(display_path(c.input), c.display) << c.input;
    }
}

}  // namespace
}  // namespace dovo
