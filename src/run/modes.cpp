/*
 * Derives run-wide facts from the parsed command line and rejects option combinations that the
 * parser accepts but no run can serve. effective_format and administrative_mode feed
 * check_mode_rules, which tests its rules in a fixed order and returns the first failure as a
 * Configuration error. given_options records, as a set of flags, which of the optional options
 * were present. Every function here only reads the Cli and keeps no state.
 */
#include "run/modes.h"

#include <string>

namespace dovo {

namespace {

// Every rule failure has the Configuration kind and carries no path; the tests check both.
OperationalError rule_error(std::string message) {
    return make_operational_error(OperationalErrorKind::Configuration, std::move(message));
}

// Markdown and SARIF are the formats that the rules below refuse for administrative modes and for
// --summary-only; text and JSON pass.
bool is_document_format(OutputFormat format) {
    return format == OutputFormat::Markdown || format == OutputFormat::Sarif;
}

}  // namespace

// --json wins over any --format, and with neither the format is text. Example: --format sarif
// together with --json gives Json.
OutputFormat effective_format(const Cli& cli) {
    if (cli.json) return OutputFormat::Json;
    return cli.format.value_or(OutputFormat::Text);
}

// An option that takes a value counts as given when present, and --focus counts when it has at
// least one entry. --color counts whatever its value, so --color=never is still given.
GivenOptions given_options(const Cli& cli) {
    GivenOptions given;
    given.set(GivenOption::Capabilities, cli.capabilities);
    given.set(GivenOption::ShowConfig, cli.show_config);
    given.set(GivenOption::ListFiles, cli.list_files);
    given.set(GivenOption::SuppressionStatus, cli.suppression_status);
    given.set(GivenOption::SuppressionSummary, cli.suppression_summary);
    given.set(GivenOption::FailOnStale, cli.fail_on_stale);
    given.set(GivenOption::StdinPath, cli.stdin_path.has_value());
    given.set(GivenOption::KeepGoing, cli.keep_going);
    given.set(GivenOption::Focus, !cli.focus.empty());
    given.set(GivenOption::NoFailOnFindings, cli.no_fail_on_findings);
    given.set(GivenOption::Baseline, cli.baseline.has_value());
    given.set(GivenOption::BaselineStatus, cli.baseline_status.has_value());
    given.set(GivenOption::PruneBaseline, cli.prune_baseline.has_value());
    given.set(GivenOption::WriteBaseline, cli.write_baseline.has_value());
    given.set(GivenOption::ShowSource, cli.show_source);
    given.set(GivenOption::Color, cli.color.has_value());
    return given;
}

// The checks run in a fixed order, so when several options are given the first in this order names
// the mode. With --baseline-status and --show-config together, --baseline-status is reported.
std::optional<std::string_view> administrative_mode(const Cli& cli) {
    if (cli.baseline_status) return "--baseline-status";
    if (cli.prune_baseline) return "--prune-baseline";
    if (cli.show_config) return "--show-config";
    if (cli.list_files) return "--list-files";
    return std::nullopt;
}

// --write-baseline is a run mode but not an administrative one, and any administrative option
// outranks it.
std::optional<std::string_view> run_mode(const Cli& cli) {
    if (auto mode = administrative_mode(cli)) return mode;
    if (cli.write_baseline) return "--write-baseline";
    return std::nullopt;
}

std::optional<OperationalError> check_mode_rules(const Cli& cli) {
    const OutputFormat format = effective_format(cli);
    const auto admin = administrative_mode(cli);
    const auto mode = run_mode(cli);
    // --fail-on-stale on a scan runs the suppression audit, which needs a
    // complete scan of real files; with --suppression-summary the earlier rules
    // already name that option instead.
    const bool stale_audit = cli.fail_on_stale && !cli.suppression_summary && !cli.baseline_status;

    // Rule order decides which message a user sees when several rules apply. With --summary-only,
    // --suppression-summary and SARIF together, this first rule is the one reported.
    if (cli.summary_only && is_document_format(format)) {
        return rule_error("--summary-only supports only text or JSON primary output");
    }
    if (cli.suppression_summary && format != OutputFormat::Text) {
        return rule_error("--suppression-summary is only valid with text output");
    }
    // --baseline-status is the only mode that --fail-on-stale may join.
    if (cli.fail_on_stale && mode && *mode != "--baseline-status") {
        return rule_error("--fail-on-stale is not valid with " + std::string(*mode));
    }
    if (cli.suppression_summary && cli.stdin_path) {
        return rule_error("--suppression-summary is not valid with --stdin-path");
    }
    if (cli.suppression_summary && cli.keep_going) {
        return rule_error("--suppression-summary is not valid with --keep-going");
    }
    if (stale_audit && cli.stdin_path) {
        return rule_error("--fail-on-stale is not valid with --stdin-path");
    }
    if (stale_audit && cli.keep_going) {
        return rule_error("--fail-on-stale is not valid with --keep-going");
    }
    // These three rules apply only to administrative modes. A scan or --write-baseline reaches the
    // last rule instead, where --color requires text output.
    if (admin && cli.show_source) {
        return rule_error("--show-source is not valid with " + std::string(*admin));
    }
    if (admin && cli.color) {
        return rule_error("--color is not valid with " + std::string(*admin));
    }
    if (admin && is_document_format(format)) {
        return rule_error(std::string(*admin) + " supports only text or JSON output");
    }
    if (!admin && cli.color && format != OutputFormat::Text) {
        return rule_error("--color is only valid with text output");
    }
    return std::nullopt;
}

}  // namespace dovo
