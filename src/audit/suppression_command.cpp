/*
 * Prepares each source input for a suppression audit, either on the calling thread or on a worker
 * pool, stops at the first failure in input order, and judges the regions of the prepared files.
 * audit_suppressions runs preparation through prepare_sources_for_audit, prepare_all and
 * prepare_one, then builds the status. run_suppression_status renders that status as text or JSON
 * and sets an exit status, while audit_scan_suppressions keeps only the summary counts. The other
 * helpers check the mode's options and fold stale regions into a scan's text and status.
 */
#include "audit/suppression_command.h"

#include <atomic>
#include <exception>
#include <new>
#include <string_view>
#include <utility>

#include "audit/suppression_render.h"
#include "common/path_text.h"
#include "common/thread_pool.h"
#include "preparation/normalize.h"
#include "selection/project_path.h"

namespace dovo {
namespace {

using AuditPrepareResult = Result<AuditPreparedFile, OperationalError>;

// The serial path and the pool path both prepare through here, so every input goes through
// prepare_guarded in the same way.
AuditPrepareResult prepare_one(const SourceInput& input, NormalizationMode mode,
                               const std::filesystem::path& root) {
    return prepare_guarded<AuditPreparedFile>(
        input, root, [&] { return prepare_source_for_audit(input, mode, root); });
}

// The one place the audit reaches the thread pool.
template <typename F>
Result<std::vector<AuditPrepareResult>, OperationalError> map_on_pool(size_t count, size_t threads,
                                                                      F fn) {
    auto results = parallel_map<AuditPrepareResult>(count, threads, std::move(fn));
    // A pool that cannot be created becomes an internal error whose message keeps the pool's own
    // message.
    if (!results) {
        return fail(
            make_operational_error(OperationalErrorKind::Internal,
                                   "failed to create worker pool: " + results.error().message()));
    }
    return std::move(*results);
}

// Per-input results in input order; an input after a known failure is not
// prepared, since only the first failure in input order is reported.
Result<std::vector<AuditPrepareResult>, OperationalError> prepare_all(
    std::span<const SourceInput> inputs, NormalizationMode mode, size_t threads,
    const std::filesystem::path& root) {
    // With zero threads the calling thread prepares the inputs in order and stops at the first
    // failure. The list can then be shorter than the inputs, and it ends with that failure.
    if (threads == 0) {
        std::vector<AuditPrepareResult> results;
        for (const SourceInput& input : inputs) {
            results.push_back(prepare_one(input, mode, root));
            if (!results.back()) break;
        }
        return results;
    }
    // inputs.size() means no failure yet, and the value only ever drops, to the lowest failing
    // index seen. A task whose index lies above it skips preparing and returns a placeholder
    // error. With inputs 0 to 9, if input 3 fails, a task for input 7 that starts afterwards is
    // skipped. A task for input 3 itself, or one already running, still prepares.
    std::atomic<size_t> first_failure{inputs.size()};
    return map_on_pool(inputs.size(), threads, [&](size_t i) {
        if (i > first_failure.load()) {
            // Never reached by collection: an earlier input failed.
            return AuditPrepareResult(fail(make_operational_error(
                OperationalErrorKind::Internal, "not prepared after an earlier failure")));
        }
        AuditPrepareResult result = prepare_one(inputs[i], mode, root);
        if (!result) {
            size_t seen = first_failure.load();
            // The weak compare-exchange reloads seen after each failed attempt and retries while i
            // is still lower. Failures at 5 and 3 therefore leave 3, whatever order they arrive
            // in.
            while (i < seen && !first_failure.compare_exchange_weak(seen, i)) {
            }
        }
        return result;
    });
}

NormalizationMode normalization_mode(const Settings& settings) {
    return NormalizationMode{
        .ignore_comments = settings.ignore_comments,
        .ignore_docstrings = settings.ignore_docstrings,
        .ignore_imports = settings.ignore_imports,
        .ignore_signatures = settings.ignore_signatures,
    };
}

OperationalError option_error(std::string message) {
    return make_operational_error(OperationalErrorKind::Configuration, std::move(message));
}

}  // namespace

Result<AuditPreparedFile, OperationalError> prepare_source_for_audit(
    const SourceInput& input, NormalizationMode mode, const std::filesystem::path& project_root) {
    // A read failure is passed on unchanged. Only a preparation failure is wrapped, with kind
    // parse and the input named by input_error.
    auto text = read_source_text(input, project_root);
    if (!text) return fail(std::move(text).error());
    auto prepared =
        prepare_file_with_mode(input_path(input), std::move(*text), mode, SuppressionMode::Audit);
    if (!prepared) {
        return fail(input_error(input, project_root, OperationalErrorKind::Parse,
                                "failed to prepare Python source: " + prepared.error().message()));
    }
    return std::move(*prepared);
}

Result<std::vector<AuditPreparedFile>, OperationalError> prepare_sources_for_audit(
    std::span<const SourceInput> inputs, NormalizationMode mode, size_t workers,
    const std::filesystem::path& project_root) {
    // Zero workers is refused before any file is read. preparation_threads then picks the thread
    // count that is passed on.
    if (workers == 0) return fail(option_error("worker count must be at least 1"));
    auto results =
        prepare_all(inputs, mode, preparation_threads(inputs.size(), workers), project_root);
    if (!results) return fail(std::move(results).error());
    std::vector<AuditPreparedFile> files;
    files.reserve(results->size());
    // Results are checked in input order, so the error returned is the lowest-index failure, ahead
    // of any placeholders from skipped tasks after it.
    for (AuditPrepareResult& result : *results) {
        if (!result) return fail(std::move(result).error());
        files.push_back(std::move(*result));
    }
    return files;
}

Result<SuppressionStatus, OperationalError> audit_suppressions(
    const SuppressionAuditRequest& request) {
    auto files = prepare_sources_for_audit(request.inputs, normalization_mode(request.settings),
                                           request.workers, request.project_root);
    if (!files) return fail(std::move(files).error());
    auto status = build_suppression_status(std::move(*files), request.settings,
                                           request.project_root, request.ignore_files);
    if (!status) {
        return fail(stage_error(OperationalErrorKind::Internal,
                                "failed to audit suppressions: ", status.error().message()));
    }
    return std::move(*status);
}

std::optional<OperationalError> check_suppression_status_options(const GivenOptions& given,
                                                                 OutputFormat format) {
    static constexpr GivenOption kRefused[] = {
        GivenOption::Capabilities,  GivenOption::ShowConfig,
        GivenOption::ListFiles,     GivenOption::SuppressionSummary,
        GivenOption::StdinPath,     GivenOption::KeepGoing,
        GivenOption::Focus,         GivenOption::NoFailOnFindings,
        GivenOption::Baseline,      GivenOption::BaselineStatus,
        GivenOption::PruneBaseline, GivenOption::WriteBaseline,
        GivenOption::ShowSource,    GivenOption::Color,
    };
    // A refused option fails before the format is looked at. The message names the option that
    // first_given returns.
    if (const auto refused = first_given(given, kRefused)) {
        return option_error(std::string(given_option_name(*refused)) +
                            " is not valid with --suppression-status");
    }
    if (format != OutputFormat::Text && format != OutputFormat::Json) {
        return option_error("--suppression-status supports only text or JSON output");
    }
    return std::nullopt;
}

Result<SuppressionStatusOutput, OperationalError> run_suppression_status(
    const SuppressionAuditRequest& request, const SuppressionStatusOptions& options) {
    // The format is checked again here, so an unsupported format fails before any file is read.
    if (options.format != OutputFormat::Text && options.format != OutputFormat::Json) {
        return fail(option_error("--suppression-status supports only text or JSON output"));
    }
    auto status = audit_suppressions(request);
    if (!status) return fail(std::move(status).error());

    SuppressionStatusOutput output;
    output.exit_status = suppression_status_exit(status->summary, options.fail_on_stale);
    // JSON is rendered for JSON output, and also for text output when the report targets need the
    // document, so text output with report targets renders both.
    if (options.format == OutputFormat::Json || options.report_targets) {
        auto document = render_suppression_status_json(*status);
        if (!document) {
            return fail(stage_error(
                OperationalErrorKind::Output,
                "failed to render suppression status JSON: ", document.error().message()));
        }
        output.json_document = std::move(*document);
    }
    // For JSON output, json_document is always set just above, so it can be dereferenced here.
    output.stdout_text = options.format == OutputFormat::Json
                             ? *output.json_document
                             : render_suppression_status_text(*status);
    return output;
}

Result<SuppressionSummary, OperationalError> audit_scan_suppressions(
    const SuppressionAuditRequest& request) {
    auto status = audit_suppressions(request);
    if (!status) return fail(std::move(status).error());
    return status->summary;
}

std::string append_suppression_summary(std::string scan_text, const SuppressionSummary& summary) {
    // A newline is added only when one is missing, then the blank line follows: "a" and "a\n" both
    // become "a\n\n" before the box.
    if (!scan_text.ends_with('\n')) scan_text.push_back('\n');
    scan_text.push_back('\n');
    scan_text += render_suppression_summary_text(summary);
    return scan_text;
}

uint8_t suppression_status_exit(const SuppressionSummary& summary, bool fail_on_stale) {
    // Returns 1 only when the flag is set and at least one region is stale, and 0 otherwise.
    return fail_on_stale && summary.stale > 0 ? 1 : 0;
}

uint8_t scan_status_with_stale(uint8_t status, const SuppressionSummary& summary,
                               bool fail_on_stale) {
    // Status 2 is kept as it is. Otherwise stale regions with the flag give 1, so status 0 with
    // two stale regions becomes 1 and status 1 stays 1.
    if (status == 2) return status;
    return suppression_status_exit(summary, fail_on_stale) == 1 ? 1 : status;
}

}  // namespace dovo
