#include "run/scan.h"

#include <string>
#include <string_view>
#include <utility>

#include "detection/corpus.h"
#include "detection/detect.h"
#include "preparation/source.h"
#include "reports/report.h"
#include "reports/summary.h"
#include "reports/summary_json.h"
#include "reports/text.h"
#include "run/app.h"

namespace dovo {
namespace {

// Options whose stages are not part of this build yet. A run that asks for
// one fails plainly rather than scanning as if it had not been given.
const char* unavailable_option(const ScanRequest& request) {
    const Cli& cli = request.cli;
    if (cli.stdin_path) return "--stdin-path";
    if (!cli.focus.empty()) return "--focus";
    if (!cli.report.empty()) return "--report";
    if (cli.write_baseline) return "--write-baseline";
    if (cli.baseline_status) return "--baseline-status";
    if (cli.prune_baseline) return "--prune-baseline";
    if (request.baseline) return "a baseline";
    if (cli.suppression_summary) return "--suppression-summary";
    if (cli.fail_on_stale) return "--fail-on-stale";
    if (request.format == OutputFormat::Markdown) return "markdown output";
    if (request.format == OutputFormat::Sarif) return "SARIF output";
    return nullptr;
}

NormalizationMode normalization_mode(const Settings& settings) {
    return NormalizationMode{
        .ignore_comments = settings.ignore_comments,
        .ignore_docstrings = settings.ignore_docstrings,
        .ignore_imports = settings.ignore_imports,
        .ignore_signatures = settings.ignore_signatures,
    };
}

Result<PreparedSources, OperationalError> prepare(const ScanRequest& request,
                                                  std::span<const SourceInput> inputs) {
    const NormalizationMode mode = normalization_mode(request.loaded.settings);
    const auto& root = request.loaded.project_root;
    return prepare_sources(
        inputs, mode, request.cli.workers, root,
        request.cli.keep_going ? FailurePolicy::KeepGoing : FailurePolicy::StopAtFirst);
}

Result<std::string, OperationalError> render_primary(const ScanRequest& request,
                                                     const Report& report, const Summary& summary) {
    const Color color = request.color ? Color::On : Color::Off;
    if (request.format == OutputFormat::Json) {
        if (request.cli.summary_only) {
            auto text = render_summary_json(summary);
            if (!text) {
                return fail(stage_error(OperationalErrorKind::Output,
                                        "failed to render summary JSON: ", text.error().message()));
            }
            return std::move(*text);
        }
        auto text = render_json(report);
        if (!text) {
            return fail(stage_error(OperationalErrorKind::Output,
                                    "failed to render JSON report: ", text.error().message()));
        }
        return std::move(*text);
    }
    if (request.cli.summary_only) return render_summary_only(summary, color);
    return render_text_with_summary(report.findings, summary, color);
}

uint8_t scan_status(const Cli& cli, const Report& report) {
    if (!report.complete) return 2;
    if (report.findings.empty()) return 0;
    return cli.no_fail_on_findings ? 0 : 1;
}

}  // namespace

Result<RunResult, OperationalError> run_scan(ScanRequest request) {
    if (const char* option = unavailable_option(request)) {
        return fail(
            make_operational_error(OperationalErrorKind::Internal,
                                   std::string(option) + " is not available in this build yet"));
    }
    const Cli& cli = request.cli;
    const Settings& settings = request.loaded.settings;

    const std::vector<SourceInput> inputs = build_source_inputs(std::move(request.files), {});
    const FailurePolicy policy =
        cli.keep_going ? FailurePolicy::KeepGoing : FailurePolicy::StopAtFirst;
    AnalysisMetadata metadata =
        analysis_metadata(request.loaded, request.baseline, {}, std::nullopt, policy);

    auto prepared = prepare(request, inputs);
    if (!prepared) return fail(std::move(prepared).error());

    auto corpus = build_corpus(std::move(prepared->files));
    if (!corpus) {
        return fail(stage_error(OperationalErrorKind::Internal,
                                "failed to build source corpus: ", corpus.error().message()));
    }
    auto groups = detect_duplicates(*corpus, settings.min_lines,
                                    settings.same_file ? SameFile::Include : SameFile::Exclude);
    if (!groups) {
        return fail(stage_error(OperationalErrorKind::Internal,
                                "failed to detect duplicates: ", groups.error().message()));
    }

    const bool complete = prepared->errors.empty();
    ReportOptions options{
        .analysis = std::move(metadata),
        .errors = std::move(prepared->errors),
        .project_root = request.loaded.project_root,
        .show_source = cli.show_source,
        .complete = complete,
    };
    auto report = build_report(corpus->files, *groups, options);
    if (!report) {
        return fail(stage_error(OperationalErrorKind::Internal,
                                "failed to build report: ", report.error().message()));
    }
    const Summary summary =
        build_summary(*report, cli.no_ignore_files ? IgnoreFiles::Disregard : IgnoreFiles::Respect);

    auto text = render_primary(request, *report, summary);
    if (!text) return fail(std::move(text).error());
    return make_run_result(std::move(*text), {}, scan_status(cli, *report));
}

}  // namespace dovo
