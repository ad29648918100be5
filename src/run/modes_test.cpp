#include "run/modes.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "support/argument_rules.h"

namespace dovo {
namespace {

// The shared rows of command-line rules that pass the parser, through the
// mode rules: each is refused with its message or let through.
class ModeRules : public ::testing::TestWithParam<ArgumentRow> {};

TEST_P(ModeRules, FirstFailingRuleWins) {
    const ArgumentRow& row = GetParam();
    const std::vector<std::string_view> args(row.args.begin(), row.args.end());
    const auto cli = parse_cli(args, 8);
    ASSERT_TRUE(cli) << cli.error().err;
    // The end-to-end tests expect the error document exactly for these rows.
    EXPECT_EQ(effective_format(*cli) == OutputFormat::Json, row.json);
    const auto error = check_mode_rules(*cli);
    if (row.outcome == ArgumentOutcome::Accepted) {
        EXPECT_FALSE(error.has_value()) << error->message();
        return;
    }
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message(), row.text);
    EXPECT_EQ(error->kind, OperationalErrorKind::Configuration);
    EXPECT_FALSE(error->path.has_value());
}

INSTANTIATE_TEST_SUITE_P(Rows, ModeRules, ::testing::ValuesIn(rows_past_the_parser()),
                         [](const auto& row_info) { return row_info.param.name; });

// The parser refuses two administrative modes together, so only a Cli built
// by hand shows which one the rules name: --baseline-status comes first.
TEST(ModeRulesBeyondTheParser, BaselineStatusIsNamedBeforeShowConfig) {
    Cli cli;
    cli.show_config = true;
    cli.baseline_status = "b.json";
    cli.show_source = true;
    const auto error = check_mode_rules(cli);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message(), "--show-source is not valid with --baseline-status");
}

TEST(ModeValues, EffectiveFormatAndModes) {
    Cli cli;
    EXPECT_EQ(effective_format(cli), OutputFormat::Text);
    EXPECT_EQ(run_mode(cli), std::nullopt);
    cli.format = OutputFormat::Sarif;
    EXPECT_EQ(effective_format(cli), OutputFormat::Sarif);
    cli.json = true;
    EXPECT_EQ(effective_format(cli), OutputFormat::Json);
    cli.write_baseline = "w.json";
    EXPECT_EQ(administrative_mode(cli), std::nullopt);
    EXPECT_EQ(run_mode(cli), "--write-baseline");
    cli.list_files = true;
    EXPECT_EQ(run_mode(cli), "--list-files");
    cli.prune_baseline = "p.json";
    EXPECT_EQ(administrative_mode(cli), "--prune-baseline");
}

}  // namespace
}  // namespace dovo
