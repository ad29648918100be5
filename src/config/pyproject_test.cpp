/*
 * Tests parse_pyproject against TOML documents. The fault cases pin the exact error text, which
 * names the key, its table and the line and column of the offending value or key. A second test
 * bounds the parts of dotted keys and table headers. The last two tests check that every key is
 * read and that documents lacking [tool.dovo] parse to empty or partial results. Each test walks a
 * table of cases under SCOPED_TRACE, so a failure names its case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.h"

namespace dovo {
namespace {

// The list of accepted keys that follows every unknown-key message, in the same order as
// setting_fields.
constexpr const char* kAccepted =
    "expected one of min-lines, ignore-comments, ignore-docstrings, ignore-imports, "
    "ignore-signatures, same-file, hidden, exclude, baseline";

// One document and the exact message that parse_pyproject must return for it.
struct FaultCase {
    const char* name;
    const char* text;
    std::string error;
};

// Type and value faults point at the value and unknown keys at the key. In min-lines = "4" the 12
// characters before the value put it at column 13, and in dovo.bad = 1 the part bad starts at
// column 6. The bound 4294967295 is the largest uint32_t, the type of min_lines in SettingsLayer.
TEST(ConfigPyProject, FaultsNameKeyTypeAndPosition) {
    // In exclude = ["a", 3] the 3 follows 16 characters, so column 17 points at the element, not
    // at the array. The last three cases come from the TOML parser and keep its wording. An
    // integer that fits in 64 bits but not in 32 instead reaches the range check.
    const std::vector<FaultCase> cases = {
        {"string for min-lines", "[tool.dovo]\nmin-lines = \"4\"\n",
         "invalid type for \"min-lines\" in [tool.dovo] at line 2, column 13: expected an "
         "integer, found a string"},
        {"float for min-lines", "[tool.dovo]\nmin-lines = 4.0\n",
         "invalid type for \"min-lines\" in [tool.dovo] at line 2, column 13: expected an "
         "integer, found a float"},
        {"negative min-lines", "[tool.dovo]\nmin-lines = -1\n",
         "invalid value for \"min-lines\" in [tool.dovo] at line 2, column 13: -1 is outside the "
         "range 0 to 4294967295"},
        {"min-lines above 32 bits", "[tool.dovo]\nmin-lines = 4294967296\n",
         "invalid value for \"min-lines\" in [tool.dovo] at line 2, column 13: 4294967296 is "
         "outside the range 0 to 4294967295"},
        {"string for a flag", "[tool.dovo]\nhidden = \"yes\"\n",
         "invalid type for \"hidden\" in [tool.dovo] at line 2, column 10: expected a boolean, "
         "found a string"},
        {"single string for exclude", "[tool.dovo]\nexclude = \"a\"\n",
         "invalid type for \"exclude\" in [tool.dovo] at line 2, column 11: expected an array of "
         "strings, found a string"},
        {"non-string in exclude", "[tool.dovo]\nexclude = [\"a\", 3]\n",
         "invalid type for \"exclude\" in [tool.dovo] at line 2, column 17: expected a string in "
         "the array, found an integer"},
        {"integer baseline", "[tool.dovo]\nbaseline = 3\n",
         "invalid type for \"baseline\" in [tool.dovo] at line 2, column 12: expected a string, "
         "found an integer"},
        {"empty baseline", "[tool.dovo]\nbaseline = \"\"\n",
         "invalid value for \"baseline\" in [tool.dovo] at line 2, column 12: the path is empty"},
        {"NUL in baseline", "[tool.dovo]\nbaseline = \"a\\u0000b\"\n",
         "invalid value for \"baseline\" in [tool.dovo] at line 2, column 12: the path contains a "
         "NUL character"},
        {"misspelled key", "[tool.dovo]\nmin_lines = 4\n",
         std::string("unknown key \"min_lines\" in [tool.dovo] at line 2, column 1; ") + kAccepted},
        // Keys iterate alphabetically; the fault reported is the first in the file.
        {"first fault in file order", "[tool.dovo]\nzzz = 1\nbaseline = 3\n",
         std::string("unknown key \"zzz\" in [tool.dovo] at line 2, column 1; ") + kAccepted},
        {"dotted keys under [tool]", "[tool]\ndovo.min-lines = 3\ndovo.bad = 1\n",
         std::string("unknown key \"bad\" in [tool.dovo] at line 3, column 6; ") + kAccepted},
        {"inline table", "tool = { dovo = { same-file = 1 } }\n",
         "invalid type for \"same-file\" in [tool.dovo] at line 1, column 31: expected a "
         "boolean, found an integer"},
        {"tool not a table", "tool = 3\n",
         "invalid type for \"tool\" at line 1, column 8: expected a table, found an integer"},
        {"dovo not a table", "[tool]\ndovo = \"x\"\n",
         "invalid type for \"tool.dovo\" at line 2, column 8: expected a table, found a string"},
        {"dovo an array of tables", "[[tool.dovo]]\nhidden = true\n",
         "invalid type for \"tool.dovo\" at line 1, column 1: expected a table, found an array"},
        {"invalid TOML", "[tool.dovo\n",
         "Error while parsing table header: expected ']', saw '\\n' at line 1, column 11"},
        {"duplicate key", "[tool.dovo]\nhidden = true\nhidden = false\n",
         "Error while parsing key-value pair: cannot redefine existing boolean 'hidden' at line "
         "3, column 10"},
        {"integer beyond 64 bits", "[tool.dovo]\nmin-lines = 99999999999999999999\n",
         "Error while parsing decimal integer: '99999999999999999999' is not representable in "
         "64 bits at line 2, column 33"},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        // ASSERT_FALSE leaves the whole test at the first document that parses, before error()
        // would be read from a success.
        auto result = parse_pyproject(c.text);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
    }
}

// Dotted keys of tens of thousands of parts overflow the TOML library's
// stack; they are refused before parsing, and dots in strings and comments
// do not count.
TEST(ConfigPyProject, RefusesKeysWithTooManyParts) {
    // Builds k.k.….k with `parts` parts, so dotted(128) holds 127 dots.
    auto dotted = [](size_t parts) {
        std::string key = "k";
        for (size_t i = 1; i < parts; ++i)
            key += ".k";
        return key;
    };
    struct Case {
        std::string name;
        std::string text;
        std::string error;  // empty: accepted
    };
    // If these dots counted, each string or comment would make thousands of parts, far past the
    // bound of 128.
    const std::string many_dots(5000, '.');
    const std::vector<Case> cases = {
        {"header at the bound", "[" + dotted(128) + "]\n", ""},
        {"header beyond the bound", "x = 1\n[" + dotted(35000) + "]\n",
         "a dotted key or table header has more than 128 parts at line 2"},
        {"dotted key beyond the bound", dotted(129) + " = 1\n",
         "a dotted key or table header has more than 128 parts at line 1"},
        {"inline table key", "a = { " + dotted(200) + " = 1 }\n",
         "a dotted key or table header has more than 128 parts at line 1"},
        {"dots in strings and comments",
         "a = \"" + many_dots + "\"\nb = '" + many_dots + "'\nc = \"\"\"\n" + many_dots +
             "\n\"\"\"\nd = \'\'\'" + many_dots + "\'\'\'\n# " + many_dots + "\ne = \"\\\"" +
             many_dots + "\"\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = parse_pyproject(c.text);
        // An empty expected error means the document must parse; streaming error() shows why it
        // did not.
        if (c.error.empty()) {
            EXPECT_TRUE(result) << result.error();
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), c.error);
        }
    }
}

TEST(ConfigPyProject, ReadsEveryKey) {
    auto result = parse_pyproject(
        "[project]\nname = \"x\"\n"
        "[tool.dovo]\nmin-lines = 7\nignore-comments = false\nignore-docstrings = false\n"
        "ignore-imports = false\nignore-signatures = false\nsame-file = false\nhidden = true\n"
        "exclude = [\"b/*\", \"a/*\"]\nbaseline = \"base.json\"\n");
    ASSERT_TRUE(result) << result.error();
    // The values follow SettingsLayer's declaration order, min_lines first and baseline last.
    DovoConfig expected{7,          false, false, false,
                        false,      false, true,  std::vector<std::string>{"b/*", "a/*"},
                        "base.json"};
    // Both parts are checked first, so a missing table fails the assertion instead of being
    // dereferenced.
    ASSERT_TRUE(result->tool && result->tool->dovo);
    EXPECT_EQ(*result->tool->dovo, expected);
}

// Only [tool.dovo] is checked. Top-level keys of any type and other tools' tables pass unread,
// [tool] without dovo gives an empty ToolTable, an empty [tool.dovo] gives a DovoConfig with
// nothing set, and a leading byte-order mark is skipped.
TEST(ConfigPyProject, DocumentsWithoutTheTable) {
    struct Case {
        const char* name;
        const char* text;
        PyProject expected;
    };
    const std::vector<Case> cases = {
        {"empty", "", PyProject{}},
        {"other top-level keys of any type", "dovo = 3\nmin-lines = \"x\"\n[project]\nname=1\n",
         PyProject{}},
        {"other tools only", "[tool.black]\nmin-lines = \"x\"\nbogus = 1\n",
         PyProject{ToolTable{}}},
        {"empty dovo table", "[tool.dovo]\n", PyProject{ToolTable{DovoConfig{}}}},
        {"byte-order mark", "\xEF\xBB\xBF[tool.dovo]\nhidden = true\n",
         PyProject{ToolTable{DovoConfig{.hidden = true}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = parse_pyproject(c.text);
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(*result, c.expected);
    }
}

}  // namespace
}  // namespace dovo
