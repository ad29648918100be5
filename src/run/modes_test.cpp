/*
 * Drives check_mode_rules through a table of command lines and checks that the exact first failing
 * message comes back, or that none does. Each row builds its command line with a lambda that sets
 * fields on a default Cli. A second test steps one Cli through effective_format,
 * administrative_mode and run_mode, adding options one at a time so each precedence shows. The
 * table is the main record of which combinations are refused and which rule wins when several
 * apply.
 */
#include "run/modes.h"

#include <gtest/gtest.h>

#include <functional>

namespace dovo {
namespace {

// One table row: a name used as the test suffix, the fields to set, and the expected message.
struct RuleCase {
    const char* name;
    std::function<void(Cli&)> setup;
    const char* expected;  // nullptr: every rule passes
};

class ModeRules : public ::testing::TestWithParam<RuleCase> {};

// Besides matching the message, each failure must be a Configuration error with no path.
TEST_P(ModeRules, FirstFailingRuleWins) {
    Cli cli;
    GetParam().setup(cli);
    const auto error = check_mode_rules(cli);
    if (GetParam().expected == nullptr) {
        // The streamed message is evaluated only when the expectation fails, which is exactly when
        // error holds a value.
        EXPECT_FALSE(error.has_value()) << error->message;
        return;
    }
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message, GetParam().expected);
    EXPECT_EQ(error->kind, OperationalErrorKind::Configuration);
    EXPECT_FALSE(error->path.has_value());
}

// Any path serves here, since the rules only look at whether the baseline options are present.
const std::filesystem::path b = "b.json";

// Rows mostly come in pairs of a refused case and an allowed neighbour, such as SARIF versus JSON
// with --summary-only, so each rule's boundary is fixed on both sides.
const RuleCase rule_cases[] = {
    {"plain_scan", [](Cli&) {}, nullptr},
    {"summary_only_sarif",
     [](Cli& c) {
         c.summary_only = true;
         c.format = OutputFormat::Sarif;
     },
     "--summary-only supports only text or JSON primary output"},
    {"summary_only_markdown",
     [](Cli& c) {
         c.summary_only = true;
         c.format = OutputFormat::Markdown;
     },
     "--summary-only supports only text or JSON primary output"},
    {"summary_only_json",
     [](Cli& c) {
         c.summary_only = true;
         c.json = true;
     },
     nullptr},
    {"suppression_summary_json",
     [](Cli& c) {
         c.suppression_summary = true;
         c.json = true;
     },
     "--suppression-summary is only valid with text output"},
    {"suppression_summary_format_text",
     [](Cli& c) {
         c.suppression_summary = true;
         c.format = OutputFormat::Text;
     },
     nullptr},
    {"fail_on_stale_baseline_status",
     [](Cli& c) {
         // With --baseline-status, stale_audit is off, so neither the mode rule nor the
         // --stdin-path and --keep-going rules for --fail-on-stale apply.
         c.fail_on_stale = true;
         c.baseline_status = b;
     },
     nullptr},
    {"fail_on_stale_prune",
     [](Cli& c) {
         c.fail_on_stale = true;
         c.prune_baseline = b;
     },
     "--fail-on-stale is not valid with --prune-baseline"},
    {"fail_on_stale_write_baseline",
     [](Cli& c) {
         c.fail_on_stale = true;
         c.write_baseline = b;
     },
     "--fail-on-stale is not valid with --write-baseline"},
    {"fail_on_stale_show_config",
     [](Cli& c) {
         c.fail_on_stale = true;
         c.show_config = true;
     },
     "--fail-on-stale is not valid with --show-config"},
    {"fail_on_stale_scan", [](Cli& c) { c.fail_on_stale = true; }, nullptr},
    {"suppression_summary_stdin",
     [](Cli& c) {
         c.suppression_summary = true;
         c.stdin_path = "x.py";
     },
     "--suppression-summary is not valid with --stdin-path"},
    {"suppression_summary_keep_going",
     [](Cli& c) {
         c.suppression_summary = true;
         c.keep_going = true;
     },
     "--suppression-summary is not valid with --keep-going"},
    {"fail_on_stale_stdin",
     [](Cli& c) {
         c.fail_on_stale = true;
         c.stdin_path = "x.py";
     },
     "--fail-on-stale is not valid with --stdin-path"},
    {"fail_on_stale_keep_going",
     [](Cli& c) {
         c.fail_on_stale = true;
         c.keep_going = true;
     },
     "--fail-on-stale is not valid with --keep-going"},
    {"fail_on_stale_with_summary_and_stdin_names_summary",
     [](Cli& c) {
         // Both --fail-on-stale and --suppression-summary reject --stdin-path. The summary rule is
         // checked earlier, and stale_audit is off while --suppression-summary is given, so the
         // summary option is named.
         c.fail_on_stale = true;
         c.suppression_summary = true;
         c.stdin_path = "x.py";
     },
     "--suppression-summary is not valid with --stdin-path"},
    {"list_files_show_source",
     [](Cli& c) {
         c.list_files = true;
         c.show_source = true;
     },
     "--show-source is not valid with --list-files"},
    {"baseline_status_color",
     [](Cli& c) {
         c.baseline_status = b;
         c.color = ColorWhen::Never;
     },
     "--color is not valid with --baseline-status"},
    {"show_config_markdown",
     [](Cli& c) {
         c.show_config = true;
         c.format = OutputFormat::Markdown;
     },
     "--show-config supports only text or JSON output"},
    {"prune_sarif",
     [](Cli& c) {
         c.prune_baseline = b;
         c.format = OutputFormat::Sarif;
     },
     "--prune-baseline supports only text or JSON output"},
    {"show_config_json",
     [](Cli& c) {
         c.show_config = true;
         c.json = true;
     },
     nullptr},
    {"baseline_status_named_before_show_config",
     [](Cli& c) {
         // administrative_mode checks --baseline-status before --show-config, so --baseline-status
         // is the mode named in the message.
         c.show_config = true;
         c.baseline_status = b;
         c.show_source = true;
     },
     "--show-source is not valid with --baseline-status"},
    {"color_markdown_scan",
     [](Cli& c) {
         // In a scan, --color needs text output; --color with an administrative mode is refused by
         // an earlier, different rule.
         c.color = ColorWhen::Always;
         c.format = OutputFormat::Markdown;
     },
     "--color is only valid with text output"},
    {"color_json_scan",
     [](Cli& c) {
         // Even the automatic color choice counts as given, so a JSON scan refuses it.
         c.color = ColorWhen::Auto;
         c.json = true;
     },
     "--color is only valid with text output"},
    {"color_text_scan",
     [](Cli& c) {
         c.color = ColorWhen::Always;
         c.format = OutputFormat::Text;
     },
     nullptr},
    {"write_baseline_scan_rules_pass", [](Cli& c) { c.write_baseline = b; }, nullptr},
    {"two_failures_report_the_first",
     [](Cli& c) {
         // --summary-only with SARIF and --suppression-summary with non-text output both fail; the
         // rule checked first is the one reported.
         c.summary_only = true;
         c.suppression_summary = true;
         c.format = OutputFormat::Sarif;
     },
     "--summary-only supports only text or JSON primary output"},
};

// The name lambda makes each row's name the test suffix, so names must be unique and consist only
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, ModeRules, ::testing::ValuesIn(rule_cases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ModeValues, EffectiveFormatAndModes) {
    Cli cli;
    EXPECT_EQ(effective_format(cli), OutputFormat::Text);
    EXPECT_EQ(run_mode(cli), std::nullopt);
    cli.format = OutputFormat::Sarif;
    EXPECT_EQ(effective_format(cli), OutputFormat::Sarif);
    cli.json = true;
    EXPECT_EQ(effective_format(cli), OutputFormat::Json);
    // --write-baseline alone is a run mode but not an administrative one.
    cli.write_baseline = "w.json";
    EXPECT_EQ(administrative_mode(cli), std::nullopt);
    EXPECT_EQ(run_mode(cli), "--write-baseline");
    // An administrative option outranks --write-baseline in run_mode.
    cli.list_files = true;
    EXPECT_EQ(run_mode(cli), "--list-files");
    // --prune-baseline is checked before --list-files, so it is the one named when both are given.
    cli.prune_baseline = "p.json";
    EXPECT_EQ(administrative_mode(cli), "--prune-baseline");
}

}  // namespace
}  // namespace dovo
