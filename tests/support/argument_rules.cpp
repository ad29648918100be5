/*
 * Builds the command-line rows shared by the parser, mode-rule and end-to-end tests once, and
 * hands out views of them. Four small constructors fill an ArgumentRow for each outcome, and
 * build_rows lists the rows grouped by outcome: immediate exits, parser refusals, mode-rule
 * refusals and accepted combinations. argument_rows keeps the table in a function-local static, so
 * every caller sees the same rows in the same order. rows_past_the_parser copies out the rows that
 * get beyond the option parser, and PrintTo lets gtest show a row by its name.
 */
#include "support/argument_rules.h"

#include <utility>

namespace dovo {
namespace {

using Args = std::vector<std::string>;

// Passed as the last argument of rule and accepted to mark rows whose run writes JSON, so a reader
// sees what a bare true would mean at the call site.
constexpr bool kJson = true;

// Rows for help or version. Here text is the exact expected standard output, newline included.
// json keeps its default of false because these runs stop before any output format applies.
ArgumentRow exits(std::string name, Args args, std::string out) {
    return {std::move(name), std::move(args), ArgumentOutcome::Exit, std::move(out)};
}

// Parser refusals never set json, which keeps the rule that usage errors are never JSON documents
// even for rows that pass --json. text is the bare message the parser reports.
ArgumentRow usage(std::string name, Args args, std::string message) {
    return {std::move(name), std::move(args), ArgumentOutcome::UsageError, std::move(message)};
}

// A mode-rule refusal. json defaults to false and is set to kJson only when the arguments ask for
// JSON output, through --json or --format json. On those rows the error is expected as the JSON
// error document rather than as plain text.
ArgumentRow rule(std::string name, Args args, std::string message, bool json = false) {
    return {std::move(name), std::move(args), ArgumentOutcome::RuleError, std::move(message), json};
}

// text stays empty because an accepted row has no expected message. Only the json flag remains,
// telling the end-to-end run which kind of output to expect once configuration is read.
ArgumentRow accepted(std::string name, Args args, bool json = false) {
    return {std::move(name), std::move(args), ArgumentOutcome::Accepted, "", json};
}

// Within the mode-rule group the rows follow the order in which the rules are checked, and a row
// expects the first rule that applies. For example, earlier_rule_wins passes --summary-only,
// --suppression-summary and sarif together, and it expects the --summary-only message. Moving rows
// or adding a rule out of order changes which message such a row should carry. Names must stay
// valid test names, as the header requires.
std::vector<ArgumentRow> build_rows() {
    // Message tails repeated after the "invalid value" prefix of several rows. A wording change in
    // the parser is then made in one place here.
    const std::string not_count = "worker count must be a positive integer or 'auto'";
    // 4294967295 is the largest 32-bit unsigned value, so the 4294967296 in min_lines_out_of_range
    // is the first value past the range. -1 falls off the other end.
    const std::string lines_range = "must be a decimal integer from 0 to 4294967295";
    // The non-UTF-8 rows pass a raw 0xFF byte in the argument, while the expected message spells
    // it as the four characters \xFF. The parser must therefore escape such bytes when it echoes a
    // value back. The --workers -1 row expects a missing-value error rather than a range error,
    // because a separate value beginning with '-' is read as an option and must be written in the
    // --workers=VALUE form.
    return {
        // Version wins over everything after it, even options it does not know.
        exits("version", {"--version"}, "dovo 2.2.2\n"),
        exits("short_version", {"-V"}, "dovo 2.2.2\n"),
        exits("version_before_unknown_option", {"--json", "--version", "--bogus"}, "dovo 2.2.2\n"),
        exits("short_version_before_unknown_option", {"--json", "-V", "--bogus"}, "dovo 2.2.2\n"),

        // Values the parser refuses. Usage errors are never JSON documents.
        usage("workers_zero", {"--workers", "0"},
              "invalid value \"0\" for '--workers <N|auto>': worker count must be at least 1"),
        usage("workers_negative_in_equals_form", {"--workers=-1"},
              "invalid value \"-1\" for '--workers <N|auto>': " + not_count),
        usage("workers_negative_with_json", {"--json", "--workers=-1"},
              "invalid value \"-1\" for '--workers <N|auto>': " + not_count),
        usage("workers_not_a_number", {"--workers", "2x"},
              "invalid value \"2x\" for '--workers <N|auto>': " + not_count),
        usage("workers_value_that_looks_like_an_option", {"--workers", "-1"},
              "missing value for '--workers <N|auto>' (a value that begins with '-' is given as "
              "'--workers=VALUE')"),
        usage("min_lines_negative", {"--min-lines=-1"},
              "invalid value \"-1\" for '--min-lines <N>': " + lines_range),
        usage("min_lines_out_of_range", {"--min-lines", "4294967296"},
              "invalid value \"4294967296\" for '--min-lines <N>': " + lines_range),
        usage("format_unknown", {"--format", "JSON"},
              "invalid value \"JSON\" for '--format <FORMAT>': possible values: text, json, "
              "markdown, sarif"),
        usage("color_unknown", {"--color", "yes"},
              "invalid value \"yes\" for '--color <WHEN>': possible values: auto, always, never"),
        usage("exclude_not_utf8", {"--exclude", "a\xff"},
              "invalid value \"a\\xFF\" for '--exclude <PATTERN>': not valid UTF-8"),
        usage("report_not_utf8", {"--report", "json=\xff"},
              "invalid value \"json=\\xFF\" for '--report <FORMAT=PATH>': not valid UTF-8"),
        usage("config_empty", {"--config", ""}, "empty value for '--config <PATH>'"),
        usage("focus_empty", {"--focus="}, "empty value for '--focus <PATH>'"),
        usage("path_empty", {""}, "empty value for '[PATH]...'"),
        usage("flag_with_value", {"--json=yes"}, "'--json' takes no value"),
        usage("unknown_long_option", {"--jsno"}, "unknown option \"--jsno\""),
        usage("unknown_option_near_a_real_one", {"--min-line", "4"},
              "unknown option \"--min-line\""),
        usage("unknown_short_option", {"-j"}, "unknown option \"-j\""),

        // Options that may not be combined.
        usage("json_with_format", {"--json", "--format", "text"},
              "'--format <FORMAT>' cannot be used with '--json'"),
        usage("config_with_no_config", {"--config", "a.toml", "--no-config"},
              "'--no-config' cannot be used with '--config <PATH>'"),
        usage("ignore_comments_both_ways", {"--ignore-comments", "--no-ignore-comments"},
              "'--no-ignore-comments' cannot be used with '--ignore-comments'"),
        usage("two_administrative_modes", {"--show-config", "--baseline-status", "b.json"},
              "'--baseline-status <PATH>' cannot be used with '--show-config'"),
        usage("capabilities_with_json", {"--capabilities", "--json"},
              "'--capabilities' must be the only argument"),
        usage("capabilities_with_path", {"--capabilities", "."},
              "'--capabilities' must be the only argument"),
        usage("capabilities_with_end_of_options", {"--capabilities", "--"},
              "'--capabilities' must be the only argument"),
        usage("capabilities_twice", {"--capabilities", "--capabilities"},
              "'--capabilities' cannot be given more than once"),

        // The mode rules, in the order they are checked; the first that
        // applies is reported.
        rule("summary_only_sarif", {"--summary-only", "--format", "sarif"},
             "--summary-only supports only text or JSON primary output"),
        rule("summary_only_markdown", {"--summary-only", "--format", "markdown"},
             "--summary-only supports only text or JSON primary output"),
        rule("earlier_rule_wins", {"--summary-only", "--suppression-summary", "--format", "sarif"},
             "--summary-only supports only text or JSON primary output"),
        rule("suppression_summary_markdown", {"--suppression-summary", "--format", "markdown"},
             "--suppression-summary is only valid with text output"),
        rule("suppression_summary_json", {"--suppression-summary", "--json"},
             "--suppression-summary is only valid with text output", kJson),
        rule("fail_on_stale_prune", {"--prune-baseline", "b.json", "--fail-on-stale"},
             "--fail-on-stale is not valid with --prune-baseline"),
        rule("fail_on_stale_prune_json",
             {"--prune-baseline", "b.json", "--fail-on-stale", "--json"},
             "--fail-on-stale is not valid with --prune-baseline", kJson),
        rule("fail_on_stale_write_baseline", {"--write-baseline", "b.json", "--fail-on-stale"},
             "--fail-on-stale is not valid with --write-baseline"),
        rule("fail_on_stale_show_config", {"--show-config", "--fail-on-stale"},
             "--fail-on-stale is not valid with --show-config"),
        rule("fail_on_stale_list_files_json", {"--list-files", "--fail-on-stale", "--json"},
             "--fail-on-stale is not valid with --list-files", kJson),
        rule("suppression_summary_stdin", {"--suppression-summary", "--stdin-path", "x.py"},
             "--suppression-summary is not valid with --stdin-path"),
        // With --suppression-summary the audit rules name that option.
        rule("fail_on_stale_with_summary_and_stdin_names_summary",
             {"--fail-on-stale", "--suppression-summary", "--stdin-path", "x.py"},
             "--suppression-summary is not valid with --stdin-path"),
        rule("suppression_summary_keep_going", {"--suppression-summary", "--keep-going"},
             "--suppression-summary is not valid with --keep-going"),
        rule("fail_on_stale_stdin", {"--fail-on-stale", "--stdin-path", "x.py"},
             "--fail-on-stale is not valid with --stdin-path"),
        rule("fail_on_stale_stdin_json", {"--fail-on-stale", "--stdin-path", "x.py", "--json"},
             "--fail-on-stale is not valid with --stdin-path", kJson),
        rule("fail_on_stale_keep_going", {"--fail-on-stale", "--keep-going"},
             "--fail-on-stale is not valid with --keep-going"),
        rule("fail_on_stale_keep_going_json", {"--fail-on-stale", "--keep-going", "--json"},
             "--fail-on-stale is not valid with --keep-going", kJson),
        rule("list_files_show_source", {"--list-files", "--show-source"},
             "--show-source is not valid with --list-files"),
        rule("show_config_show_source_json", {"--show-config", "--show-source", "--json"},
             "--show-source is not valid with --show-config", kJson),
        rule("baseline_status_color", {"--baseline-status", "b.json", "--color", "never"},
             "--color is not valid with --baseline-status"),
        rule("prune_color_json", {"--prune-baseline", "b.json", "--color", "always", "--json"},
             "--color is not valid with --prune-baseline", kJson),
        rule("show_config_markdown", {"--show-config", "--format", "markdown"},
             "--show-config supports only text or JSON output"),
        rule("baseline_status_sarif", {"--baseline-status", "b.json", "--format", "sarif"},
             "--baseline-status supports only text or JSON output"),
        rule("prune_sarif", {"--prune-baseline", "b.json", "--format", "sarif"},
             "--prune-baseline supports only text or JSON output"),
        rule("color_markdown_scan", {"--color", "always", "--format", "markdown"},
             "--color is only valid with text output"),
        rule("color_always_json_scan", {"--color", "always", "--json"},
             "--color is only valid with text output", kJson),
        rule("color_auto_json_scan", {"--color", "auto", "--json"},
             "--color is only valid with text output", kJson),
        rule("color_auto_format_json", {"--color", "auto", "--format", "json"},
             "--color is only valid with text output", kJson),

        // Combinations every rule lets through.
        accepted("plain_scan", {}),
        accepted("summary_only_json", {"--summary-only", "--json"}, kJson),
        accepted("suppression_summary_format_text", {"--suppression-summary", "--format", "text"}),
        accepted("fail_on_stale_baseline_status",
                 {"--fail-on-stale", "--baseline-status", "b.json"}),
        accepted("fail_on_stale_scan", {"--fail-on-stale"}),
        accepted("show_config_json", {"--show-config", "--json"}, kJson),
        accepted("color_text_scan", {"--color", "always", "--format", "text"}),
        accepted("write_baseline_scan", {"--write-baseline", "b.json"}),
    };
}

}  // namespace

// Built on the first call and kept for the rest of the program. The language guarantees the static
// is initialised once even with concurrent first callers, and the returned reference stays valid
// for every later call.
const std::vector<ArgumentRow>& argument_rows() {
    static const std::vector<ArgumentRow> rows = build_rows();
    return rows;
}

// Copies the RuleError and Accepted rows in table order and drops Exit and UsageError rows, since
// the parser stops on those before the mode rules run. Each call returns a fresh vector that the
// caller owns.
std::vector<ArgumentRow> rows_past_the_parser() {
    std::vector<ArgumentRow> rows;
    for (const ArgumentRow& row : argument_rows()) {
        if (row.outcome == ArgumentOutcome::RuleError || row.outcome == ArgumentOutcome::Accepted) {
            rows.push_back(row);
        }
    }
    return rows;
}

// gtest calls this overload to print a parameter value. Failure messages then name the row instead
// of dumping the struct's bytes.
void PrintTo(const ArgumentRow& row, std::ostream* out) {
    *out << row.name;
}

}  // namespace dovo
