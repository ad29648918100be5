/*
 * Runs the suppression audit. It checks the options against the output format, loads settings,
 * discovers Python files, and builds inputs from disk only. Configuration and discovery run as
 * observed stages. The audit result is produced first; only if it succeeds is its JSON document
 * written to the --report files, with the audited sources passed along so no report replaces one.
 * The audit's stdout text and exit status become the result.
 */
#include "run/audit_mode.h"

#include <filesystem>
#include <span>
#include <utility>
#include <vector>

#include "audit/suppression_command.h"
#include "preparation/source.h"
#include "run/admin_reports.h"
#include "run/modes.h"
#include "run/project_settings.h"
#include "selection/files.h"

namespace dovo {
namespace {

// One path per input, in input order.
std::vector<std::filesystem::path> input_paths(std::span<const SourceInput> inputs) {
    std::vector<std::filesystem::path> paths;
    paths.reserve(inputs.size());
    for (const SourceInput& input : inputs)
        paths.push_back(input_path(input));
    return paths;
}

}  // namespace

Result<RunResult, OperationalError> suppression_status_mode(const Cli& cli,
                                                            StageObserver& observer) {
    const OutputFormat format = effective_format(cli);
    // Refused options end the mode before any configuration is read.
    if (auto refused = check_suppression_status_options(given_options(cli), format)) {
        return fail(std::move(*refused));
    }

    auto loaded = run_stage(observer, Stage::Configuration, [&] { return load_settings_for(cli); });
    if (!loaded) return fail(std::move(loaded).error());
    // Computed once so that discovery and the audit request use the same ignore-file setting.
    const IgnoreFiles ignore_files = ignore_files_of(cli);
    auto files = run_stage(observer, Stage::Discovery, [&] {
        return discover_python_files(scan_paths_of(cli), loaded->settings, loaded->project_root,
                                     ignore_files);
    });
    if (!files) return fail(std::move(files).error());
    // The audit reads files from disk only; standard input plays no part.
    const std::vector<SourceInput> inputs = build_source_inputs(std::move(*files), std::nullopt);

    const SuppressionAuditRequest request{inputs, loaded->settings, loaded->project_root,
                                          cli.workers, ignore_files};
    // The last option says whether any --report value was given.
    auto output = run_suppression_status(request, {format, cli.fail_on_stale, !cli.report.empty()});
    if (!output) return fail(std::move(output).error());

    // The sources are the inputs a report file must not replace.
    const std::vector<std::filesystem::path> sources = input_paths(inputs);
    const AdministrativeReports reports{cli.report, sources, "--suppression-status"};
    // An absent JSON document is passed as an empty string. With no --report values, nothing is
    // written.
    auto written = write_administrative_reports(reports, output->json_document.value_or(""),
                                                loaded->project_root);
    if (!written) return fail(std::move(written).error());
    // stderr stays empty, and the exit status is the one the audit chose.
    return make_run_result(std::move(output->stdout_text), {}, output->exit_status);
}

}  // namespace dovo
