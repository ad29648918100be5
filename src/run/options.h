#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace dovo {

// A small table-driven parser for long options. Written here rather than taken
// from a library: the option libraries at hand read `--workers -1` as a value,
// accept octal and hex integers and wrap negative numbers, all of which we
// reject. It knows nothing of dovo's own options; the command's table does.

enum class OptionKind : uint8_t {
    Flag,           // set by its presence, takes no value
    SingleValue,    // one value, at most once
    RepeatedValue,  // one value per occurrence, any number of occurrences
};

// Text values must be valid UTF-8; path values may hold any bytes but not be empty.
enum class ValueEncoding : uint8_t { Text, Path };

// Checks one value; returns the reason when it is not acceptable.
using ValueCheck = std::optional<std::string> (*)(std::string_view value);

struct OptionRow {
    std::string_view name{};        // long name without the leading "--"
    std::string_view value_name{};  // shown as <NAME>; empty for flags
    std::string_view help{};
    OptionKind kind = OptionKind::Flag;
    ValueEncoding encoding = ValueEncoding::Text;
    std::span<const std::string_view> accepted{};  // the only accepted values; empty: any
    ValueCheck check = nullptr;
    std::span<const std::string_view> conflicts{};  // long names that may not appear with this one
    std::string_view default_value{};               // shown in long help; empty: none
};

struct PositionalRow {
    std::string_view value_name;
    std::string_view help;
    ValueEncoding encoding = ValueEncoding::Path;
};

struct CommandSpec {
    std::string_view name;
    std::string_view version;
    std::string_view about;       // one line, for -h
    std::string_view long_about;  // for --help
    PositionalRow positional;
    std::span<const OptionRow> options;
    std::string_view exclusive;  // an option that must be the only argument; empty: none
};

// Raw values by option row. A flag records one empty value per occurrence.
struct ParsedOptions {
    std::vector<std::string_view> positionals;
    std::vector<std::vector<std::string_view>> values;  // indexed like CommandSpec::options
};

// How a command line ends before any run: help or version (status 0) or a
// usage error (status 2), with the text for standard output and standard error.
struct CliExit {
    std::string out;
    std::string err;
    uint8_t status = 0;

    bool operator==(const CliExit&) const = default;
};

// Parses the arguments after the command name. Values borrow from `args`.
Result<ParsedOptions, CliExit> parse_options(const CommandSpec& spec,
                                             std::span<const std::string_view> args);

std::optional<size_t> find_option(const CommandSpec& spec, std::string_view name);

// The usage-error exit for `message`, followed by the usage line and a pointer to --help.
CliExit usage_error(const CommandSpec& spec, std::string_view message);

// The message for a rejected value of an option, as parse_options words it.
std::string invalid_value_message(const OptionRow& row, std::string_view value,
                                  std::string_view reason);

std::string short_help(const CommandSpec& spec);
std::string long_help(const CommandSpec& spec);

}  // namespace dovo
