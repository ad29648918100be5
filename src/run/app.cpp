/*
 * Routes a parsed command line to its mode and turns the outcome into a RunResult. Path
 * explanation and the suppression audit go to their own modes. Everything else goes through
 * execute, in a fixed order: capabilities, mode rules, configuration, show-config, virtual source,
 * discovery, list-files, then the scan. Configuration, virtual source and discovery run through
 * run_stage so the observer sees them. shown turns any error into an error result in the run's
 * effective format. Only a plain text scan is timed, and with_total_time appends its line using
 * format_elapsed.
 */
#include "run/app.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "config/config.h"
#include "preparation/virtual_source.h"
#include "run/audit_mode.h"
#include "run/capabilities.h"
#include "run/error.h"
#include "run/explain_mode.h"
#include "run/introspection.h"
#include "run/modes.h"
#include "run/plan.h"
#include "run/project_settings.h"
#include "run/scan.h"
#include "run/stage.h"
#include "selection/files.h"

namespace dovo {

namespace {

// Formats into a 64-byte stack buffer. If snprintf returns a negative value, the result is an
// empty string.
template <typename... Args>
std::string printf_text(const char* format, Args... args) {
    char buffer[64];
    const int length = std::snprintf(buffer, sizeof buffer, format, args...);
    return std::string(buffer, length > 0 ? static_cast<size_t>(length) : 0);
}

// Decides whether run_with_context times the run: text format, no other run mode and no
// capabilities request.
bool is_plain_text_scan(const Cli& cli) {
    return effective_format(cli) == OutputFormat::Text && !run_mode(cli) && !cli.capabilities;
}

// A successful result with empty stderr and status 0.
RunResult success(std::string text) {
    return make_run_result(std::move(text), {}, 0);
}

Result<RunResult, OperationalError> capabilities_mode() {
    auto document = render_capabilities_json();
    if (!document) return fail(stage_failure(Stage::Capabilities, document.error()));
    return success(std::move(*document));
}

Result<RunResult, OperationalError> show_config_mode(
    const Cli& cli, const LoadedSettings& loaded,
    const std::optional<std::filesystem::path>& baseline, OutputFormat format) {
    const auto no_config = cli.no_config ? ConfigDisabled::Yes : ConfigDisabled::No;
    if (format != OutputFormat::Json) {
        return success(render_config_text(loaded, no_config, baseline));
    }
    auto document = render_config_json(loaded, no_config, baseline);
    if (!document) return fail(stage_failure(Stage::ConfigDisplay, document.error()));
    return success(std::move(*document));
}

Result<RunResult, OperationalError> list_files_mode(std::span<const std::filesystem::path> files,
                                                    const LoadedSettings& loaded,
                                                    OutputFormat format) {
    const auto names = discovered_file_names(files, loaded.project_root);
    if (format != OutputFormat::Json) return success(render_file_list_text(names));
    auto document = render_file_list_json(names);
    if (!document) return fail(stage_failure(Stage::FileList, document.error()));
    return success(std::move(*document));
}

// Every mode except path explanation and the suppression audit: the
// capabilities document, the mode rules, configuration, the introspection
// modes, then the scan.
Result<RunResult, OperationalError> execute(const Cli& cli, const RunContext& context,
                                            OutputFormat format, StageObserver& observer) {
    // Capabilities come before the mode rules and before configuration, so this mode reads no
    // settings.
    if (cli.capabilities) return capabilities_mode();
    if (auto rule = check_mode_rules(cli)) return fail(std::move(*rule));

    auto loaded = run_stage(observer, Stage::Configuration, [&] { return load_settings_for(cli); });
    if (!loaded) return fail(std::move(loaded).error());
    // A baseline given on the command line overrides the configured one.
    auto baseline = cli.baseline ? cli.baseline : loaded->settings.baseline;
    // show-config returns before any plan is resolved or file discovered.
    if (cli.show_config) return show_config_mode(cli, *loaded, baseline, format);

    const ScanPlan plan = resolve_scan_plan(cli, context, *loaded, std::move(baseline));
    // Resolved before discovery, so a bad standard-input source ends the run with no files
    // discovered.
    auto virtual_source = run_stage(observer, Stage::VirtualSource, [&] {
        return resolve_virtual_source(cli.stdin_path, context.stdin_source,
                                      loaded->settings.exclude, plan.project_root);
    });
    if (!virtual_source) return fail(std::move(virtual_source).error());
    auto files = run_stage(observer, Stage::Discovery, [&] {
        return discover_python_files(scan_paths_of(cli), loaded->settings, plan.project_root,
                                     plan.ignore_files);
    });
    if (!files) return fail(std::move(files).error());
    // Lists only the discovered names; the virtual source is not passed in, and no scan runs.
    if (cli.list_files) return list_files_mode(*files, *loaded, format);

    return run_scan(plan, std::move(*files), std::move(*virtual_source), observer);
}

// A mode's result, or its error shown in the run's effective format.
RunResult shown(Result<RunResult, OperationalError> result, OutputFormat format) {
    // The error is rendered in the same format the run asked for, so a JSON run reports its error
    // as JSON.
    if (!result) return error_result(result.error(), format);
    return std::move(*result);
}

RunResult run_untimed(const Cli& cli, const RunContext& context, StageObserver& observer) {
    const OutputFormat format = effective_format(cli);
    return shown(execute(cli, context, format, observer), format);
}

}  // namespace

// Negative durations count as zero. Below 1 ms, whole microseconds are shown, truncated: 742,900
// ns gives "742 µs". Below 1 s the unit is milliseconds. From 1 s on, seconds are shown with two
// decimals below 10, one below 100 and none after that: 12,340,000,000 ns gives "12.3 s", and 131
// s gives "131 s".
std::string format_elapsed(std::chrono::nanoseconds elapsed) {
    const auto total = elapsed.count() < 0 ? 0 : elapsed.count();
    const long long seconds = total / 1'000'000'000;
    const long long nanos = total % 1'000'000'000;
    if (seconds == 0 && nanos <= 999'999) {
        return std::to_string(nanos / 1000) + " \xc2\xb5s";
    }
    if (seconds == 0) {
        const double millis = static_cast<double>(nanos) / 1e6;
        // Rounds to "1000.0 ms" otherwise; a second is shown in seconds.
        if (millis >= 999.95) return "1.00 s";
        // Two decimals below 10 ms, one from there on: 9,990,000 ns gives "9.99 ms", and
        // 10,000,000 ns gives "10.0 ms".
        return printf_text(millis < 10 ? "%.2f ms" : "%.1f ms", millis);
    }
    const double secs = static_cast<double>(seconds) + static_cast<double>(nanos) / 1e9;
    if (secs < 10) return printf_text("%.2f s", secs);
    if (secs < 100) return printf_text("%.1f s", secs);
    return printf_text("%.0f s", secs);
}

// These two modes bypass execute and are never timed.
RunResult run_with_context(const Cli& cli, const RunContext& context, StageObserver& observer) {
    // These two check their own options in place of the mode rules.
    if (cli.explain_path) return shown(explain_path_mode(cli, observer), effective_format(cli));
    if (cli.suppression_status) {
        return shown(suppression_status_mode(cli, observer), effective_format(cli));
    }
    // The timed span covers configuration, discovery, the scan and any error rendering.
    if (!is_plain_text_scan(cli)) return run_untimed(cli, context, observer);

    // steady_clock is monotonic, so changes to the wall clock do not distort the elapsed time.
    const auto start = std::chrono::steady_clock::now();
    RunResult result = run_untimed(cli, context, observer);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return with_total_time(std::move(result),
                           std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed));
}

RunResult with_total_time(RunResult result, std::chrono::nanoseconds elapsed) {
    // A failed or incomplete run ends with its error, not a timing line.
    if (result.exit_code == 2) return result;
    // Ensures a line break before the blank separator line: "report" becomes "report\n\nTotal
    // time: …", and empty stdout becomes "\n\nTotal time: …". Status 1 is still timed.
    if (!result.stdout_text.ends_with('\n')) result.stdout_text.push_back('\n');
    result.stdout_text += "\nTotal time: ";
    result.stdout_text += format_elapsed(elapsed);
    result.stdout_text.push_back('\n');
    return result;
}

}  // namespace dovo
