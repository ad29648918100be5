/*
 * Defines the dovo command line as one table, kOptions. Each row pairs an OptionRow, which the
 * generic parse_options reads through dovo_command, with a destination, either a Cli member or an
 * analysis setting. parse_cli runs the generic parser first, then build_cli walks kOptions by
 * index and uses FieldFiller to convert and store each option's values in a Cli. The parsed values
 * and kOptions must therefore keep the same order. The file also holds the checks for worker
 * counts and min-lines, the colour decision from --color and the environment, and helpers for
 * reading standard input and ending output lines.
 */
#include "run/cli.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <thread>
#include <variant>

#include "common/filesystem.h"
#include "common/utf8.h"
#include "run/capabilities.h"

namespace dovo {
namespace {

using Names = std::span<const std::string_view>;

// Conflict lists, shared where several options declare the same one.
constexpr std::string_view kConfigConflicts[] = {"no-config"};
// Each option in an opposite pair lists the other one, like config and no-config here and the
// ignore, same-file and hidden pairs below.
constexpr std::string_view kNoConfigConflicts[] = {"config"};
// show-config and list-files exclude each other and every baseline mode, but not the suppression
// options.
constexpr std::string_view kShowConfigConflicts[] = {"list-files", "baseline-status",
                                                     "prune-baseline", "write-baseline"};
constexpr std::string_view kListFilesConflicts[] = {"show-config", "baseline-status",
                                                    "prune-baseline", "write-baseline"};
// The options that only make sense in a scan, not beside another mode.
constexpr std::string_view kScanOnlyConflicts[] = {"show-config", "list-files", "baseline-status",
                                                   "prune-baseline", "write-baseline"};
// Longer than kScanOnlyConflicts because suppression-status also bars the baseline file,
// presentation options such as color and show-source, and the options that shape or judge a scan.
constexpr std::string_view kSuppressionStatusConflicts[] = {
    "show-config",   "list-files", "suppression-summary", "stdin-path",
    "keep-going",    "focus",      "no-fail-on-findings", "color",
    "show-source",   "baseline",   "baseline-status",     "prune-baseline",
    "write-baseline"};
// Shared by suppression-summary and summary-only, which both shape the summary of a normal run.
constexpr std::string_view kSummaryConflicts[] = {
    "show-config",     "list-files",     "suppression-status", "explain-path",
    "baseline-status", "prune-baseline", "write-baseline"};
// The same list as suppression-status, with suppression-status itself added.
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
// --json is documented as the same as --format json, so the two may not be given together.
constexpr std::string_view kFormatConflicts[] = {"json"};
constexpr std::string_view kJsonConflicts[] = {"format"};
// baseline only names write-baseline here; baseline-status and prune-baseline exclude baseline
// from their own lists.
constexpr std::string_view kBaselineConflicts[] = {"write-baseline"};
constexpr std::string_view kBaselineStatusConflicts[] = {"baseline", "write-baseline",
                                                         "prune-baseline"};
constexpr std::string_view kPruneBaselineConflicts[] = {"baseline", "baseline-status",
                                                        "write-baseline"};
// Writing a baseline produces no report, so every format and presentation option is barred as
// well.
constexpr std::string_view kWriteBaselineConflicts[] = {
    "baseline", "baseline-status", "prune-baseline", "format", "json", "color", "show-source"};

// The only values --format accepts; format_from_name converts the chosen one after parsing.
constexpr std::string_view kFormatValues[] = {"text", "json", "markdown", "sarif"};

// Runs as the row's ValueCheck while parsing. It uses the same parser that FieldFiller::set calls
// later, so any value accepted here also converts there.
std::optional<std::string> check_min_lines(std::string_view value) {
    auto count = parse_min_lines(value);
    if (!count) return std::move(count).error();
    return std::nullopt;
}

// Passes 1 as the parallelism because only whether the text is valid matters here; "auto" is
// always valid, and the real count is worked out in FieldFiller.
std::optional<std::string> check_workers(std::string_view value) {
    auto count = parse_worker_count(value, 1);
    if (!count) return std::move(count).error().text;
    return std::nullopt;
}

namespace fs = std::filesystem;

// An option that sets the analysis setting it is named after, in
// Cli::settings: "--KEY VALUE", or for a flag "--KEY" (true) or "--no-KEY" (false).
struct SettingOption {
    // Position in setting_fields, checked at compile time by named_setting.
    size_t field = 0;  // index into setting_fields
    // true for "--KEY", false for "--no-KEY"; only read for settings that are flags.
    bool flag = true;  // the value a flag sets
};

// Where an option's values go: a Cli member, whose type says how they are
// stored, or a setting.
using CliField =
    std::variant<bool Cli::*, std::optional<fs::path> Cli::*, std::vector<fs::path> Cli::*,
                 std::vector<std::string> Cli::*, size_t Cli::*, std::optional<OutputFormat> Cli::*,
                 std::optional<ColorWhen> Cli::*, SettingOption>;

// An option of the command: how it is parsed and where its values go.
struct CliOption {
    // The generic parser sees only this row, through kOptionRows; field is read only afterwards,
    // in build_cli.
    OptionRow row;
    CliField field;
};

// A valueless option: kind, encoding and value_name keep OptionRow's defaults, while the helpers
// below set them.
constexpr CliOption flag(std::string_view name, bool Cli::*field, std::string_view help,
                         Names conflicts = {}) {
    return {{.name = name, .help = help, .conflicts = conflicts}, field};
}

// One path value; when several reach FieldFiller, the last one wins.
constexpr CliOption path(std::string_view name, std::optional<fs::path> Cli::*field,
                         std::string_view help, Names conflicts = {}) {
    return {{.name = name,
             .value_name = "PATH",
             .help = help,
             .kind = OptionKind::SingleValue,
             .encoding = ValueEncoding::Path,
             .conflicts = conflicts},
            field};
}

// Repeatable; every value is kept, in order.
constexpr CliOption paths(std::string_view name, std::vector<fs::path> Cli::*field,
                          std::string_view help, Names conflicts = {}) {
    return {{.name = name,
             .value_name = "PATH",
             .help = help,
             .kind = OptionKind::RepeatedValue,
             .encoding = ValueEncoding::Path,
             .conflicts = conflicts},
            field};
}

// Repeatable with a caller-chosen value name and no path encoding, so the values stay plain text.
constexpr CliOption texts(std::string_view name, std::vector<std::string> Cli::*field,
                          std::string_view value_name, std::string_view help,
                          Names conflicts = {}) {
    return {{.name = name,
             .value_name = value_name,
             .help = help,
             .kind = OptionKind::RepeatedValue,
             .conflicts = conflicts},
            field};
}

// check rejects bad text while parsing. default_value is what FieldFiller converts when the option
// is absent. This helper takes no conflict list.
constexpr CliOption checked(std::string_view name, CliField field, std::string_view value_name,
                            std::string_view help, ValueCheck check,
                            std::string_view default_value = "") {
    return {{.name = name,
             .value_name = value_name,
             .help = help,
             .kind = OptionKind::SingleValue,
             .check = check,
             .default_value = default_value},
            field};
}

// accepted limits the value to the listed names; the conversion to the enum happens only in
// FieldFiller.
constexpr CliOption choice(std::string_view name, CliField field, std::string_view value_name,
                           std::string_view help, Names accepted, Names conflicts = {}) {
    return {{.name = name,
             .value_name = value_name,
             .help = help,
             .kind = OptionKind::SingleValue,
             .accepted = accepted,
             .conflicts = conflicts},
            field};
}

// The setting an option is named after; a name that matches no setting of
// the kind `Members` does not compile.
template <typename Members>
consteval SettingOption named_setting(std::string_view name, bool flag = true) {
    // Runs during constant evaluation, because this function is consteval.
    const size_t field = setting_index(name);
    if (!std::holds_alternative<Members>(setting_fields[field].member)) {
        // A throw reached during constant evaluation is not a constant expression, so a mismatched
        // kind stops compilation instead of failing at run time.
        throw "the setting is of another kind";
    }
    return SettingOption{field, flag};
}

// "--KEY" or "--no-KEY" for a setting that is a flag.
consteval CliOption setting_flag(std::string_view name, std::string_view help, Names conflicts) {
    constexpr std::string_view kNegation = "no-";
    // For example "no-hidden" gives key "hidden" with flag false, and "hidden" gives key "hidden"
    // with flag true; both rows then point at the same setting.
    const bool negated = name.starts_with(kNegation);
    const std::string_view key = negated ? name.substr(kNegation.size()) : name;
    return {{.name = name, .help = help, .conflicts = conflicts},
            named_setting<SettingMembers<bool>>(key, !negated)};
}

// The option name is also the setting name; parse-time checking reuses check_min_lines, so 0 to
// 4294967295 pass.
consteval CliOption setting_count(std::string_view name, std::string_view help) {
    return {{.name = name,
             .value_name = "N",
             .help = help,
             .kind = OptionKind::SingleValue,
             .check = check_min_lines},
            named_setting<SettingMembers<uint32_t>>(name)};
}

// Repeatable; all patterns given on the command line replace the setting's list as a whole.
consteval CliOption setting_patterns(std::string_view name, std::string_view help) {
    return {
        {.name = name, .value_name = "PATTERN", .help = help, .kind = OptionKind::RepeatedValue},
        named_setting<SettingMembers<std::vector<std::string>>>(name)};
}

// One row per option, in the order of the help output.
constexpr CliOption kOptions[] = {
    path("config", &Cli::config,
         "Use this exact pyproject.toml instead of ancestor configuration discovery",
         kConfigConflicts),
    flag("no-config", &Cli::no_config,
         "Disable project configuration discovery and use built-in defaults plus CLI overrides",
         kNoConfigConflicts),
    path("project-root", &Cli::project_root,
         "Set the project root used for configuration lookup and project-relative identity"),
    flag("capabilities", &Cli::capabilities,
         "Show deterministic build capabilities as JSON and exit"),
    flag("show-config", &Cli::show_config, "Show the resolved project configuration and exit",
         kShowConfigConflicts),
    flag("list-files", &Cli::list_files, "List Python files selected by discovery and exit",
         kListFilesConflicts),
    flag("suppression-status", &Cli::suppression_status,
         "Audit effective Dovo suppression regions and exit", kSuppressionStatusConflicts),
    flag("suppression-summary", &Cli::suppression_summary,
         "Include aggregate suppression health in normal text summary output", kSummaryConflicts),
    path("explain-path", &Cli::explain_path,
         "Explain what Dovo discovery would do with PATH and exit", kExplainPathConflicts),
    flag("fail-on-stale", &Cli::fail_on_stale,
         "Fail when stale suppression or baseline maintenance state exists"),
    path("stdin-path", &Cli::stdin_path,
         "Analyze one virtual Python source supplied through standard input", kScanOnlyConflicts),
    flag("keep-going", &Cli::keep_going,
         "Continue after independent source read, parse, or normalization failures",
         kScanOnlyConflicts),
    paths("focus", &Cli::focus, "Report duplicate groups touching PATH. May be repeated",
          kScanOnlyConflicts),
    flag("no-fail-on-findings", &Cli::no_fail_on_findings,
         "Exit successfully when a complete scan has duplicate findings", kScanOnlyConflicts),
    setting_count("min-lines", "Minimum number of effective lines required for a duplicate"),
    setting_flag("ignore-comments", "Ignore comments when normalizing source",
                 kIgnoreCommentsConflicts),
    setting_flag("no-ignore-comments", "Do not ignore comments when normalizing source",
                 kNoIgnoreCommentsConflicts),
    setting_flag("ignore-docstrings", "Ignore docstrings when normalizing source",
                 kIgnoreDocstringsConflicts),
    setting_flag("no-ignore-docstrings", "Do not ignore docstrings when normalizing source",
                 kNoIgnoreDocstringsConflicts),
    setting_flag("ignore-imports", "Ignore imports when normalizing source",
                 kIgnoreImportsConflicts),
    setting_flag("no-ignore-imports", "Do not ignore imports when normalizing source",
                 kNoIgnoreImportsConflicts),
    setting_flag("ignore-signatures",
                 "Ignore function and method signatures when normalizing source",
                 kIgnoreSignaturesConflicts),
    setting_flag("no-ignore-signatures",
                 "Do not ignore function and method signatures when normalizing source",
                 kNoIgnoreSignaturesConflicts),
    setting_flag("same-file", "Detect duplicates within the same file", kSameFileConflicts),
    setting_flag("no-same-file", "Do not detect duplicates within the same file",
                 kNoSameFileConflicts),
    setting_flag("hidden", "Include hidden files and directories during discovery",
                 kHiddenConflicts),
    setting_flag("no-hidden", "Do not include hidden files and directories during discovery",
                 kNoHiddenConflicts),
    flag("no-ignore-files", &Cli::no_ignore_files,
         "Ignore ignore-file-derived filters during directory discovery"),
    setting_patterns("exclude", "Exclude paths matching PATTERN. May be repeated"),
    checked("workers", &Cli::workers, "N|auto",
            "Number of workers used for file preparation, or \"auto\" for automatic selection "
            "capped at 4",
            check_workers, "auto"),
    choice("format", &Cli::format, "FORMAT", "Select the report representation", kFormatValues,
           kFormatConflicts),
    texts("report", &Cli::report, "FORMAT=PATH",
          "Write an additional report as FORMAT=PATH. May be repeated", kScanOnlyConflicts),
    flag("summary-only", &Cli::summary_only,
         "Suppress individual findings and emit only aggregate summary output", kSummaryConflicts),
    choice("color", &Cli::color, "WHEN", "Control color in text output", color_when_names),
    flag("json", &Cli::json, "Emit JSON instead of text output. Equivalent to --format json",
         kJsonConflicts),
    flag("show-source", &Cli::show_source, "Include source text in reported duplicate locations"),
    path("baseline", &Cli::baseline, "Accept duplicate debt recorded in the baseline file",
         kBaselineConflicts),
    path("baseline-status", &Cli::baseline_status,
         "Report accepted, active, and stale debt against a baseline", kBaselineStatusConflicts),
    path("prune-baseline", &Cli::prune_baseline, "Prune stale accepted debt from a baseline",
         kPruneBaselineConflicts),
    path("write-baseline", &Cli::write_baseline,
         "Write the current duplicate debt as a baseline and exit successfully",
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

// The parser reads the rows alone, in the order of kOptions, so the parsed
// values are indexed like kOptions.
constexpr auto kOptionRows = [] {
    // Copies the rows out at compile time so that row i of the parser's view is always
    // kOptions[i]; build_cli reads parsed.values[i] on that assumption.
    std::array<OptionRow, std::size(kOptions)> rows{};
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = kOptions[i].row;
    return rows;
}();

// A function-local static, built on first call and reused afterwards, so FieldFiller's usage
// errors cite the same spec that parse_options used.
const CommandSpec& dovo_command() {
    static const CommandSpec command{
        "dovo",
        tool_version,
        kAbout,
        kLongAbout,
        PositionalRow{"PATH", "Files or directories to scan. Defaults to the current directory",
                      ValueEncoding::Path},
        kOptionRows,
        "capabilities",
    };
    return command;
}

// Digits only, no sign, no base prefix; nullopt when empty or beyond 64 bits.
std::optional<uint64_t> parse_decimal(std::string_view digits) {
    // Empty text is rejected, which is also how a lone "+" fails once parse_worker_count strips
    // it.
    if (digits.empty()) return std::nullopt;
    uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // value * 10 + digit stays within 64 bits exactly when value <= (max - digit) / 10. So
        // "18446744073709551615" is accepted, while "18446744073709551616" fails on its last
        // digit, because 1844674407370955161 > 1844674407370955160.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// An unset variable gives nullopt, but a variable set to empty gives an empty view; from_values
// treats those two cases differently.
std::optional<std::string_view> environment_value(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string_view(value);
}

using Values = std::span<const std::string_view>;

std::vector<fs::path> to_paths(Values values) {
    std::vector<fs::path> out;
    for (const std::string_view value : values)
        out.emplace_back(std::string(value));
    return out;
}

std::vector<std::string> to_texts(Values values) {
    std::vector<std::string> out;
    for (const std::string_view value : values)
        out.emplace_back(value);
    return out;
}

// Relies on color_when_names listing the names in ColorWhen order; the static_assert in the header
// checks only the count. An unknown name gives nullopt.
std::optional<ColorWhen> color_from_name(std::string_view name) {
    for (size_t i = 0; i < std::size(color_when_names); ++i) {
        if (color_when_names[i] == name) return static_cast<ColorWhen>(i);
    }
    return std::nullopt;
}

// Stores the values of one option in the Cli member its row names. The
// values were checked while parsing, so the conversions below cannot fail;
// they are still reported as usage errors rather than assumed away.
class FieldFiller {
  public:
    // Keeps references and a span into the caller's Cli, row and parsed values, so it must be used
    // while build_cli's arguments are alive.
    FieldFiller(Cli& cli, const OptionRow& row, Values values, unsigned available_parallelism)
        : cli_(cli), row_(row), values_(values), available_parallelism_(available_parallelism) {}

    // true exactly when the parser recorded a value for the flag, false otherwise.
    std::optional<CliExit> operator()(bool Cli::*field) {
        cli_.*field = !values_.empty();
        return std::nullopt;
    }
    // An absent option leaves nullopt; when it is repeated, the last value is stored.
    std::optional<CliExit> operator()(std::optional<fs::path> Cli::*field) {
        if (!values_.empty()) cli_.*field = fs::path(std::string(values_.back()));
        return std::nullopt;
    }
    // Replaces the member with every value in order; an absent option gives an empty vector.
    std::optional<CliExit> operator()(std::vector<fs::path> Cli::*field) {
        cli_.*field = to_paths(values_);
        return std::nullopt;
    }
    std::optional<CliExit> operator()(std::vector<std::string> Cli::*field) {
        cli_.*field = to_texts(values_);
        return std::nullopt;
    }
    // Without a value the row's default goes through the same parser.
    std::optional<CliExit> operator()(size_t Cli::*field) {
        // Absent --workers converts the row default "auto": with 8 available it gives min(8, 4) =
        // 4, with 0 it gives 1, while "--workers +3" gives 3.
        const std::string_view value = values_.empty() ? row_.default_value : values_.back();
        auto count = parse_worker_count(value, available_parallelism_);
        if (!count) return conversion_error(value, count.error().message());
        cli_.*field = *count;
        return std::nullopt;
    }
    std::optional<CliExit> operator()(std::optional<OutputFormat> Cli::*field) {
        if (!values_.empty()) cli_.*field = format_from_name(values_.back());
        return std::nullopt;
    }
    std::optional<CliExit> operator()(std::optional<ColorWhen> Cli::*field) {
        if (!values_.empty()) cli_.*field = color_from_name(values_.back());
        return std::nullopt;
    }

    // An absent option returns early and writes nothing. That matters because "hidden" and
    // "no-hidden" share one setting and both rows are visited, so only the form actually given
    // writes.
    std::optional<CliExit> operator()(SettingOption option) {
        if (values_.empty()) return std::nullopt;
        // members.layer points into SettingsOverrides; the overload of set is chosen by the type
        // of that setting's optional.
        return std::visit(
            [&](const auto& members) { return set(cli_.settings.*members.layer, option); },
            setting_fields[option.field].member);
    }

  private:
    // The value text is not read; the row's flag decides true or false.
    std::optional<CliExit> set(std::optional<bool>& setting, SettingOption option) {
        setting = option.flag;
        return std::nullopt;
    }
    // Parses the last value again with the same parser as check_min_lines, so the error path here
    // is only reached if the two ever differ.
    std::optional<CliExit> set(std::optional<uint32_t>& setting, SettingOption) {
        auto count = parse_min_lines(values_.back());
        if (!count) return conversion_error(values_.back(), count.error());
        setting = *count;
        return std::nullopt;
    }
    // All values, in the order given.
    std::optional<CliExit> set(std::optional<std::vector<std::string>>& setting, SettingOption) {
        setting = to_texts(values_);
        return std::nullopt;
    }
    std::optional<CliExit> set(std::optional<fs::path>& setting, SettingOption) {
        setting = fs::path(std::string(values_.back()));
        return std::nullopt;
    }

    // Reports as a usage error for this option's row, using dovo_command for the usage text.
    CliExit conversion_error(std::string_view value, std::string_view reason) const {
        return usage_error(dovo_command(), invalid_value_message(row_, value, reason));
    }

    Cli& cli_;
    const OptionRow& row_;
    Values values_;
    unsigned available_parallelism_;
};

// Visits every option, present or not, so defaults such as workers' "auto" are always resolved; it
// stops at the first conversion error in kOptions order.
Result<Cli, CliExit> build_cli(const ParsedOptions& parsed, unsigned available_parallelism) {
    Cli cli;
    // An empty positional list stays empty here; no default directory is added.
    cli.paths = to_paths(parsed.positionals);
    for (size_t i = 0; i < std::size(kOptions); ++i) {
        FieldFiller filler(cli, kOptions[i].row, parsed.values[i], available_parallelism);
        if (auto exit = std::visit(filler, kOptions[i].field)) return fail(std::move(*exit));
    }
    return cli;
}

}  // namespace

std::string_view color_when_name(ColorWhen when) {
    // Indexes the names by the enum's underlying value, so the enumerators must stay 0, 1, 2 in
    // the order of color_when_names.
    return color_when_names[static_cast<size_t>(when)];
}

Result<Cli, CliExit> parse_cli(std::span<const std::string_view> args) {
    // hardware_concurrency returns 0 when unknown; parse_worker_count turns that into 1 for
    // "auto".
    return parse_cli(args, std::thread::hardware_concurrency());
}

Result<Cli, CliExit> parse_cli(std::span<const std::string_view> args,
                               unsigned available_parallelism) {
    // Help, version and usage errors from the generic parser are already a CliExit and are passed
    // on unchanged.
    auto parsed = parse_options(dovo_command(), args);
    if (!parsed) return fail(std::move(parsed).error());
    return build_cli(*parsed, available_parallelism);
}

Result<size_t, WorkerCountError> parse_worker_count(std::string_view value,
                                                    unsigned available_parallelism) {
    constexpr size_t kAutoCap = 4;
    if (value == "auto") {
        // Unknown parallelism still yields one worker, keeping Cli::workers at least 1.
        if (available_parallelism == 0) return size_t{1};
        return std::min<size_t>(available_parallelism, kAutoCap);
    }
    // Only one leading "+" is dropped: "+3" gives 3, while "++3", "-1" and "+" all fail in
    // parse_decimal.
    const std::string_view digits = value.starts_with('+') ? value.substr(1) : value;
    const std::optional<uint64_t> count = parse_decimal(digits);
    // The second test matters only where size_t is narrower than 64 bits.
    if (!count || *count > std::numeric_limits<size_t>::max()) {
        return fail(WorkerCountError{"worker count must be a positive integer or 'auto'"});
    }
    // Zero gets its own message, since "0" passes the digit check.
    if (*count == 0) return fail(WorkerCountError{"worker count must be at least 1"});
    return static_cast<size_t>(*count);
}

Result<uint32_t, std::string> parse_min_lines(std::string_view value) {
    // Unlike the worker count, no "+" is allowed and 0 is accepted.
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
    // NO_COLOR set to empty counts as unset.
    environment.no_color = no_color && !no_color->empty();
    // CLICOLOR_FORCE set to empty or "1" forces colour; only exactly "0" does not.
    environment.clicolor_force = clicolor_force && *clicolor_force != "0";
    // Any CLICOLOR value other than exactly "0", empty included, leaves the terminal check to
    // decide.
    environment.clicolor_disabled = clicolor && *clicolor == "0";
    return environment;
}

// The rvalue form moves the whole context out, so a temporary is updated without a copy.
RunContext RunContext::with_stdin_source(std::string text) && {
    stdin_source = std::move(text);
    return std::move(*this);
}

RunContext RunContext::with_stdin_source(std::string text) const& {
    RunContext copy = *this;
    // Copies once, then reuses the rvalue form so both forms store the text the same way.
    return std::move(copy).with_stdin_source(std::move(text));
}

bool decide_color(std::optional<ColorWhen> color, const RunContext& context) {
    // An explicit --color beats every environment variable: "--color always" still colours with
    // NO_COLOR set.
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
    // The order settles clashes: NO_COLOR=1 together with CLICOLOR_FORCE=1 gives no colour, and
    // CLICOLOR_FORCE=1 together with CLICOLOR=0 gives colour.
    if (environment.no_color) return false;
    if (environment.clicolor_force) return true;
    if (environment.clicolor_disabled) return false;
    return context.stdout_is_terminal;
}

Result<std::string, StdinReadError> read_all_text(int fd) {
    // A read failure becomes a StdinReadError carrying the described error; the UTF-8 check below
    // runs on the complete text, and empty input passes it.
    auto text = read_descriptor(fd);
    if (!text) return fail(StdinReadError{describe(text.error())});
    if (!is_valid_utf8(*text)) {
        return fail(StdinReadError{"stream did not contain valid UTF-8"});
    }
    return std::move(*text);
}

std::string_view missing_line_end(std::string_view text) {
    // "abc" gives "\n", while "abc\n" and "" give "".
    return !text.empty() && text.back() != '\n' ? "\n" : "";
}

}  // namespace dovo
