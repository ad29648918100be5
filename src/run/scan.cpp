#include "run/scan.h"

#include <string>
#include <utility>

#include "detection/corpus.h"
#include "detection/detect.h"
#include "preparation/source.h"
#include "reports/render.h"
#include "reports/report.h"
#include "reports/summary.h"

namespace dovo {
namespace {

Result<PreparedSources, OperationalError> prepare(const ScanPlan& plan,
                                                  std::vector<std::filesystem::path> files) {
    const std::vector<SourceInput> inputs = build_source_inputs(std::move(files), std::nullopt);
    return prepare_sources(inputs, plan.normalization, plan.workers, plan.project_root,
                           plan.failure_policy);
}

// Takes the per-file errors over from preparation.
ReportOptions report_options(const ScanPlan& plan, PreparedSources& prepared) {
    const bool complete = prepared.errors.empty();
    return ReportOptions{
        .analysis = plan.analysis,
        .errors = std::move(prepared.errors),
        .project_root = plan.project_root,
        .show_source = plan.show_source,
        .complete = complete,
    };
}

uint8_t scan_status(const ScanPlan& plan, const Report& report) {
    if (!report.complete) return 2;
    if (report.findings.empty()) return 0;
    return plan.fail_on_findings ? 1 : 0;
}

}  // namespace

Result<RunResult, OperationalError> run_scan(const ScanPlan& plan,
                                             std::vector<std::filesystem::path> files,
                                             StageObserver& observer) {
    if (auto feature = unavailable_feature(plan)) {
        return fail(make_operational_error(OperationalErrorKind::Internal,
                                           *feature + " is not available in this build yet"));
    }
    auto prepared =
        run_stage(observer, Stage::Preparation, [&] { return prepare(plan, std::move(files)); });
    if (!prepared) return fail(std::move(prepared).error());
    auto corpus = run_stage(observer, Stage::Corpus,
                            [&] { return build_corpus(std::move(prepared->files)); });
    if (!corpus) return fail(std::move(corpus).error());
    auto groups = run_stage(observer, Stage::Detection, [&] {
        return detect_duplicates(*corpus, plan.min_lines, plan.same_file);
    });
    if (!groups) return fail(std::move(groups).error());

    // The mode branch goes here: writing a baseline, its status and pruning
    // end the scan with their own results; the baseline and focus filters
    // narrow `groups` before the report.

    auto report = run_stage(observer, Stage::Report, [&] {
        return build_report(corpus->files, *groups, report_options(plan, *prepared));
    });
    if (!report) return fail(std::move(report).error());
    observer.report_built(*report);
    const Summary summary = run_stage(observer, Stage::Summary,
                                      [&] { return build_summary(*report, plan.ignore_files); });
    auto text = run_stage(observer, Stage::Render,
                          [&] { return render_scan(plan.format, *report, summary, plan.render); });
    if (!text) return fail(std::move(text).error());
    // Report targets (--report FORMAT=PATH) are rendered here through render_scan too.
    return make_run_result(std::move(*text), {}, scan_status(plan, *report));
}

}  // namespace dovo
