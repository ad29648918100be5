/*
 * Builds the ScanPlan that a scan runs from, out of the command line, the loaded settings and the
 * run context. resolve_scan_plan fills each field directly or through small helpers: one for
 * normalization flags, one for the scan mode and one for that mode's file. It also calls
 * analysis_metadata, which copies the settings the report echoes. analysis_metadata gets an empty
 * focus and no virtual source, so those fields start empty.
 */
#include "run/plan.h"

#include <utility>

#include "run/modes.h"

namespace dovo {
namespace {

// Each of the four ignore flags is copied one-to-one from the settings.
NormalizationMode normalization_mode(const Settings& settings) {
    return NormalizationMode{
        .ignore_comments = settings.ignore_comments,
        .ignore_docstrings = settings.ignore_docstrings,
        .ignore_imports = settings.ignore_imports,
        .ignore_signatures = settings.ignore_signatures,
    };
}

// The command line lets at most one baseline mode through.
ScanMode scan_mode(const Cli& cli) {
    // The checks run in the same order as in mode_baseline, so the mode and its file always come
    // from the same option.
    if (cli.write_baseline) return ScanMode::WriteBaseline;
    if (cli.baseline_status) return ScanMode::BaselineStatus;
    if (cli.prune_baseline) return ScanMode::PruneBaseline;
    return ScanMode::Report;
}

// With no baseline option set, this returns the unset prune_baseline, so Report mode gets no mode
// file.
std::optional<std::filesystem::path> mode_baseline(const Cli& cli) {
    if (cli.write_baseline) return cli.write_baseline;
    if (cli.baseline_status) return cli.baseline_status;
    return cli.prune_baseline;
}

}  // namespace

ScanPlan resolve_scan_plan(const Cli& cli, const RunContext& context, const LoadedSettings& loaded,
                           std::optional<std::filesystem::path> baseline) {
    const Settings& settings = loaded.settings;
    ScanPlan plan;
    plan.project_root = loaded.project_root;
    // This maps the flag the same way as ignore_files_of, so scans and other runs agree.
    plan.ignore_files = cli.no_ignore_files ? IgnoreFiles::Disregard : IgnoreFiles::Respect;
    plan.normalization = normalization_mode(settings);
    plan.failure_policy = cli.keep_going ? FailurePolicy::KeepGoing : FailurePolicy::StopAtFirst;
    plan.workers = cli.workers;
    plan.min_lines = settings.min_lines;
    plan.same_file = settings.same_file ? SameFile::Include : SameFile::Exclude;
    plan.settings = settings;
    // This reads baseline before it is moved into plan.baseline below, and needs failure_policy
    // already set, so the metadata records both.
    plan.analysis = analysis_metadata(loaded, baseline, {}, std::nullopt, plan.failure_policy);

    plan.format = effective_format(cli);
    plan.render.summary_only = cli.summary_only;
    // The colour choice depends on the run context as well as the flag, so the same flag can give
    // different results in different environments.
    plan.render.color = decide_color(cli.color, context) ? Color::On : Color::Off;
    plan.show_source = cli.show_source;
    // The command-line flag is inverted, so findings fail the run unless the user opts out.
    plan.fail_on_findings = !cli.no_fail_on_findings;

    plan.mode = scan_mode(cli);
    // This is the file the chosen mode reads or writes, kept apart from the effective baseline
    // that filters a report scan.
    plan.mode_baseline = mode_baseline(cli);
    plan.baseline = std::move(baseline);
    plan.focus = cli.focus;
    plan.report_targets = cli.report;
    plan.stdin_path = cli.stdin_path;
    plan.suppression_summary = cli.suppression_summary;
    plan.fail_on_stale = cli.fail_on_stale;
    return plan;
}

AnalysisMetadata analysis_metadata(const LoadedSettings& loaded,
                                   const std::optional<std::filesystem::path>& baseline,
                                   std::vector<std::string> focus,
                                   std::optional<std::string> virtual_source,
                                   FailurePolicy policy) {
    const Settings& settings = loaded.settings;
    AnalysisMetadata metadata;
    metadata.min_lines = settings.min_lines;
    metadata.ignore_comments = settings.ignore_comments;
    metadata.ignore_docstrings = settings.ignore_docstrings;
    metadata.ignore_imports = settings.ignore_imports;
    metadata.ignore_signatures = settings.ignore_signatures;
    metadata.same_file = settings.same_file;
    metadata.hidden = settings.hidden;
    metadata.exclude = settings.exclude;
    // Only whether a baseline is in effect is recorded, not its path.
    metadata.baseline_enabled = baseline.has_value();
    metadata.focus = std::move(focus);
    metadata.virtual_source = std::move(virtual_source);
    // keep_going is true only under FailurePolicy::KeepGoing.
    metadata.keep_going = policy == FailurePolicy::KeepGoing;
    return metadata;
}

}  // namespace dovo
