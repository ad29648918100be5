#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/output_format.h"
#include "common/result.h"
#include "config/settings.h"
#include "run/options.h"

namespace dovo {

enum class ColorWhen : uint8_t { Auto, Always, Never };

// The --color values, indexed by ColorWhen.
inline constexpr std::string_view color_when_names[] = {"auto", "always", "never"};
static_assert(std::size(color_when_names) == static_cast<size_t>(ColorWhen::Never) + 1);

std::string_view color_when_name(ColorWhen when);

// The parsed command line: one field per argument, in help order, except
// that the options which set an analysis setting share one field.
struct Cli {
    std::vector<std::filesystem::path> paths;
    std::optional<std::filesystem::path> config;
    bool no_config = false;
    std::optional<std::filesystem::path> project_root;
    bool capabilities = false;
    bool show_config = false;
    bool list_files = false;
    bool suppression_status = false;
    bool suppression_summary = false;
    std::optional<std::filesystem::path> explain_path;
    bool fail_on_stale = false;
    std::optional<std::filesystem::path> stdin_path;
    bool keep_going = false;
    std::vector<std::filesystem::path> focus;
    bool no_fail_on_findings = false;
    // --min-lines, the ignore options with their "no-" forms, --same-file,
    // --hidden, their "no-" forms and --exclude, as one layer over the file.
    SettingsOverrides settings;
    bool no_ignore_files = false;
    size_t workers = 1;  // always at least 1; "auto" is resolved while parsing
    std::optional<OutputFormat> format;
    std::vector<std::string> report;
    bool summary_only = false;
    std::optional<ColorWhen> color;
    bool json = false;
    bool show_source = false;
    std::optional<std::filesystem::path> baseline;
    std::optional<std::filesystem::path> baseline_status;
    std::optional<std::filesystem::path> prune_baseline;
    std::optional<std::filesystem::path> write_baseline;

    bool operator==(const Cli&) const = default;
};

// Parses the arguments after the command name. Help, version and usage
// errors come back as a CliExit: the text to print and the exit status.
// `available_parallelism` is what the platform reports for "--workers auto"
// (0 when unknown); the one-argument form asks the platform.
Result<Cli, CliExit> parse_cli(std::span<const std::string_view> args);
Result<Cli, CliExit> parse_cli(std::span<const std::string_view> args,
                               unsigned available_parallelism);

struct WorkerCountError {
    std::string text;

    const std::string& message() const { return text; }
};

// "auto" means the available parallelism capped at 4 (1 when unknown);
// otherwise a decimal count with an optional leading "+", at least 1.
Result<size_t, WorkerCountError> parse_worker_count(std::string_view value,
                                                    unsigned available_parallelism);

// A decimal count of lines in 0..4294967295, digits only; the error is the reason.
Result<uint32_t, std::string> parse_min_lines(std::string_view value);

// What the environment says about colour, read once at start.
struct ColorEnvironment {
    bool no_color = false;           // NO_COLOR set and not empty
    bool clicolor_force = false;     // CLICOLOR_FORCE set and not exactly "0"
    bool clicolor_disabled = false;  // CLICOLOR set to exactly "0"

    static ColorEnvironment from_process();
    // The same decision from the variables' values (nullopt: not set).
    static ColorEnvironment from_values(std::optional<std::string_view> no_color,
                                        std::optional<std::string_view> clicolor_force,
                                        std::optional<std::string_view> clicolor);

    bool operator==(const ColorEnvironment&) const = default;
};

// The process environment of one run.
struct RunContext {
    std::optional<std::string> stdin_source;  // present only with --stdin-path
    bool stdout_is_terminal = false;
    ColorEnvironment color_environment;

    // Stores the text read from standard input, replacing any earlier one.
    RunContext with_stdin_source(std::string text) &&;
    RunContext with_stdin_source(std::string text) const&;
};

// Whether text output is coloured: an explicit --color wins ("auto" looks only
// at the terminal); without it the colour variables decide before the terminal.
bool decide_color(std::optional<ColorWhen> color, const RunContext& context);

// Reading standard input for --stdin-path failed; `description` is the
// system's description of the failure (or of the invalid UTF-8).
struct StdinReadError {
    std::string description;

    std::string message() const { return "failed to read standard input: " + description; }
};

// Reads the descriptor to its end as UTF-8 text.
Result<std::string, StdinReadError> read_all_text(int fd);

// What a stream's text lacks to end its last line: a line feed when the text
// is not empty and does not end in one, else nothing. Writing the text and
// then this spares copying a large report to add one byte.
std::string_view missing_line_end(std::string_view text);

}  // namespace dovo
