/*
 * Tests parse_options, short_help and long_help against one small command table, kTool, whose rows
 * cover flags, single and repeated values, path values, an accepted-values list, a check function,
 * a one-sided conflict and an exclusive option. Accepted command lines are flattened by summary
 * into one string per case, so each expected result is a single literal. Rejected ones are
 * compared whole against the usage-error text, status 2 and an empty standard output. Help and
 * version cases expect status 0 with the very text that short_help and long_help return, and those
 * two functions are pinned to exact layouts by the help tests.
 */
#include "run/options.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace dovo {
namespace {

// The row check for "count" rejects the empty string and any character outside 0-9. So "12"
// passes, while "-1" fails here once it reaches the check as "--count=-1".
std::optional<std::string> digits_only(std::string_view value) {
    if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::string("expected digits");
    }
    return std::nullopt;
}

// Only "verbose" lists "quiet", yet the tests expect the pair refused in either order, with the
// option given later named first in the message.
constexpr std::string_view kVerboseConflicts[] = {"quiet"};
// Accepted values for "mode" are matched exactly, so "FAST" is refused just as "medium" is.
constexpr std::string_view kModes[] = {"fast", "slow"};

// A small command that exercises every kind of row; "quiet" declares no
// conflict of its own, so its conflict with "verbose" comes from one side only.
const OptionRow kRows[] = {
    {"verbose",
     "",
     "Say more",
     OptionKind::Flag,
     ValueEncoding::Text,
     {},
     nullptr,
     kVerboseConflicts,
     ""},
    {"quiet", "", "Say less", OptionKind::Flag, ValueEncoding::Text, {}, nullptr, {}, ""},
    {"name", "NAME", "A name", OptionKind::SingleValue, ValueEncoding::Text, {}, nullptr, {}, ""},
    {"include",
     "PATH",
     "Add a path",
     OptionKind::RepeatedValue,
     ValueEncoding::Path,
     {},
     nullptr,
     {},
     ""},
    {"out",
     "PATH",
     "Output file",
     OptionKind::SingleValue,
     ValueEncoding::Path,
     {},
     nullptr,
     {},
     ""},
    {"mode",
     "MODE",
     "Speed",
     OptionKind::SingleValue,
     ValueEncoding::Text,
     kModes,
     nullptr,
     {},
     "fast"},
    {"count",
     "N",
     "How many",
     OptionKind::SingleValue,
     ValueEncoding::Text,
     {},
     digits_only,
     {},
     ""},
    {"alone", "", "Must stand alone", OptionKind::Flag, ValueEncoding::Text, {}, nullptr, {}, ""},
};

// The positional row keeps PositionalRow's default Path encoding, which is why an empty positional
// is refused while "--name=" is accepted. "alone" is the exclusive option.
const CommandSpec kTool{
    "tool", "1.0",   "Do a thing", "Do a thing.\n\nAt length.", {"FILE", "Files to use"},
    kRows,  "alone",
};

// The returned values borrow from the case's argument vector, which outlives every check made on
// the result.
Result<ParsedOptions, CliExit> parse(const std::vector<std::string_view>& args) {
    return parse_options(kTool, args);
}

// "name=[a,b] ... | [positionals]" for the options that were given.
std::string summary(const ParsedOptions& parsed) {
    std::string out;
    // Rows with no values are left out, so a flag shows as "verbose=[]" once given (one empty
    // value) and not at all otherwise. Output follows table order, not command-line order.
    for (size_t i = 0; i < parsed.values.size(); ++i) {
        if (parsed.values[i].empty()) continue;
        out += std::string(kTool.options[i].name) + "=[";
        for (size_t k = 0; k < parsed.values[i].size(); ++k) {
            if (k > 0) out += ',';
            out += parsed.values[i][k];
        }
        out += "] ";
    }
    // The bar is always written, so an empty parse gives "|" and each positional follows it after
    // one space.
    out += "|";
    for (const std::string_view p : parsed.positionals)
        out += " " + std::string(p);
    return out;
}

// Values that begin with '-' are accepted only through "=", and the first "--" ends option parsing
// and is itself dropped, while later "--" and "-x" become positionals. A lone "-" is an ordinary
// positional or value.
TEST(OptionsParse, AcceptedCommandLines) {
    struct Case {
        std::vector<std::string_view> args;
        std::string expected;
    };
    // Path values and positionals may hold bytes that are not UTF-8, such as \xff and \xfe,
    // because only Text encoding demands UTF-8.
    const Case cases[] = {
        {{}, "|"},
        {{"a", "b"}, "| a b"},
        {{"--name", "x"}, "name=[x] |"},
        {{"--name=x"}, "name=[x] |"},
        {{"--name=-1"}, "name=[-1] |"},
        {{"--name=a=b"}, "name=[a=b] |"},
        {{"--name="}, "name=[] |"},  // empty text is a value; only paths reject it
        {{"--include", "a", "--include=b", "--include", "a"}, "include=[a,b,a] |"},
        {{"--verbose", "x", "--mode", "slow", "y"}, "verbose=[] mode=[slow] | x y"},
        {{"--", "--verbose", "-x", "--"}, "| --verbose -x --"},
        {{"a", "--", "b"}, "| a b"},
        {{"-"}, "| -"},
        {{"--out", "-"}, "out=[-] |"},
        {{"--count", "12"}, "count=[12] |"},
        {{"\xff.py", "--out", "\xfe"}, "out=[\xfe] | \xff.py"},
        {{"--alone"}, "alone=[] |"},
    };
    for (const Case& c : cases) {
        const auto parsed = parse(c.args);
        // On failure this stops at the first bad case and prints its expected summary together
        // with the parser's error text.
        ASSERT_TRUE(parsed) << c.expected << "\n" << parsed.error().err;
        EXPECT_EQ(summary(*parsed), c.expected);
    }
}

// Every rejected line must name the argument at fault; unknown names are quoted with non-UTF-8
// bytes escaped as \xFF.
TEST(OptionsParse, UsageErrorsNameTheOffendingArgument) {
    struct Case {
        std::vector<std::string_view> args;
        std::string message;
    };
    // A following argument that begins with '-' is never taken as a value, even "-1" or "--", and
    // the message then suggests the "=" form. "--bogus --help" fails on the unknown option because
    // it comes before help.
    const Case cases[] = {
        {{"--bogus"}, "unknown option \"--bogus\""},
        {{"--bogus=1"}, "unknown option \"--bogus\""},
        {{"--Verbose"}, "unknown option \"--Verbose\""},
        {{"-x"}, "unknown option \"-x\""},
        {{"-verbose"}, "unknown option \"-verbose\""},
        {{"--\xff"}, "unknown option \"--\\xFF\""},
        {{"--name"}, "missing value for '--name <NAME>'"},
        {{"--name", "--verbose"},
         "missing value for '--name <NAME>' (a value that begins with '-' is given as "
         "'--name=VALUE')"},
        {{"--count", "-1"},
         "missing value for '--count <N>' (a value that begins with '-' is given as "
         "'--count=VALUE')"},
        {{"--name", "--"},
         "missing value for '--name <NAME>' (a value that begins with '-' is given as "
         "'--name=VALUE')"},
        {{"--out="}, "empty value for '--out <PATH>'"},
        {{"--include", ""}, "empty value for '--include <PATH>'"},
        {{"a", ""}, "empty value for '[FILE]...'"},
        {{"--verbose=yes"}, "'--verbose' takes no value"},
        {{"--verbose="}, "'--verbose' takes no value"},
        {{"--help=1"}, "'--help' takes no value"},
        {{"--verbose", "--verbose"}, "'--verbose' cannot be given more than once"},
        {{"--name", "a", "--name=b"}, "'--name <NAME>' cannot be given more than once"},
        {{"--mode", "medium"},
         "invalid value \"medium\" for '--mode <MODE>': possible values: fast, slow"},
        {{"--mode=FAST"},
         "invalid value \"FAST\" for '--mode <MODE>': possible values: fast, slow"},
        {{"--count=-1"}, "invalid value \"-1\" for '--count <N>': expected digits"},
        {{"--name", "a\xff"}, "invalid value \"a\\xFF\" for '--name <NAME>': not valid UTF-8"},
        {{"--verbose", "--quiet"}, "'--quiet' cannot be used with '--verbose'"},
        {{"--quiet", "x", "--verbose"}, "'--verbose' cannot be used with '--quiet'"},
        {{"--alone", "x"}, "'--alone' must be the only argument"},
        {{"--verbose", "--alone"}, "'--alone' must be the only argument"},
        {{"--alone", "--"}, "'--alone' must be the only argument"},
        {{"--bogus", "--help"}, "unknown option \"--bogus\""},
    };
    for (const Case& c : cases) {
        const auto parsed = parse(c.args);
        ASSERT_FALSE(parsed) << c.message;
        const CliExit& exit = parsed.error();
        EXPECT_EQ(exit.status, 2) << c.message;
        EXPECT_EQ(exit.out, "") << c.message;
        // Every usage error ends with the same usage line and --help pointer, built from kTool's
        // name and its positional FILE.
        EXPECT_EQ(exit.err, "error: " + c.message +
                                "\n\nUsage: tool [OPTIONS] [FILE]...\n\n"
                                "For more information, try '--help'.\n");
    }
}

// Help and version end the parse as a CliExit with status 0 and empty standard error rather than
// as a parsed result.
TEST(OptionsParse, HelpAndVersionEndTheParseWithStatusZero) {
    const std::string short_text = short_help(kTool);
    const std::string long_text = long_help(kTool);
    struct Case {
        std::vector<std::string_view> args;
        // Holds a reference to short_text, long_text or version, all of which outlive the cases
        // array.
        const std::string& out;
    };
    const std::string version = "tool 1.0\n";
    // "--help --bogus" still prints long help because help comes first, and "-h" after two
    // conflicting flags still prints help because conflicts are checked only later.
    const Case cases[] = {
        {{"-h"}, short_text},
        {{"--help"}, long_text},
        {{"-V"}, version},
        {{"--version"}, version},
        {{"--help", "--bogus"}, long_text},
        {{"--verbose", "--quiet", "-h"}, short_text},  // help is asked before conflicts count
    };
    for (const Case& c : cases) {
        const auto parsed = parse(c.args);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error(), (CliExit{c.out, "", 0}));
    }
    // After "--" they are ordinary positionals.
    const auto parsed = parse({"--", "-h", "--version"});
    ASSERT_TRUE(parsed);
    EXPECT_EQ(summary(*parsed), "| -h --version");
}

// The option column is padded to the widest entry, "--include <PATH>" (16 characters), plus two
// spaces, making 18. The positional row and the help and version rows, which come after the
// table's rows, use the same column.
TEST(OptionsHelp, ShortHelpLayout) {
    EXPECT_EQ(short_help(kTool),
              "Do a thing\n"
              "\n"
              "Usage: tool [OPTIONS] [FILE]...\n"
              "\n"
              "Arguments:\n"
              "  [FILE]...         Files to use\n"
              "\n"
              "Options:\n"
              "  --verbose         Say more\n"
              "  --quiet           Say less\n"
              "  --name <NAME>     A name\n"
              "  --include <PATH>  Add a path\n"
              "  --out <PATH>      Output file\n"
              "  --mode <MODE>     Speed\n"
              "  --count <N>       How many\n"
              "  --alone           Must stand alone\n"
              "  -h, --help        Print help (--help shows the long form)\n"
              "  -V, --version     Print the version\n");
}

// Long help opens with long_about instead of about. Each entry's help goes on its own line
// indented six spaces, followed by possible values and the default where the row has them, and the
// version entry comes last.
TEST(OptionsHelp, LongHelpShowsPossibleValuesAndDefaults) {
    const std::string text = long_help(kTool);
    EXPECT_TRUE(text.starts_with("Do a thing.\n\nAt length.\n\nUsage: tool [OPTIONS] [FILE]...\n"))
        << text;
    EXPECT_NE(text.find("  --mode <MODE>\n      Speed\n      Possible values: fast, slow\n"
                        "      Default: fast\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  [FILE]...\n      Files to use\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("  -V, --version\n      Print the version\n")) << text;
}

}  // namespace
}  // namespace dovo
