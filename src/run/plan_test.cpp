/*
 * Checks that analysis_metadata echoes settings and run choices, and that resolve_scan_plan maps
 * flags and settings onto plan fields. It also checks that each baseline option selects its mode
 * and file. Each test starts from default-constructed inputs, sets a few fields, and compares the
 * result with the fields expected.
 */
#include "run/plan.h"

#include <gtest/gtest.h>

#include <functional>

namespace dovo {
namespace {

// The first call sets non-default values and checks each is echoed; the second checks that default
// inputs give a default AnalysisMetadata.
TEST(AnalysisMetadata, EchoesSettingsAndRunChoices) {
    LoadedSettings loaded;
    loaded.project_root = "/p";
    loaded.settings.min_lines = 7;
    loaded.settings.ignore_docstrings = false;
    loaded.settings.same_file = false;
    loaded.settings.hidden = true;
    // The expectation uses the same unsorted order, so the exclude list must be echoed as given.
    loaded.settings.exclude = {"b/", "a/"};
    const AnalysisMetadata metadata =
        analysis_metadata(loaded, std::filesystem::path("/p/base.json"), {"src"}, "src/new.py",
                          FailurePolicy::KeepGoing);
    AnalysisMetadata expected;
    expected.min_lines = 7;
    expected.ignore_docstrings = false;
    expected.same_file = false;
    expected.hidden = true;
    expected.exclude = {"b/", "a/"};
    expected.baseline_enabled = true;
    expected.focus = {"src"};
    expected.virtual_source = "src/new.py";
    expected.keep_going = true;
    EXPECT_EQ(metadata, expected);
    // With default settings, no baseline, no focus and StopAtFirst, the result must equal a
    // default AnalysisMetadata, which ties the two types' defaults together.
    const AnalysisMetadata plain = analysis_metadata(LoadedSettings{}, std::nullopt, {},
                                                     std::nullopt, FailurePolicy::StopAtFirst);
    EXPECT_EQ(plain, AnalysisMetadata{});
}

TEST(ScanPlan, ResolvesTheCommandLineAndSettings) {
    LoadedSettings loaded;
    loaded.project_root = "/p";
    loaded.settings.min_lines = 9;
    loaded.settings.ignore_imports = false;
    loaded.settings.same_file = false;
    Cli cli;
    cli.keep_going = true;
    cli.workers = 3;
    // The json flag must come out as OutputFormat::Json through effective_format.
    cli.json = true;
    cli.summary_only = true;
    cli.no_fail_on_findings = true;
    cli.no_ignore_files = true;
    // With a default RunContext, Always still gives Color::On, while the plain Cli below gives
    // Off.
    cli.color = ColorWhen::Always;
    const ScanPlan plan = resolve_scan_plan(cli, RunContext{}, loaded, std::nullopt);
    EXPECT_EQ(plan.project_root, "/p");
    EXPECT_EQ(plan.ignore_files, IgnoreFiles::Disregard);
    EXPECT_FALSE(plan.normalization.ignore_imports);
    // ignore_comments is left at its settings default, so this checks that an unset value passes
    // through as true.
    EXPECT_TRUE(plan.normalization.ignore_comments);
    EXPECT_EQ(plan.failure_policy, FailurePolicy::KeepGoing);
    EXPECT_EQ(plan.workers, 3u);
    EXPECT_EQ(plan.min_lines, 9u);
    EXPECT_EQ(plan.same_file, SameFile::Exclude);
    EXPECT_TRUE(plan.analysis.keep_going);
    EXPECT_EQ(plan.format, OutputFormat::Json);
    EXPECT_TRUE(plan.render.summary_only);
    EXPECT_EQ(plan.render.color, Color::On);
    EXPECT_FALSE(plan.fail_on_findings);

    const ScanPlan plain = resolve_scan_plan(Cli{}, RunContext{}, loaded, std::nullopt);
    EXPECT_EQ(plain.failure_policy, FailurePolicy::StopAtFirst);
    EXPECT_EQ(plain.render.color, Color::Off);
    EXPECT_TRUE(plain.fail_on_findings);
    EXPECT_EQ(plain.mode, ScanMode::Report);
}

// At most one baseline mode passes the command line; its file is the one the
// mode reads or writes, apart from the effective baseline of a scan.
TEST(ScanPlan, ResolvesTheBaselineModeAndItsFile) {
    // Each case's setup changes a default Cli to set at most one baseline option.
    struct Case {
        std::function<void(Cli&)> setup;
        ScanMode mode;
        std::optional<std::filesystem::path> mode_baseline;
    };
    const Case cases[] = {
        {[](Cli&) {}, ScanMode::Report, std::nullopt},
        {[](Cli& c) { c.write_baseline = "w.json"; }, ScanMode::WriteBaseline, "w.json"},
        {[](Cli& c) { c.baseline_status = "s.json"; }, ScanMode::BaselineStatus, "s.json"},
        {[](Cli& c) { c.prune_baseline = "p.json"; }, ScanMode::PruneBaseline, "p.json"},
    };
    for (const Case& c : cases) {
        Cli cli;
        c.setup(cli);
        // Every case passes the same effective baseline, so plan.baseline and baseline_enabled
        // must stay fixed while only the mode and mode_baseline follow the option.
        const ScanPlan plan = resolve_scan_plan(cli, RunContext{}, LoadedSettings{}, "/p/b.json");
        EXPECT_EQ(plan.mode, c.mode);
        EXPECT_EQ(plan.mode_baseline, c.mode_baseline);
        EXPECT_EQ(plan.baseline, std::optional<std::filesystem::path>("/p/b.json"));
        EXPECT_TRUE(plan.analysis.baseline_enabled);
    }
}

}  // namespace
}  // namespace dovo
