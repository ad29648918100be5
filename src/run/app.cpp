#include "run/app.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "config/config.h"
#include "run/capabilities.h"
#include "run/error.h"
#include "run/introspection.h"
#include "run/modes.h"
#include "run/scan.h"
#include "selection/files.h"

namespace dovo {

namespace {

template <typename... Args>
std::string printf_text(const char* format, Args... args) {
    char buffer[64];
    const int length = std::snprintf(buffer, sizeof buffer, format, args...);
    return std::string(buffer, length > 0 ? static_cast<size_t>(length) : 0);
}

bool is_plain_text_scan(const Cli& cli) {
    return effective_format(cli) == OutputFormat::Text && !run_mode(cli) && !cli.capabilities;
}

std::optional<bool> flag_pair(bool positive, bool negative) {
    if (positive) return true;
    if (negative) return false;
    return std::nullopt;
}

SettingsOverrides overrides_from(const Cli& cli) {
    SettingsOverrides overrides;
    if (!cli.exclude.empty()) overrides.exclude = cli.exclude;
    overrides.min_lines = cli.min_lines;
    overrides.ignore_comments = flag_pair(cli.ignore_comments, cli.no_ignore_comments);
    overrides.ignore_docstrings = flag_pair(cli.ignore_docstrings, cli.no_ignore_docstrings);
    overrides.ignore_imports = flag_pair(cli.ignore_imports, cli.no_ignore_imports);
    overrides.ignore_signatures = flag_pair(cli.ignore_signatures, cli.no_ignore_signatures);
    overrides.same_file = flag_pair(cli.same_file, cli.no_same_file);
    overrides.hidden = flag_pair(cli.hidden, cli.no_hidden);
    return overrides;
}

std::vector<std::filesystem::path> scan_paths_of(const Cli& cli) {
    if (cli.paths.empty()) return {"."};
    return cli.paths;
}

RunResult success(std::string text) {
    return make_run_result(std::move(text), {}, 0);
}

Result<RunResult, OperationalError> capabilities_mode() {
    auto document = render_capabilities_json();
    if (!document) {
        return fail(
            stage_error(OperationalErrorKind::Internal,
                        "failed to render capabilities JSON: ", document.error().message()));
    }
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
    if (!document) {
        return fail(
            stage_error(OperationalErrorKind::Output,
                        "failed to render configuration JSON: ", document.error().message()));
    }
    return success(std::move(*document));
}

Result<RunResult, OperationalError> list_files_mode(std::span<const std::filesystem::path> files,
                                                    const LoadedSettings& loaded,
                                                    OutputFormat format) {
    const auto names = discovered_file_names(files, loaded.project_root);
    if (format != OutputFormat::Json) return success(render_file_list_text(names));
    auto document = render_file_list_json(names);
    if (!document) {
        return fail(stage_error(
            OperationalErrorKind::Output,
            "failed to render discovered file list JSON: ", document.error().message()));
    }
    return success(std::move(*document));
}

Result<RunResult, OperationalError> execute(const Cli& cli, const RunContext& context,
                                            OutputFormat format) {
    if (cli.capabilities) return capabilities_mode();
    if (auto rule = check_mode_rules(cli)) return fail(std::move(*rule));
    const bool color = decide_color(cli.color, context);

    const auto scan_paths = scan_paths_of(cli);
    auto loaded =
        load_settings_with_options(scan_paths.front(), overrides_from(cli),
                                   ProjectOptions{cli.config, cli.project_root, cli.no_config});
    if (!loaded) {
        return fail(stage_error(OperationalErrorKind::Configuration,
                                "failed to load configuration: ", loaded.error().message()));
    }
    const auto baseline = cli.baseline ? cli.baseline : loaded->settings.baseline;
    if (cli.show_config) return show_config_mode(cli, *loaded, baseline, format);

    const auto ignore_files = cli.no_ignore_files ? IgnoreFiles::Disregard : IgnoreFiles::Respect;
    auto files =
        discover_python_files(scan_paths, loaded->settings, loaded->project_root, ignore_files);
    if (!files) {
        return fail(stage_error(OperationalErrorKind::Discovery,
                                "failed to discover Python files: ", files.error().message()));
    }
    if (cli.list_files) return list_files_mode(*files, *loaded, format);

    return run_scan(ScanRequest{cli, context, *loaded, std::move(*files), baseline, format, color});
}

RunResult unavailable_mode(const Cli& cli, const char* message) {
    return error_result(make_operational_error(OperationalErrorKind::Internal, message),
                        effective_format(cli));
}

}  // namespace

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
        return printf_text(millis < 10 ? "%.2f ms" : "%.1f ms", millis);
    }
    const double secs = static_cast<double>(seconds) + static_cast<double>(nanos) / 1e9;
    if (secs < 10) return printf_text("%.2f s", secs);
    if (secs < 100) return printf_text("%.1f s", secs);
    return printf_text("%.0f s", secs);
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
    metadata.baseline_enabled = baseline.has_value();
    metadata.focus = std::move(focus);
    metadata.virtual_source = std::move(virtual_source);
    metadata.keep_going = policy == FailurePolicy::KeepGoing;
    return metadata;
}

namespace app {

RunResult run_with_context(const Cli& cli, const RunContext& context) {
    const OutputFormat format = effective_format(cli);
    auto result = execute(cli, context, format);
    if (!result) return error_result(result.error(), format);
    return std::move(*result);
}

}  // namespace app

RunResult run_with_context(Cli cli, RunContext context) {
    if (cli.explain_path) {
        return unavailable_mode(cli, "path explanation is not available in this build");
    }
    if (cli.suppression_status) {
        return unavailable_mode(cli, "suppression audit is not available in this build");
    }
    if (!is_plain_text_scan(cli)) return app::run_with_context(cli, context);

    const auto start = std::chrono::steady_clock::now();
    RunResult result = app::run_with_context(cli, context);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return with_total_time(std::move(result),
                           std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed));
}

RunResult with_total_time(RunResult result, std::chrono::nanoseconds elapsed) {
    // A failed or incomplete run ends with its error, not a timing line.
    if (result.exit_code == 2) return result;
    if (!result.stdout_text.ends_with('\n')) result.stdout_text.push_back('\n');
    result.stdout_text += "\nTotal time: ";
    result.stdout_text += format_elapsed(elapsed);
    result.stdout_text.push_back('\n');
    return result;
}

}  // namespace dovo
