#include "run/scan.h"

#include <optional>
#include <string>
#include <utility>

#include "audit/suppression_command.h"
#include "baseline/baseline.h"
#include "baseline/baseline_filter.h"
#include "baseline/baseline_status.h"
#include "common/heap.h"
#include "detection/corpus.h"
#include "detection/detect.h"
#include "preparation/focus.h"
#include "reports/render.h"
#include "reports/report.h"
#include "reports/summary.h"
#include "run/output.h"

namespace dovo {
namespace {

constexpr size_t kTrimAfterLines = 2'000'000;

// What detection hands to the branch of the mode: the corpus owns the
// path-sorted files the groups point into.
struct Detected {
    Corpus corpus;
    std::vector<DuplicateGroup> groups;
    std::vector<OperationalError> file_errors;  // collected by --keep-going
    // Significant lines of all files, as the corpus builder counted them.
    std::optional<uint64_t> analyzed_lines;
};

Result<Detected, OperationalError> detect(const ScanPlan& plan, std::span<const SourceInput> inputs,
                                          StageObserver& observer) {
    // Only source display reads the whole sources after preparation.
    const SourceText source = plan.show_source ? SourceText::Keep : SourceText::Release;
    // With a pool of workers this thread, one of them, interns each file's
    // lines between files of its own as soon as it and those before it are
    // prepared. One thread has nothing to overlap: the corpus is built after.
    const bool overlap = preparation_threads(inputs.size(), plan.workers) > 0;
    CorpusBuilder builder(0, inputs.size());
    std::vector<PreparedFile> prepared;
    auto file_errors = run_stage(observer, Stage::Preparation, [&] {
        return prepare_sources_into(inputs, plan.normalization, plan.workers, plan.project_root,
                                    plan.failure_policy, source, [&](PreparedFile file) {
                                        if (overlap) {
                                            builder.add(std::move(file));
                                        } else {
                                            prepared.push_back(std::move(file));
                                        }
                                    });
    });
    if (!file_errors) return fail(std::move(file_errors).error());
    auto corpus = run_stage(observer, Stage::Corpus, [&] {
        return overlap ? std::move(builder).finish() : build_corpus(std::move(prepared));
    });
    if (!corpus) return fail(std::move(corpus).error());
    auto groups = run_stage(observer, Stage::Detection, [&] {
        return detect_duplicates(*corpus, plan.min_lines, plan.same_file);
    });
    if (!groups) return fail(std::move(groups).error());
    std::optional<uint64_t> analyzed_lines;
    if (!corpus->significant_before.empty()) analyzed_lines = corpus->significant_before.back();
    std::vector<uint32_t>().swap(corpus->significant_before);  // only detection reads it
    return Detected{std::move(*corpus), std::move(*groups), std::move(*file_errors),
                    analyzed_lines};
}

// The report's echo of the run: the settings, the resolved focus selectors
// and the path standard input stood for.
AnalysisMetadata analysis_of(const ScanPlan& plan, const FocusSet& focus,
                             const std::optional<VirtualSource>& virtual_source) {
    AnalysisMetadata analysis = plan.analysis;
    analysis.focus = focus.selectors;
    if (virtual_source) analysis.virtual_source = virtual_source->project_path;
    return analysis;
}

// --write-baseline: the baseline of every group found, written atomically.
Result<RunResult, OperationalError> write_baseline_mode(const ScanPlan& plan,
                                                        const Detected& detected) {
    const std::filesystem::path& path = *plan.mode_baseline;
    auto failure = [&](BaselineStage stage, std::string_view detail) {
        return baseline_stage_error(stage, detail, path, plan.project_root);
    };
    auto baseline = build_baseline(detected.corpus.files, detected.groups,
                                   baseline_normalization(plan.settings), plan.project_root);
    if (!baseline) return fail(failure(BaselineStage::Build, baseline.error().message()));
    auto written = write_baseline(path, *baseline);
    if (!written) return fail(failure(BaselineStage::Write, written.error().message()));
    return make_run_result({}, {}, 0);
}

// --baseline-status and --prune-baseline: the scan compared with the
// baseline file, pruned when asked, and the status report.
Result<RunResult, OperationalError> baseline_status_mode(const ScanPlan& plan, Detected detected) {
    const std::filesystem::path& path = *plan.mode_baseline;
    auto failure = [&](BaselineStage stage, std::string_view detail) {
        return baseline_stage_error(stage, detail, path, plan.project_root);
    };
    const BaselineNormalization normalization = baseline_normalization(plan.settings);
    auto stored = read_baseline(path, normalization);
    if (!stored) return fail(failure(BaselineStage::Load, stored.error().message()));
    auto comparison = compare_baseline(detected.corpus.files, std::move(detected.groups), *stored,
                                       normalization, plan.project_root);
    if (!comparison) return fail(failure(BaselineStage::Compare, comparison.error().message()));
    if (plan.mode == ScanMode::PruneBaseline) {
        auto pruned = write_pruned_baseline(path, *stored, comparison->pruned);
        if (!pruned) return fail(failure(pruned.error().stage, pruned.error().error.message()));
    }
    std::string text = render_baseline_status_text(*comparison);
    if (plan.format == OutputFormat::Json) {
        auto document = render_baseline_status_json(*comparison);
        if (!document) {
            return fail(failure(BaselineStage::RenderStatusJson, document.error().message()));
        }
        text = std::move(*document);
    }
    const StaleDebt stale = plan.fail_on_stale ? StaleDebt::Fail : StaleDebt::Accept;
    return make_run_result(std::move(text), {},
                           baseline_status_exit_code(comparison->summary, stale));
}

// A scan with a baseline reports only the groups the baseline does not
// accept; without one every group is active.
Result<std::vector<DuplicateGroup>, OperationalError> active_groups(const ScanPlan& plan,
                                                                    Detected& detected) {
    if (!plan.baseline) return std::move(detected.groups);
    auto failure = [&](BaselineStage stage, std::string_view detail) {
        return baseline_stage_error(stage, detail, *plan.baseline, plan.project_root);
    };
    const BaselineNormalization normalization = baseline_normalization(plan.settings);
    auto stored = read_baseline(*plan.baseline, normalization);
    if (!stored) return fail(failure(BaselineStage::Load, stored.error().message()));
    auto active = filter_active_groups(detected.corpus.files, std::move(detected.groups), *stored,
                                       normalization, plan.project_root);
    if (!active) return fail(failure(BaselineStage::Apply, active.error().message()));
    return std::move(*active);
}

// Each file a --keep-going text scan could not analyse, on standard error in
// the report's order: the text report itself has no place that names them.
std::string file_error_lines(const ScanPlan& plan, const Report& report) {
    if (plan.format != OutputFormat::Text) return {};
    std::string lines;
    for (const OperationalError& error : report.errors)
        lines += "error: " + terminal_text(error.message()) + "\n";
    return lines;
}

// The primary text and JSON summaries show only totals; every other
// document, and every report file, shows the findings.
bool shows_findings(const ScanPlan& plan, std::span<const ReportTarget> targets) {
    if (!targets.empty() || !plan.render.summary_only) return true;
    return plan.format != OutputFormat::Text && plan.format != OutputFormat::Json;
}

uint8_t scan_status(const ScanPlan& plan, const Report& report) {
    if (!report.complete) return 2;
    if (report.duplicate_groups == 0) return 0;
    return plan.fail_on_findings ? 1 : 0;
}

}  // namespace

Result<RunResult, OperationalError> run_scan(const ScanPlan& plan,
                                             std::vector<std::filesystem::path> files,
                                             std::optional<VirtualSource> virtual_source,
                                             StageObserver& observer) {
    // Options that name files are checked against the inputs before any
    // source is read, so a bad one costs no analysis.
    const std::vector<SourceInput> inputs = build_source_inputs(std::move(files), virtual_source);
    auto targets = run_stage(observer, Stage::ReportTargets, [&] {
        return resolve_report_targets(plan.report_targets, inputs, plan.baseline);
    });
    if (!targets) return fail(std::move(targets).error());
    auto focus = run_stage(observer, Stage::Focus,
                           [&] { return resolve_focus(plan.focus, inputs, plan.project_root); });
    if (!focus) return fail(std::move(focus).error());

    auto detected = detect(plan, inputs, observer);
    if (!detected) return fail(std::move(detected).error());

    switch (plan.mode) {
        case ScanMode::WriteBaseline:
            return write_baseline_mode(plan, *detected);
        case ScanMode::BaselineStatus:
        case ScanMode::PruneBaseline:
            return baseline_status_mode(plan, std::move(*detected));
        case ScanMode::Report:
            break;
    }

    auto active =
        run_stage(observer, Stage::Baseline, [&] { return active_groups(plan, *detected); });
    if (!active) return fail(std::move(active).error());
    std::vector<DuplicateGroup> groups =
        focus->filter_groups(detected->corpus.files, std::move(*active), plan.project_root);

    const bool complete = detected->file_errors.empty();
    ReportOptions options{
        .analysis = analysis_of(plan, *focus, virtual_source),
        .errors = std::move(detected->file_errors),
        .project_root = plan.project_root,
        .show_source = plan.show_source,
        .complete = complete,
        .source_lines = detected->corpus.source_lines,
        .analyzed_lines = detected->analyzed_lines,
        .workers = plan.workers,
    };
    // Without a document that shows the findings, the summary is counted
    // straight from the groups; its errors are still the report's.
    std::optional<Summary> counted_summary;
    auto report = run_stage(observer, Stage::Report, [&]() -> Result<Report, ReportError> {
        if (shows_findings(plan, *targets)) {
            return build_report(detected->corpus.files, groups, options);
        }
        auto totals = build_report_totals(detected->corpus.files, groups, options);
        if (!totals) return totals;
        auto summary = build_summary_from_groups(*totals, detected->corpus.files, groups,
                                                 plan.project_root, plan.ignore_files);
        if (!summary) return fail(std::move(summary).error());
        counted_summary = std::move(*summary);
        return totals;
    });
    if (!report) return fail(std::move(report).error());
    // The report owns all it shows: the files and groups go before the
    // documents are rendered, which can be several times their size.
    groups = {};
    const size_t corpus_lines = detected->corpus.tokens.size();
    detected->corpus = Corpus{};
    // Large files were many small blocks; their pages go back before the
    // document's buffer takes as many again. A small corpus is not worth
    // the walk of the heap.
    if (corpus_lines >= kTrimAfterLines) release_free_memory();
    observer.report_built(*report);
    const Summary summary = run_stage(observer, Stage::Summary, [&] {
        if (counted_summary) return std::move(*counted_summary);
        return build_summary(*report, plan.ignore_files);
    });

    std::optional<SuppressionSummary> suppressions;
    if (plan.suppression_summary || plan.fail_on_stale) {
        auto audited = run_stage(observer, Stage::SuppressionAudit, [&] {
            return audit_scan_suppressions(SuppressionAuditRequest{
                inputs, plan.settings, plan.project_root, plan.workers, plan.ignore_files});
        });
        if (!audited) return fail(std::move(audited).error());
        suppressions = std::move(*audited);
    }

    auto text = run_stage(observer, Stage::Render, [&] {
        return render_document(plan.format, RenderTarget::Primary, *report, summary, plan.render);
    });
    if (!text) return fail(std::move(text).error());
    std::string out = std::move(**text);
    if (suppressions && plan.format == OutputFormat::Text) {
        out = append_suppression_summary(std::move(out), *suppressions);
    }
    auto written = run_stage(observer, Stage::ReportFiles, [&] {
        return write_report_targets(*targets, *report, summary, plan.project_root);
    });
    if (!written) return fail(std::move(written).error());

    uint8_t status = scan_status(plan, *report);
    if (suppressions) status = scan_status_with_stale(status, *suppressions, plan.fail_on_stale);
    return make_run_result(std::move(out), file_error_lines(plan, *report), status);
}

}  // namespace dovo
