#include "run/cli.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <thread>

#include "common/filesystem.h"
#include "common/utf8.h"
#include "run/capabilities.h"

namespace dovo {
namespace {

using Names = std::span<const std::string_view>;

// Conflict lists, shared where several options declare the same one.
constexpr std::string_view kConfigConflicts[] = {"no-config"};
constexpr std::string_view kNoConfigConflicts[] = {"config"};
constexpr std::string_view kShowConfigConflicts[] = {"list-files", "baseline-status",
                                                     "prune-baseline", "write-baseline"};
constexpr std::string_view kListFilesConflicts[] = {"show-config", "baseline-status",
                                                    "prune-baseline", "write-baseline"};
// The options that only make sense in a scan, not beside another mode.
constexpr std::string_view kScanOnlyConflicts[] = {"show-config", "list-files", "baseline-status",
                                                   "prune-baseline", "write-baseline"};
constexpr std::string_view kSuppressionStatusConflicts[] = {
    "show-config",   "list-files", "suppression-summary", "stdin-path",
    "keep-going",    "focus",      "no-fail-on-findings", "color",
    "show-source",   "baseline",   "baseline-status",     "prune-baseline",
    "write-baseline"};
constexpr std::string_view kSummaryConflicts[] = {
    "show-config",     "list-files",     "suppression-status", "explain-path",
    "baseline-status", "prune-baseline", "write-baseline"};
constexpr std::string_view kExplainPathConflicts[] = {"show-config",
                                                      "list-files",
                                                      "suppression-status",
                                                      "suppression-summary",
                                                      "stdin-path",
                                                      "keep-going",
                                                      "focus",
                                                      "no-fail-on-findings",
                                                      "color",
                                                      "show-source",
                                                      "baseline",
                                                      "baseline-status",
                                                      "prune-baseline",
                                                      "write-baseline"};
constexpr std::string_view kIgnoreCommentsConflicts[] = {"no-ignore-comments"};
constexpr std::string_view kNoIgnoreCommentsConflicts[] = {"ignore-comments"};
constexpr std::string_view kIgnoreDocstringsConflicts[] = {"no-ignore-docstrings"};
constexpr std::string_view kNoIgnoreDocstringsConflicts[] = {"ignore-docstrings"};
constexpr std::string_view kIgnoreImportsConflicts[] = {"no-ignore-imports"};
constexpr std::string_view kNoIgnoreImportsConflicts[] = {"ignore-imports"};
constexpr std::string_view kIgnoreSignaturesConflicts[] = {"no-ignore-signatures"};
constexpr std::string_view kNoIgnoreSignaturesConflicts[] = {"ignore-signatures"};
constexpr std::string_view kSameFileConflicts[] = {"no-same-file"};
constexpr std::string_view kNoSameFileConflicts[] = {"same-file"};
constexpr std::string_view kHiddenConflicts[] = {"no-hidden"};
constexpr std::string_view kNoHiddenConflicts[] = {"hidden"};
constexpr std::string_view kFormatConflicts[] = {"json"};
constexpr std::string_view kJsonConflicts[] = {"format"};
constexpr std::string_view kBaselineConflicts[] = {"write-baseline"};
constexpr std::string_view kBaselineStatusConflicts[] = {"baseline", "write-baseline",
                                                         "prune-baseline"};
constexpr std::string_view kPruneBaselineConflicts[] = {"baseline", "baseline-status",
                                                        "write-baseline"};
constexpr std::string_view kWriteBaselineConflicts[] = {
    "baseline", "baseline-status", "prune-baseline", "format", "json", "color", "show-source"};

constexpr std::string_view kFormatValues[] = {"text", "json", "markdown", "sarif"};

std::optional<std::string> check_min_lines(std::string_view value) {
    auto count = parse_min_lines(value);
    if (!count) return std::move(count).error();
    return std::nullopt;
}

std::optional<std::string> check_workers(std::string_view value) {
    auto count = parse_worker_count(value, 1);
    if (!count) return std::move(count).error().message;
    return std::nullopt;
}

constexpr OptionRow flag(std::string_view name, std::string_view help, Names conflicts = {}) {
    return OptionRow{name,    "",        help, OptionKind::Flag, ValueEncoding::Text, {},
                     nullptr, conflicts, ""};
}

constexpr OptionRow path(std::string_view name, std::string_view help, Names conflicts = {},
                         OptionKind kind = OptionKind::SingleValue) {
    return OptionRow{name, "PATH", help, kind, ValueEncoding::Path, {}, nullptr, conflicts, ""};
}

constexpr OptionRow text(std::string_view name, std::string_view value_name, std::string_view help,
                         OptionKind kind, Names conflicts = {}) {
    return OptionRow{name, value_name, help, kind, ValueEncoding::Text, {}, nullptr, conflicts, ""};
}

constexpr OptionRow choice(std::string_view name, std::string_view value_name,
                           std::string_view help, Names accepted, Names conflicts = {}) {
    return OptionRow{
        name,    value_name, help, OptionKind::SingleValue, ValueEncoding::Text, accepted,
        nullptr, conflicts,  ""};
}

constexpr OptionKind kOnce = OptionKind::SingleValue;
constexpr OptionKind kRepeated = OptionKind::RepeatedValue;

// One row per option, in the order of the Cli fields and of the help output.
const OptionRow kOptions[] = {
    path("config", "Use this exact pyproject.toml instead of ancestor configuration discovery",
         kConfigConflicts),
    flag("no-config",
         "Disable project configuration discovery and use built-in defaults plus CLI overrides",
         kNoConfigConflicts),
    path("project-root",
         "Set the project root used for configuration lookup and project-relative identity"),
    flag("capabilities", "Show deterministic build capabilities as JSON and exit"),
    flag("show-config", "Show the resolved project configuration and exit", kShowConfigConflicts),
    flag("list-files", "List Python files selected by discovery and exit", kListFilesConflicts),
    flag("suppression-status", "Audit effective Dovo suppression regions and exit",
         kSuppressionStatusConflicts),
    flag("suppression-summary",
         "Include aggregate suppression health in normal text summary output", kSummaryConflicts),
    path("explain-path", "Explain what Dovo discovery would do with PATH and exit",
         kExplainPathConflicts),
    flag("fail-on-stale", "Fail when stale suppression or baseline maintenance state exists"),
    path("stdin-path", "Analyze one virtual Python source supplied through standard input",
         kScanOnlyConflicts),
    flag("keep-going", "Continue after independent source read, parse, or normalization failures",
         kScanOnlyConflicts),
    path("focus", "Report duplicate groups touching PATH. May be repeated", kScanOnlyConflicts,
         kRepeated),
    flag("no-fail-on-findings", "Exit successfully when a complete scan has duplicate findings",
         kScanOnlyConflicts),
    OptionRow{"min-lines",
              "N",
              "Minimum number of effective lines required for a duplicate",
              kOnce,
              ValueEncoding::Text,
              {},
              check_min_lines,
              {},
              ""},
    flag("ignore-comments", "Ignore comments when normalizing source", kIgnoreCommentsConflicts),
    flag("no-ignore-comments", "Do not ignore comments when normalizing source",
         kNoIgnoreCommentsConflicts),
    flag("ignore-docstrings", "Ignore docstrings when normalizing source",
         kIgnoreDocstringsConflicts),
    flag("no-ignore-docstrings", "Do not ignore docstrings when normalizing source",
         kNoIgnoreDocstringsConflicts),
    flag("ignore-imports", "Ignore imports when normalizing source", kIgnoreImportsConflicts),
    flag("no-ignore-imports", "Do not ignore imports when normalizing source",
         kNoIgnoreImportsConflicts),
    flag("ignore-signatures", "Ignore function and method signatures when normalizing source",
         kIgnoreSignaturesConflicts),
    flag("no-ignore-signatures",
         "Do not ignore function and method signatures when normalizing source",
         kNoIgnoreSignaturesConflicts),
    flag("same-file", "Detect duplicates within the same file", kSameFileConflicts),
    flag("no-same-file", "Do not detect duplicates within the same file", kNoSameFileConflicts),
    flag("hidden", "Include hidden files and directories during discovery", kHiddenConflicts),
    flag("no-hidden", "Do not include hidden files and directories during discovery",
         kNoHiddenConflicts),
    flag("no-ignore-files", "Ignore ignore-file-derived filters during directory discovery"),
    text("exclude", "PATTERN", "Exclude paths matching PATTERN. May be repeated", kRepeated),
    OptionRow{"workers",
              "N|auto",
              "Number of workers used for file preparation, or \"auto\" for automatic selection "
              "capped at 4",
              kOnce,
              ValueEncoding::Text,
              {},
              check_workers,
              {},
              "auto"},
    choice("format", "FORMAT", "Select the report representation", kFormatValues, kFormatConflicts),
    text("report", "FORMAT=PATH", "Write an additional report as FORMAT=PATH. May be repeated",
         kRepeated, kScanOnlyConflicts),
    flag("summary-only", "Suppress individual findings and emit only aggregate summary output",
         kSummaryConflicts),
    choice("color", "WHEN", "Control color in text output", color_when_names),
    flag("json", "Emit JSON instead of text output. Equivalent to --format json", kJsonConflicts),
    flag("show-source", "Include source text in reported duplicate locations"),
    path("baseline", "Accept duplicate debt recorded in the baseline file", kBaselineConflicts),
    path("baseline-status", "Report accepted, active, and stale debt against a baseline",
         kBaselineStatusConflicts),
    path("prune-baseline", "Prune stale accepted debt from a baseline", kPruneBaselineConflicts),
    path("write-baseline", "Write the current duplicate debt as a baseline and exit successfully",
         kWriteBaselineConflicts),
};

constexpr std::string_view kAbout = "Find duplicated code in Python projects";
constexpr std::string_view kLongAbout =
    "Find duplicated code in Python projects.\n"
    "\n"
    "Each Python source (.py, .pyi) is reduced to its effective lines: comments,\n"
    "docstrings, imports and function signatures are cut out unless told otherwise,\n"
    "and lines between '# dovo: disable' and '# dovo: enable' are left out. Every run\n"
    "of at least min-lines such lines that occurs more than once is reported as a\n"
    "duplicate group. Settings come from built-in defaults, then the [tool.dovo] table\n"
    "of pyproject.toml, then these options.\n"
    "\n"
    "Exit status: 0 when all is well, 1 when there are findings, 2 on a usage or\n"
    "operational error or an incomplete scan.";

const CommandSpec& dovo_command() {
    static const CommandSpec command{
        "dovo",
        tool_version,
        kAbout,
        kLongAbout,
        PositionalRow{"PATH", "Files or directories to scan. Defaults to the current directory",
                      ValueEncoding::Path},
        kOptions,
        "capabilities",
    };
    return command;
}

// Digits only, no sign, no base prefix; nullopt when empty or beyond 64 bits.
std::optional<uint64_t> parse_decimal(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<std::string_view> environment_value(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string_view(value);
}

// Reads the raw values of one command line by option name.
class RawValues {
  public:
    RawValues(const CommandSpec& spec, const ParsedOptions& parsed)
        : spec_(spec), parsed_(parsed) {}

    std::span<const std::string_view> all(std::string_view name) const {
        const std::optional<size_t> index = find_option(spec_, name);
        if (!index) return {};
        return parsed_.values[*index];
    }
    bool flag(std::string_view name) const { return !all(name).empty(); }
    std::optional<std::string_view> single(std::string_view name) const {
        const auto values = all(name);
        if (values.empty()) return std::nullopt;
        return values.back();
    }
    std::optional<std::filesystem::path> path(std::string_view name) const {
        const auto value = single(name);
        if (!value) return std::nullopt;
        return std::filesystem::path(std::string(*value));
    }
    std::vector<std::filesystem::path> paths(std::span<const std::string_view> values) const {
        std::vector<std::filesystem::path> out;
        for (const std::string_view value : values)
            out.emplace_back(std::string(value));
        return out;
    }
    std::vector<std::string> texts(std::string_view name) const {
        std::vector<std::string> out;
        for (const std::string_view value : all(name))
            out.emplace_back(value);
        return out;
    }

  private:
    const CommandSpec& spec_;
    const ParsedOptions& parsed_;
};

std::optional<OutputFormat> to_format(std::optional<std::string_view> value) {
    if (!value) return std::nullopt;
    return format_from_name(*value);
}

std::optional<ColorWhen> to_color(std::optional<std::string_view> value) {
    if (!value) return std::nullopt;
    for (size_t i = 0; i < std::size(color_when_names); ++i) {
        if (color_when_names[i] == *value) return static_cast<ColorWhen>(i);
    }
    return std::nullopt;
}

// The typed values were checked while parsing, so conversion failures below
// cannot happen; they are still reported as usage errors rather than assumed away.
CliExit conversion_error(std::string_view name, std::string_view value, std::string_view reason) {
    const CommandSpec& spec = dovo_command();
    return usage_error(
        spec, invalid_value_message(spec.options[*find_option(spec, name)], value, reason));
}

Result<Cli, CliExit> build_cli(const ParsedOptions& parsed, unsigned available_parallelism) {
    const RawValues raw(dovo_command(), parsed);
    Cli cli;
    cli.paths = raw.paths(parsed.positionals);
    cli.config = raw.path("config");
    cli.no_config = raw.flag("no-config");
    cli.project_root = raw.path("project-root");
    cli.capabilities = raw.flag("capabilities");
    cli.show_config = raw.flag("show-config");
    cli.list_files = raw.flag("list-files");
    cli.suppression_status = raw.flag("suppression-status");
    cli.suppression_summary = raw.flag("suppression-summary");
    cli.explain_path = raw.path("explain-path");
    cli.fail_on_stale = raw.flag("fail-on-stale");
    cli.stdin_path = raw.path("stdin-path");
    cli.keep_going = raw.flag("keep-going");
    cli.focus = raw.paths(raw.all("focus"));
    cli.no_fail_on_findings = raw.flag("no-fail-on-findings");
    if (const auto value = raw.single("min-lines")) {
        auto count = parse_min_lines(*value);
        if (!count) return fail(conversion_error("min-lines", *value, count.error()));
        cli.min_lines = *count;
    }
    cli.ignore_comments = raw.flag("ignore-comments");
    cli.no_ignore_comments = raw.flag("no-ignore-comments");
    cli.ignore_docstrings = raw.flag("ignore-docstrings");
    cli.no_ignore_docstrings = raw.flag("no-ignore-docstrings");
    cli.ignore_imports = raw.flag("ignore-imports");
    cli.no_ignore_imports = raw.flag("no-ignore-imports");
    cli.ignore_signatures = raw.flag("ignore-signatures");
    cli.no_ignore_signatures = raw.flag("no-ignore-signatures");
    cli.same_file = raw.flag("same-file");
    cli.no_same_file = raw.flag("no-same-file");
    cli.hidden = raw.flag("hidden");
    cli.no_hidden = raw.flag("no-hidden");
    cli.no_ignore_files = raw.flag("no-ignore-files");
    cli.exclude = raw.texts("exclude");
    // The default "auto" goes through the same parser as a given value.
    const std::string_view workers = raw.single("workers").value_or("auto");
    auto count = parse_worker_count(workers, available_parallelism);
    if (!count) return fail(conversion_error("workers", workers, count.error().message));
    cli.workers = *count;
    cli.format = to_format(raw.single("format"));
    cli.report = raw.texts("report");
    cli.summary_only = raw.flag("summary-only");
    cli.color = to_color(raw.single("color"));
    cli.json = raw.flag("json");
    cli.show_source = raw.flag("show-source");
    cli.baseline = raw.path("baseline");
    cli.baseline_status = raw.path("baseline-status");
    cli.prune_baseline = raw.path("prune-baseline");
    cli.write_baseline = raw.path("write-baseline");
    return cli;
}

}  // namespace

std::string_view color_when_name(ColorWhen when) {
    return color_when_names[static_cast<size_t>(when)];
}

Result<Cli, CliExit> parse_cli(std::span<const std::string_view> args) {
    return parse_cli(args, std::thread::hardware_concurrency());
}

Result<Cli, CliExit> parse_cli(std::span<const std::string_view> args,
                               unsigned available_parallelism) {
    auto parsed = parse_options(dovo_command(), args);
    if (!parsed) return fail(std::move(parsed).error());
    return build_cli(*parsed, available_parallelism);
}

Result<size_t, WorkerCountError> parse_worker_count(std::string_view value,
                                                    unsigned available_parallelism) {
    constexpr size_t kAutoCap = 4;
    if (value == "auto") {
        if (available_parallelism == 0) return size_t{1};
        return std::min<size_t>(available_parallelism, kAutoCap);
    }
    const std::string_view digits = value.starts_with('+') ? value.substr(1) : value;
    const std::optional<uint64_t> count = parse_decimal(digits);
    if (!count || *count > std::numeric_limits<size_t>::max()) {
        return fail(WorkerCountError{"worker count must be a positive integer or 'auto'"});
    }
    if (*count == 0) return fail(WorkerCountError{"worker count must be at least 1"});
    return static_cast<size_t>(*count);
}

Result<uint32_t, std::string> parse_min_lines(std::string_view value) {
    const std::optional<uint64_t> count = parse_decimal(value);
    if (!count || *count > std::numeric_limits<uint32_t>::max()) {
        return fail(std::string("must be a decimal integer from 0 to 4294967295"));
    }
    return static_cast<uint32_t>(*count);
}

ColorEnvironment ColorEnvironment::from_process() {
    return from_values(environment_value("NO_COLOR"), environment_value("CLICOLOR_FORCE"),
                       environment_value("CLICOLOR"));
}

ColorEnvironment ColorEnvironment::from_values(std::optional<std::string_view> no_color,
                                               std::optional<std::string_view> clicolor_force,
                                               std::optional<std::string_view> clicolor) {
    ColorEnvironment environment;
    environment.no_color = no_color && !no_color->empty();
    environment.clicolor_force = clicolor_force && *clicolor_force != "0";
    environment.clicolor_disabled = clicolor && *clicolor == "0";
    return environment;
}

RunContext RunContext::with_stdin_source(std::string text) && {
    stdin_source = std::move(text);
    return std::move(*this);
}

RunContext RunContext::with_stdin_source(std::string text) const& {
    RunContext copy = *this;
    return std::move(copy).with_stdin_source(std::move(text));
}

bool decide_color(std::optional<ColorWhen> color, const RunContext& context) {
    if (color) {
        switch (*color) {
            case ColorWhen::Never:
                return false;
            case ColorWhen::Always:
                return true;
            case ColorWhen::Auto:
                return context.stdout_is_terminal;
        }
    }
    const ColorEnvironment& environment = context.color_environment;
    if (environment.no_color) return false;
    if (environment.clicolor_force) return true;
    if (environment.clicolor_disabled) return false;
    return context.stdout_is_terminal;
}

Result<std::string, StdinReadError> read_all_text(int fd) {
    auto text = read_descriptor(fd);
    if (!text) return fail(StdinReadError{describe(text.error())});
    if (!is_valid_utf8(*text)) {
        return fail(StdinReadError{"stream did not contain valid UTF-8"});
    }
    return std::move(*text);
}

std::string terminated_text(std::string_view text) {
    std::string out(text);
    if (!out.empty() && out.back() != '\n') out += '\n';
    return out;
}

}  // namespace dovo
