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

// Control characters in a name cannot reach a terminal raw; quotes,
// backslashes, printable and invalid bytes are left alone.
TEST(PathText, TerminalTextEscapesOnlyControlCharacters) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"pkg/a.py", "pkg/a.py"},
        {"evil\x1b[31m.py", "evil\\u{1b}[31m.py"},
        {"two\nlines\r\t.py", "two\\nlines\\r\\t.py"},
        {std::string_view("nul\0.py", 7), "nul\\0.py"},
        {"del\x7f c1\xc2\x9b.py", "del\\u{7f} c1\\u{9b}.py"},
        {"q\"'\\ caf\xc3\xa9 \xff.py", "q\"'\\ caf\xc3\xa9 \xff.py"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(terminal_text(input), expected) << input;
}

}  // namespace
}  // namespace dovo
