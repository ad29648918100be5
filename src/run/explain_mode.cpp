#include "run/explain_mode.h"

#include <span>
#include <utility>

#include "run/admin_reports.h"
#include "run/modes.h"
#include "run/project_settings.h"
#include "selection/path_explanation.h"

namespace dovo {
namespace {

ExplainOptions explain_options(const Cli& cli) {
    return ExplainOptions{.given = given_options(cli), .json = cli.json, .format = cli.format};
}

// The scan paths go as typed: an explanation tells the default "." from a
// "." that was named, which makes the target explicit.
ExplainRequest explain_request(const Cli& cli, LoadedSettings loaded) {
    return ExplainRequest{
        .target = *cli.explain_path,
        .scan_paths = cli.paths,
        .loaded = std::move(loaded),
        .ignore_files = ignore_files_of(cli),
        .working_directory = WorkingDirectory::of_process(),
        .git_environment = std::nullopt,
    };
}

}  // namespace

Result<RunResult, OperationalError> explain_path_mode(const Cli& cli, StageObserver& observer) {
    auto format = check_explain_options(explain_options(cli));
    if (!format) return fail(std::move(format).error());

    auto loaded = run_stage(observer, Stage::Configuration, [&] { return load_settings_for(cli); });
    if (!loaded) return fail(std::move(loaded).error());
    const std::filesystem::path project_root = loaded->project_root;

    const bool json_reports = !cli.report.empty();
    auto answer =
        answer_path_explanation(explain_request(cli, std::move(*loaded)), *format, json_reports);
    if (!answer) return fail(std::move(answer).error());

    // The explained path is the one input a report file must not replace.
    const AdministrativeReports reports{cli.report, std::span(&*cli.explain_path, 1),
                                        "--explain-path"};
    auto written = write_administrative_reports(reports, answer->json.value_or(""), project_root);
    if (!written) return fail(std::move(written).error());
    return make_run_result(std::move(answer->output), {}, 0);
}

}  // namespace dovo
