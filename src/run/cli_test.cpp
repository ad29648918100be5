/*
 * Tests the command-line parser and the run helpers next to it. Covered are whole parses through a
 * thin wrapper, the worker-count and min-lines value parsers, the shared argument rows, colour
 * decisions, the stdin context copy, line-end completion and reading standard input from a
 * descriptor. Two exhaustive tests are driven by kOptionInfo and kConflicts. Every ordered pair of
 * distinct options must fail exactly when the conflict table lists it, and every option given
 * twice must fail unless marked repeatable. A new parser option therefore needs a kOptionInfo row
 * with a value the parser accepts, and any new conflict needs a kConflicts entry.
 */
#include "run/cli.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/argument_rules.h"

namespace dovo {
namespace {

using Args = std::vector<std::string_view>;

// The default parallelism of 8 is above the auto cap of 4 shown in WorkerCount, so a default parse
// resolves workers to 4. That is why expected Cli values in these tests set workers to 4.
Result<Cli, CliExit> parse(const Args& args, unsigned parallelism = 8) {
    return parse_cli(args, parallelism);
}

// Builds the whole standard-error text expected for a usage error: the message after "error: ",
// then the fixed usage line and help hint. Tests compare against it in full, so a change to the
// parser's usage banner must be mirrored here.
std::string usage_text(std::string_view message) {
    return "error: " + std::string(message) +
           "\n\nUsage: dovo [OPTIONS] [PATH]...\n\nFor more information, try '--help'.\n";
}

// Every option and, for options that take one, a valid value.
struct OptionInfo {
    // Spelled without leading dashes; option_args adds "--".
    std::string_view name;
    std::string_view value;  // empty for flags
    // Set only for options the parser must accept twice; OnlyRepeatableOptionsMayBeGivenTwice
    // expects every other row to fail when doubled.
    bool repeatable = false;
};

// Each value must be one the parser accepts by itself, because ConflictMatrix expects every
// undeclared pair to parse. For example, workers uses "2", since "0" is refused.
const OptionInfo kOptionInfo[] = {
    {"config", "a.toml"},
    {"no-config", ""},
    {"project-root", "root"},
    {"capabilities", ""},
    {"show-config", ""},
    {"list-files", ""},
    {"suppression-status", ""},
    {"suppression-summary", ""},
    {"explain-path", "x.py"},
    {"fail-on-stale", ""},
    {"stdin-path", "s.py"},
    {"keep-going", ""},
    {"focus", "f.py", true},
    {"no-fail-on-findings", ""},
    {"min-lines", "4"},
    {"ignore-comments", ""},
    {"no-ignore-comments", ""},
    {"ignore-docstrings", ""},
    {"no-ignore-docstrings", ""},
    {"ignore-imports", ""},
    {"no-ignore-imports", ""},
    {"ignore-signatures", ""},
    {"no-ignore-signatures", ""},
    {"same-file", ""},
    {"no-same-file", ""},
    {"hidden", ""},
    {"no-hidden", ""},
    {"no-ignore-files", ""},
    {"exclude", "build/", true},
    {"workers", "2"},
    {"format", "text"},
    {"report", "json=r.json", true},
    {"summary-only", ""},
    {"color", "auto"},
    {"json", ""},
    {"show-source", ""},
    {"baseline", "b.json"},
    {"baseline-status", "b.json"},
    {"prune-baseline", "b.json"},
    {"write-baseline", "b.json"},
};

// The declared conflicts, one side each; the parser must honour both directions.
const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> kConflicts = {
    {"config", {"no-config"}},
    {"show-config", {"list-files", "baseline-status", "prune-baseline", "write-baseline"}},
    {"list-files", {"show-config", "baseline-status", "prune-baseline", "write-baseline"}},
    {"suppression-status",
     {"show-config", "list-files", "suppression-summary", "stdin-path", "keep-going", "focus",
      "no-fail-on-findings", "color", "show-source", "baseline", "baseline-status",
      "prune-baseline", "write-baseline"}},
    {"suppression-summary",
     {"show-config", "list-files", "suppression-status", "explain-path", "baseline-status",
      "prune-baseline", "write-baseline"}},
    {"explain-path",
     {"show-config", "list-files", "suppression-status", "suppression-summary", "stdin-path",
      "keep-going", "focus", "no-fail-on-findings", "color", "show-source", "baseline",
      "baseline-status", "prune-baseline", "write-baseline"}},
    {"stdin-path",
     {"show-config", "list-files", "baseline-status", "prune-baseline", "write-baseline"}},
    {"keep-going",
     {"show-config", "list-files", "baseline-status", "prune-baseline", "write-baseline"}},
    {"focus", {"show-config", "list-files", "baseline-status", "prune-baseline", "write-baseline"}},
    {"no-fail-on-findings",
     {"show-config", "list-files", "baseline-status", "prune-baseline", "write-baseline"}},
    {"report",
     {"show-config", "list-files", "baseline-status", "prune-baseline", "write-baseline"}},
    {"ignore-comments", {"no-ignore-comments"}},
    {"ignore-docstrings", {"no-ignore-docstrings"}},
    {"ignore-imports", {"no-ignore-imports"}},
    {"ignore-signatures", {"no-ignore-signatures"}},
    {"same-file", {"no-same-file"}},
    {"hidden", {"no-hidden"}},
    {"summary-only",
     {"show-config", "list-files", "suppression-status", "explain-path", "baseline-status",
      "prune-baseline", "write-baseline"}},
    {"format", {"json"}},
    {"baseline", {"write-baseline"}},
    {"baseline-status", {"baseline", "write-baseline", "prune-baseline"}},
    {"prune-baseline", {"baseline", "baseline-status", "write-baseline"}},
    {"write-baseline",
     {"baseline", "baseline-status", "prune-baseline", "format", "json", "color", "show-source"}},
};

// Finds the pair in either direction. For each entry it searches the entry's list for the other
// member of the pair, and counts a hit only when the entry's own name is a or b. Example: a =
// "no-config", b = "config". The "config" entry matches b, so its list is searched for "no-config"
// and the result is true.
bool declared_conflict(std::string_view a, std::string_view b) {
    for (const auto& [name, others] : kConflicts) {
        const bool lists = [&](std::string_view other) {
            return std::find(others.begin(), others.end(), other) != others.end();
        }(name == a ? b : a);
        // The name test is needed because the search runs for every entry. Without it, a =
        // "show-config" would match the "list-files" entry even when b is unrelated.
        if ((name == a || name == b) && lists) return true;
    }
    return false;
}

// A flag becomes one argument and a valued option two, e.g. {"min-lines", "4"} gives
// "--min-lines", "4". The strings are owned because Args holds string_views that must point into
// storage outliving the parse.
std::vector<std::string> option_args(const OptionInfo& info) {
    std::vector<std::string> args = {"--" + std::string(info.name)};
    if (!info.value.empty()) args.emplace_back(info.value);
    return args;
}

TEST(CliParse, NoArgumentsGiveTheDefaults) {
    // Parallelism 16 is above the cap, so the default "auto" resolves to 4.
    const auto cli = parse({}, 16);
    ASSERT_TRUE(cli) << cli.error().err;
    Cli expected;
    expected.workers = 4;  // "auto", capped
    EXPECT_EQ(*cli, expected);
    EXPECT_TRUE(cli->paths.empty());
}

// Each case parses its arguments and applies its lambda to a default Cli. The parse must equal the
// result, so any field set beyond what the lambda changes fails the case.
TEST(CliParse, EachArgumentReachesItsField) {
    struct Case {
        Args args;
        std::function<void(Cli&)> expect;
    };
    using std::filesystem::path;
    const Case cases[] = {
        {{"a", "b/c.py", "a"},
         [](Cli& c) {
             // Paths keep their order and their duplicates.
             c.paths = {"a", "b/c.py", "a"};
         }},
        {{"--config", "p.toml"}, [](Cli& c) { c.config = path("p.toml"); }},
        {{"--no-config"}, [](Cli& c) { c.no_config = true; }},
        {{"--project-root=r"}, [](Cli& c) { c.project_root = path("r"); }},
        {{"--capabilities"}, [](Cli& c) { c.capabilities = true; }},
        {{"--show-config"}, [](Cli& c) { c.show_config = true; }},
        {{"--list-files"}, [](Cli& c) { c.list_files = true; }},
        {{"--suppression-status"}, [](Cli& c) { c.suppression_status = true; }},
        {{"--suppression-summary"}, [](Cli& c) { c.suppression_summary = true; }},
        {{"--explain-path", "x"}, [](Cli& c) { c.explain_path = path("x"); }},
        {{"--fail-on-stale"}, [](Cli& c) { c.fail_on_stale = true; }},
        {{"--stdin-path", "s.py"}, [](Cli& c) { c.stdin_path = path("s.py"); }},
        {{"--keep-going"}, [](Cli& c) { c.keep_going = true; }},
        {{"--focus", "a", "--focus=-b"},
         [](Cli& c) {
             // The inline form accepts a value that starts with a dash.
             c.focus = {"a", "-b"};
         }},
        {{"--no-fail-on-findings"}, [](Cli& c) { c.no_fail_on_findings = true; }},
        {{"--min-lines", "0"}, [](Cli& c) { c.settings.min_lines = 0; }},
        {{"--min-lines=4294967295"}, [](Cli& c) { c.settings.min_lines = 4294967295u; }},
        {{"--ignore-comments"}, [](Cli& c) { c.settings.ignore_comments = true; }},
        {{"--no-ignore-comments"}, [](Cli& c) { c.settings.ignore_comments = false; }},
        {{"--ignore-docstrings"}, [](Cli& c) { c.settings.ignore_docstrings = true; }},
        {{"--no-ignore-docstrings"}, [](Cli& c) { c.settings.ignore_docstrings = false; }},
        {{"--ignore-imports"}, [](Cli& c) { c.settings.ignore_imports = true; }},
        {{"--no-ignore-imports"}, [](Cli& c) { c.settings.ignore_imports = false; }},
        {{"--ignore-signatures"}, [](Cli& c) { c.settings.ignore_signatures = true; }},
        {{"--no-ignore-signatures"}, [](Cli& c) { c.settings.ignore_signatures = false; }},
        {{"--same-file"}, [](Cli& c) { c.settings.same_file = true; }},
        {{"--no-same-file"}, [](Cli& c) { c.settings.same_file = false; }},
        {{"--hidden"}, [](Cli& c) { c.settings.hidden = true; }},
        {{"--no-hidden"}, [](Cli& c) { c.settings.hidden = false; }},
        {{"--no-ignore-files"}, [](Cli& c) { c.no_ignore_files = true; }},
        {{"--exclude", "b", "--exclude=", "--exclude=a"},
         [](Cli& c) {
             // "--exclude=" yields an empty pattern, kept in its place between the others.
             c.settings.exclude = std::vector<std::string>{"b", "", "a"};
         }},
        {{"--workers", "+3"}, [](Cli& c) { c.workers = 3; }},
        {{"--format", "sarif"}, [](Cli& c) { c.format = OutputFormat::Sarif; }},
        {{"--format=markdown"}, [](Cli& c) { c.format = OutputFormat::Markdown; }},
        {{"--report", "json=a.json", "--report=sarif=b"},
         [](Cli& c) {
             // The inline form splits at the first '=', so "sarif=b" stays whole as the value.
             c.report = {"json=a.json", "sarif=b"};
         }},
        {{"--summary-only"}, [](Cli& c) { c.summary_only = true; }},
        {{"--color", "never"}, [](Cli& c) { c.color = ColorWhen::Never; }},
        {{"--color=always"}, [](Cli& c) { c.color = ColorWhen::Always; }},
        {{"--json"}, [](Cli& c) { c.json = true; }},
        {{"--show-source"}, [](Cli& c) { c.show_source = true; }},
        {{"--baseline", "b"}, [](Cli& c) { c.baseline = path("b"); }},
        {{"--baseline-status", "b"}, [](Cli& c) { c.baseline_status = path("b"); }},
        {{"--prune-baseline", "b"}, [](Cli& c) { c.prune_baseline = path("b"); }},
        {{"--write-baseline", "b"}, [](Cli& c) { c.write_baseline = path("b"); }},
        {{"--", "--json", "-"},
         [](Cli& c) {
             // After "--", option-like text and "-" become paths.
             c.paths = {"--json", "-"};
         }},
        // Paths keep bytes that are not UTF-8.
        {{"\xff.py", "--config=\xfe"},
         [](Cli& c) {
             c.paths = {"\xff.py"};
             c.config = path("\xfe");
         }},
    };
    for (const Case& c : cases) {
        const auto cli = parse(c.args, 8);
        ASSERT_TRUE(cli) << c.args.front() << "\n" << cli.error().err;
        Cli expected;
        // Matches the parallelism of 8 passed just above, capped to 4.
        expected.workers = 4;
        c.expect(expected);
        EXPECT_EQ(*cli, expected) << c.args.front();
    }
}

TEST(CliParse, WorkerCount) {
    struct Case {
        std::string_view value;
        unsigned parallelism;
        size_t expected;  // 0: rejected
        std::string_view message;
    };
    constexpr std::string_view kNotCount = "worker count must be a positive integer or 'auto'";
    constexpr std::string_view kZero = "worker count must be at least 1";
    const size_t max = std::numeric_limits<size_t>::max();
    // With "auto", the platform's parallelism is capped at 4, and 0 (unknown) gives 1: 16 gives 4,
    // 2 gives 2. Explicit counts take one optional '+' and leading zeros, are not capped, and
    // reach the size_t maximum. One past it is refused as not a count rather than wrapping. Zero
    // in any spelling gets its own message.
    const Case cases[] = {
        {"auto", 16, 4, ""},
        {"auto", 4, 4, ""},
        {"auto", 2, 2, ""},
        {"auto", 0, 1, ""},  // the platform could not tell
        {"1", 8, 1, ""},
        {"+3", 8, 3, ""},
        {"007", 8, 7, ""},
        {"64", 2, 64, ""},  // an explicit count is not capped
        {"18446744073709551615", 8, max, ""},
        {"0", 8, 0, kZero},
        {"+0", 8, 0, kZero},
        {"000", 8, 0, kZero},
        {"", 8, 0, kNotCount},
        {"+", 8, 0, kNotCount},
        {"-", 8, 0, kNotCount},
        {"-1", 8, 0, kNotCount},
        {"++3", 8, 0, kNotCount},
        {"2x", 8, 0, kNotCount},
        {" 3", 8, 0, kNotCount},
        {"0x10", 8, 0, kNotCount},
        {"1e3", 8, 0, kNotCount},
        {"Auto", 8, 0, kNotCount},
        {"18446744073709551616", 8, 0, kNotCount},
        {"99999999999999999999999", 8, 0, kNotCount},
    };
    for (const Case& c : cases) {
        const auto count = parse_worker_count(c.value, c.parallelism);
        // The exact message is checked, so zero and malformed text are told apart.
        if (c.expected == 0) {
            ASSERT_FALSE(count) << c.value;
            EXPECT_EQ(count.error().message(), c.message) << c.value;
        } else {
            ASSERT_TRUE(count) << c.value;
            EXPECT_EQ(*count, c.expected) << c.value;
        }
    }
    // The default goes through the same resolution.
    for (const auto& [parallelism, expected] :
         std::vector<std::pair<unsigned, size_t>>{{16, 4}, {2, 2}, {0, 1}}) {
        // The dereference assumes these argument-free parses succeed.
        EXPECT_EQ(parse({}, parallelism)->workers, expected);
    }
}

TEST(CliParse, MinLinesAcceptsOnlyPlainDecimals) {
    // Only unsigned decimal digits within uint32 are accepted, leading zeros allowed. A sign,
    // whitespace, hex or exponent is refused, as is 4294967296, one past the maximum.
    const std::pair<std::string_view, std::optional<uint32_t>> cases[] = {
        {"0", 0},
        {"4", 4},
        {"0004", 4},
        {"4294967295", 4294967295u},
        {"4294967296", {}},
        {"-1", {}},
        {"+4", {}},
        {"0x10", {}},
        {"", {}},
        {" 4", {}},
        {"4 ", {}},
        {"1e3", {}},
        {"99999999999999999999999", {}},
    };
    for (const auto& [value, expected] : cases) {
        const auto parsed = parse_min_lines(value);
        // A failed parse becomes nullopt so it compares equal to the {} rows.
        EXPECT_EQ(parsed ? std::optional<uint32_t>(*parsed) : std::nullopt, expected) << value;
    }
}

// The shared rows of command-line rules, through the parser: help and
// version end it, usage errors are refused, the rest reaches the mode rules.
class CliRules : public ::testing::TestWithParam<ArgumentRow> {};

TEST_P(CliRules, Parse) {
    const ArgumentRow& row = GetParam();
    const auto cli = parse(Args(row.args.begin(), row.args.end()));
    // Exit rows must give their text on standard output with status 0. Usage errors must give the
    // full usage text on standard error with status 2. Rule errors only need to parse, since the
    // mode rules applied after parsing refuse them.
    switch (row.outcome) {
        case ArgumentOutcome::Exit:
            ASSERT_FALSE(cli);
            EXPECT_EQ(cli.error(), (CliExit{row.text, "", 0}));
            break;
        case ArgumentOutcome::UsageError:
            ASSERT_FALSE(cli);
            EXPECT_EQ(cli.error(), (CliExit{"", usage_text(row.text), 2}));
            break;
        case ArgumentOutcome::RuleError:
        case ArgumentOutcome::Accepted:
            EXPECT_TRUE(cli) << cli.error().err;
            break;
    }
}

// Each instance is named after its row's name.
INSTANTIATE_TEST_SUITE_P(Rows, CliRules, ::testing::ValuesIn(argument_rows()),
                         [](const auto& row_info) { return row_info.param.name; });

TEST(CliParse, CapabilitiesAlone) {
    EXPECT_TRUE(parse({"--capabilities"}));
    // After "--" the text is a path, so the only-argument rule does not apply.
    EXPECT_TRUE(parse({"--", "--capabilities"}));  // a path named like the option
}

// Every pair of options, in both orders: a usage error exactly when the
// conflict table declares it on either side, or when one is --capabilities.
TEST(CliParse, ConflictMatrix) {
    for (const OptionInfo& a : kOptionInfo) {
        for (const OptionInfo& b : kOptionInfo) {
            if (a.name == b.name) continue;
            // a's arguments come first, so b is the later option on the line.
            std::vector<std::string> owned = option_args(a);
            for (std::string& arg : option_args(b))
                owned.push_back(std::move(arg));
            const Args args(owned.begin(), owned.end());
            const auto cli = parse(args);
            const std::string label = std::string(a.name) + " + " + std::string(b.name);
            // --capabilities is tested before the table because it clashes with every option,
            // whatever the table says.
            if (a.name == "capabilities" || b.name == "capabilities") {
                ASSERT_FALSE(cli) << label;
                EXPECT_EQ(cli.error().err,
                          usage_text("'--capabilities' must be the only argument"));
            } else if (declared_conflict(a.name, b.name)) {
                ASSERT_FALSE(cli) << label;
                EXPECT_EQ(cli.error().status, 2) << label;
                // The message starts with the later option and names the earlier one after "cannot
                // be used with". Running both orders checks both directions of each declared
                // conflict.
                EXPECT_TRUE(cli.error().err.starts_with("error: '--" + std::string(b.name)))
                    << cli.error().err;
                EXPECT_NE(cli.error().err.find("cannot be used with '--" + std::string(a.name)),
                          std::string::npos)
                    << cli.error().err;
            } else {
                EXPECT_TRUE(cli) << label << "\n" << cli.error().err;
            }
        }
    }
}

TEST(CliParse, OnlyRepeatableOptionsMayBeGivenTwice) {
    for (const OptionInfo& info : kOptionInfo) {
        std::vector<std::string> owned = option_args(info);
        for (std::string& arg : option_args(info))
            owned.push_back(std::move(arg));
        const auto cli = parse(Args(owned.begin(), owned.end()));
        if (info.repeatable) {
            EXPECT_TRUE(cli) << info.name;
        } else {
            ASSERT_FALSE(cli) << info.name;
            EXPECT_NE(cli.error().err.find("cannot be given more than once"), std::string::npos)
                << cli.error().err;
        }
    }
}

// The help texts themselves are golden files of the end-to-end tests.
TEST(CliHelp, HelpEndsTheParseOnStandardOutput) {
    for (const std::string_view flag : {"-h", "--help"}) {
        // "--bogus" after the help flag shows that help ends the parse before the unknown option
        // is seen.
        const auto exit = parse({flag, "--bogus"});
        ASSERT_FALSE(exit);
        EXPECT_EQ(exit.error().status, 0);
        EXPECT_EQ(exit.error().err, "");
        EXPECT_TRUE(exit.error().out.starts_with("Find duplicated code in Python projects"));
    }
}

TEST(CliColor, EnvironmentVariables) {
    using V = std::optional<std::string_view>;
    struct Case {
        V no_color, clicolor_force, clicolor;
        ColorEnvironment expected;
    };
    // NO_COLOR counts only when non-empty. CLICOLOR_FORCE counts whenever present except as
    // exactly "0", so both "" and "00" force. CLICOLOR disables only as exactly "0". The three are
    // read independently.
    const Case cases[] = {
        {{}, {}, {}, {false, false, false}},
        {"", {}, {}, {false, false, false}},  // empty NO_COLOR does not count
        {"1", {}, {}, {true, false, false}},
        {"0", {}, {}, {true, false, false}},  // any non-empty value
        {{}, "", {}, {false, true, false}},   // empty CLICOLOR_FORCE forces
        {{}, "1", {}, {false, true, false}},
        {{}, "0", {}, {false, false, false}},
        {{}, "00", {}, {false, true, false}},
        {{}, {}, "0", {false, false, true}},
        {{}, {}, "1", {false, false, false}},
        {{}, {}, "", {false, false, false}},
        {"1", "1", "0", {true, true, true}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColorEnvironment::from_values(c.no_color, c.clicolor_force, c.clicolor),
                  c.expected)
            << c.no_color.value_or("-") << "/" << c.clicolor_force.value_or("-") << "/"
            << c.clicolor.value_or("-");
    }
}

TEST(CliColor, Decision) {
    struct Case {
        std::optional<ColorWhen> when;
        bool terminal;
        ColorEnvironment environment;
        bool expected;
    };
    const ColorEnvironment none{};
    const ColorEnvironment no_color{true, false, false};
    const ColorEnvironment force{false, true, false};
    const ColorEnvironment disabled{false, false, true};
    const ColorEnvironment force_and_disabled{false, true, true};
    const ColorEnvironment everything{true, true, true};
    // An explicit Never or Always wins outright, and Auto looks only at the terminal. With no
    // --color, NO_COLOR wins first, then CLICOLOR_FORCE, then CLICOLOR=0, then whether standard
    // output is a terminal.
    const Case cases[] = {
        {ColorWhen::Never, true, force, false},
        {ColorWhen::Always, false, no_color, true},
        {ColorWhen::Auto, true, no_color, true},  // auto looks only at the terminal
        {ColorWhen::Auto, false, force, false},
        {std::nullopt, true, none, true},
        {std::nullopt, false, none, false},
        {std::nullopt, true, no_color, false},
        {std::nullopt, false, force, true},
        {std::nullopt, true, disabled, false},
        {std::nullopt, false, force_and_disabled, true},  // force wins over CLICOLOR=0
        {std::nullopt, true, everything, false},          // NO_COLOR wins over force
    };
    for (const Case& c : cases) {
        RunContext context;
        context.stdout_is_terminal = c.terminal;
        context.color_environment = c.environment;
        EXPECT_EQ(decide_color(c.when, context), c.expected)
            << (c.when ? color_when_name(*c.when) : "none") << " terminal=" << c.terminal;
    }
}

TEST(CliContext, WithStdinSourceReplacesTheText) {
    RunContext context;
    context.stdout_is_terminal = true;
    // with_stdin_source returns a changed copy and leaves the source context untouched.
    const RunContext first = context.with_stdin_source("a");
    EXPECT_EQ(first.stdin_source, std::optional<std::string>("a"));
    EXPECT_FALSE(context.stdin_source);
    // An empty text is stored as present, not as absent, and the other fields carry over.
    const RunContext second = RunContext(first).with_stdin_source("");
    EXPECT_EQ(second.stdin_source, std::optional<std::string>(""));
    EXPECT_TRUE(second.stdout_is_terminal);
}

TEST(CliOutput, MissingLineEnd) {
    // missing_line_end yields what to append: "\n" unless the text is empty or already ends in a
    // newline.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},           {"a", "a\n"}, {"a\n", "a\n"},
        {"a\n\n", "a\n\n"}, {"\n", "\n"}, {"a\nb", "a\nb\n"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(std::string(text) + std::string(missing_line_end(text)), expected) << text;
}

// Feeds `bytes` through a pipe and reads it back as standard input would be.
Result<std::string, StdinReadError> read_through_pipe(std::string_view bytes) {
    // All bytes are written before any read, so the input must fit in the pipe's buffer or the
    // write would block.
    int fds[2];
    if (::pipe(fds) != 0) return fail(StdinReadError{"pipe"});
    const ssize_t written = ::write(fds[1], bytes.data(), bytes.size());
    ::close(fds[1]);
    auto text = read_all_text(fds[0]);
    ::close(fds[0]);
    // The length check comes after both closes, so the descriptors are released on every path.
    if (written != static_cast<ssize_t>(bytes.size())) return fail(StdinReadError{"short write"});
    return text;
}

TEST(CliOutput, ReadAllText) {
    EXPECT_EQ(*read_through_pipe(""), "");
    // Valid multi-byte UTF-8 passes through unchanged, while the lone byte 0xff is never valid
    // UTF-8 and is refused.
    EXPECT_EQ(*read_through_pipe("x = 1\n\xc3\xa9\n"), "x = 1\n\xc3\xa9\n");
    const auto invalid = read_through_pipe("x = '\xff'\n");
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().message(),
              "failed to read standard input: stream did not contain valid UTF-8");
    // -1 is never an open descriptor. Only the message prefix is checked, since the rest comes
    // from the system.
    const auto closed = read_all_text(-1);
    ASSERT_FALSE(closed);
    EXPECT_TRUE(closed.error().message().starts_with("failed to read standard input: "));
}

}  // namespace
}  // namespace dovo
