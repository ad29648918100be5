/*
 * Parses command-line arguments against a declarative CommandSpec and renders its short and long
 * help. parse_options hands the arguments to a Walker, which takes them left to right as
 * positionals, long options, the short -h/-V, or the -- separator. The Walker records each
 * accepted value under its option index, stops at the first problem, and after the walk checks the
 * exclusive option and the declared conflicts. Every failure becomes a CliExit through
 * usage_error, with status 2 and the message on standard error, while help and version exits carry
 * their text on standard output with status 0. Both help renderers build on help_rows, which
 * appends the help and version rows after the spec's options.
 */
#include "run/options.h"

#include <algorithm>

#include "common/path_text.h"
#include "common/utf8.h"

namespace dovo {
namespace {

// The Walker handles help and version itself instead of finding them in the spec, so their help
// rows are fixed here.
constexpr std::string_view kHelpRowLabel = "-h, --help";
constexpr std::string_view kHelpRowText = "Print help (--help shows the long form)";
constexpr std::string_view kVersionRowLabel = "-V, --version";
constexpr std::string_view kVersionRowText = "Print the version";

// "--name <VALUE>" for options with a value, "--name" for flags.
std::string option_label(const OptionRow& row) {
    std::string label = "--";
    label += row.name;
    // Every kind other than Flag takes a value, so repeated-value options also show the
    // placeholder.
    if (row.kind != OptionKind::Flag) {
        label += " <";
        label += row.value_name;
        label += '>';
    }
    return label;
}

// Example: the value name PATH gives "[PATH]...".
std::string positional_label(const PositionalRow& row) {
    return "[" + std::string(row.value_name) + "]...";
}

std::string single_quoted(std::string_view label) {
    return "'" + std::string(label) + "'";
}

std::string usage_line(const CommandSpec& spec) {
    return "Usage: " + std::string(spec.name) + " [OPTIONS] " + positional_label(spec.positional);
}

// Example: {"a", "b", "c"} joined with ", " gives "a, b, c"; an empty span gives an empty string.
std::string join(std::span<const std::string_view> items, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += separator;
        out += items[i];
    }
    return out;
}

bool conflicts_with(const OptionRow& row, std::string_view other) {
    return std::find(row.conflicts.begin(), row.conflicts.end(), other) != row.conflicts.end();
}

// Either side may declare a conflict.
bool in_conflict(const OptionRow& a, const OptionRow& b) {
    return conflicts_with(a, b.name) || conflicts_with(b, a.name);
}

// An argument that starts an option; a lone "-" is an ordinary value.
bool looks_like_option(std::string_view arg) {
    return arg.size() > 1 && arg.front() == '-';
}

// Paths may hold any bytes (file names need not be UTF-8); text must be UTF-8.
std::optional<std::string> encoding_problem(ValueEncoding encoding, std::string_view value) {
    if (encoding == ValueEncoding::Text && !is_valid_utf8(value)) {
        return std::string("not valid UTF-8");
    }
    return std::nullopt;
}

// An empty path names nothing; reject it here rather than let it mean "." later.
bool empty_path(ValueEncoding encoding, std::string_view value) {
    return encoding == ValueEncoding::Path && value.empty();
}

// The checks run in this order: encoding, then the accepted list, then the row's own check, and
// only the first problem is reported. An empty accepted list means any value is allowed.
std::optional<std::string> value_problem(const OptionRow& row, std::string_view value) {
    if (auto problem = encoding_problem(row.encoding, value)) return problem;
    if (!row.accepted.empty() &&
        std::find(row.accepted.begin(), row.accepted.end(), value) == row.accepted.end()) {
        return "possible values: " + join(row.accepted, ", ");
    }
    if (row.check != nullptr) return row.check(value);
    return std::nullopt;
}

// Walks the arguments once, left to right; the first problem ends the walk.
class Walker {
  public:
    Walker(const CommandSpec& spec, std::span<const std::string_view> args)
        : spec_(spec), args_(args) {
        // values gets one slot per spec option, so indexes from find_option address it directly;
        // an empty slot means the option was not given.
        parsed_.values.resize(spec.options.size());
    }

    Result<ParsedOptions, CliExit> run() {
        bool options_ended = false;
        for (next_ = 0; next_ < args_.size();) {
            const std::string_view arg = args_[next_++];
            std::optional<CliExit> exit;
            // After "--", every argument is a positional, even one that starts with '-'. A lone
            // "-" also goes here, because looks_like_option requires two characters.
            if (options_ended || !looks_like_option(arg)) {
                exit = take_positional(arg);
            } else if (arg == "--") {
                options_ended = true;
            } else if (arg.starts_with("--")) {
                exit = take_long(arg);
            } else {
                // Any other argument with a single leading dash goes to take_short, which knows
                // only -h and -V, so bundled or other short forms are reported as unknown.
                exit = take_short(arg);
            }
            // A help or version exit, with status 0, also ends the walk here; fail puts it on the
            // error side of the result.
            if (exit) return fail(std::move(*exit));
        }
        // Exclusivity is checked before conflicts, so an exclusive option given alongside a
        // conflicting one reports the exclusivity error.
        if (auto exit = check_exclusive()) return fail(std::move(*exit));
        if (auto exit = check_conflicts()) return fail(std::move(*exit));
        return std::move(parsed_);
    }

  private:
    std::optional<CliExit> error(std::string_view message) const {
        return usage_error(spec_, message);
    }

    std::optional<CliExit> take_positional(std::string_view arg) {
        // The empty check comes first so that an empty path gets its own message instead of
        // passing the encoding check.
        if (empty_path(spec_.positional.encoding, arg)) {
            return error("empty value for " + single_quoted(positional_label(spec_.positional)));
        }
        if (auto problem = encoding_problem(spec_.positional.encoding, arg)) {
            return error("invalid value " + quote_text(arg) + " for " +
                         single_quoted(positional_label(spec_.positional)) + ": " + *problem);
        }
        parsed_.positionals.push_back(arg);
        return std::nullopt;
    }

    std::optional<CliExit> take_short(std::string_view arg) {
        // Only the exact forms "-h" and "-V" are recognised; either one returns at once, so no
        // later argument is examined.
        if (arg == "-h") return CliExit{short_help(spec_), "", 0};
        if (arg == "-V") return version();
        return error("unknown option " + quote_text(arg));
    }

    CliExit version() const {
        return CliExit{std::string(spec_.name) + " " + std::string(spec_.version) + "\n", "", 0};
    }

    std::optional<CliExit> take_long(std::string_view arg) {
        // The name runs from after "--" to just before the first '='. Example: "--min-lines=6" has
        // its '=' at index 11, so substr(2, 9) gives "min-lines" and the inline value is "6";
        // "--x=" gives an empty inline value.
        const size_t equals = arg.find('=');
        const std::string_view name =
            arg.substr(2, equals == std::string_view::npos ? std::string_view::npos : equals - 2);
        std::optional<std::string_view> inline_value;
        if (equals != std::string_view::npos) inline_value = arg.substr(equals + 1);

        // help and version are matched before the spec is searched, so a spec option with either
        // name is never reached.
        if (name == "help" || name == "version") {
            if (inline_value)
                return error(single_quoted(arg.substr(0, equals)) + " takes no value");
            if (name == "help") return CliExit{long_help(spec_), "", 0};
            return version();
        }
        const std::optional<size_t> index = find_option(spec_, name);
        // The message quotes only the part before '=', so an inline value is not echoed back.
        if (!index) return error("unknown option " + quote_text(arg.substr(0, equals)));
        const OptionRow& row = spec_.options[*index];
        const std::string label = single_quoted(option_label(row));

        // Repeating a non-repeatable option fails even when the value is the same. Flags count
        // too, because record stores an empty view for them.
        if (row.kind != OptionKind::RepeatedValue && !parsed_.values[*index].empty()) {
            return error(label + " cannot be given more than once");
        }
        if (row.kind == OptionKind::Flag) {
            if (inline_value) return error(label + " takes no value");
            record(*index, {});
            return std::nullopt;
        }
        std::string_view value;
        if (inline_value) {
            value = *inline_value;
        } else if (next_ < args_.size() && !looks_like_option(args_[next_])) {
            value = args_[next_++];
        } else if (next_ < args_.size()) {
            return error("missing value for " + label +
                         " (a value that begins with '-' is given as '--" + std::string(row.name) +
                         "=VALUE')");
        } else {
            return error("missing value for " + label);
        }
        // Both an empty inline path such as "--path=" and an empty separate argument are refused
        // here.
        if (empty_path(row.encoding, value)) return error("empty value for " + label);
        if (auto problem = value_problem(row, value)) {
            return error(invalid_value_message(row, value, *problem));
        }
        record(*index, value);
        return std::nullopt;
    }

    void record(size_t index, std::string_view value) {
        // order_ receives each option index once, on its first value, so conflict reports follow
        // the order in which options first appeared.
        if (parsed_.values[index].empty()) order_.push_back(index);
        parsed_.values[index].push_back(value);
    }

    std::optional<CliExit> check_exclusive() const {
        // An exclusive option may stand alone; given with any other argument, even a positional,
        // it fails.
        if (spec_.exclusive.empty() || args_.size() <= 1) return std::nullopt;
        const std::optional<size_t> index = find_option(spec_, spec_.exclusive);
        if (!index || parsed_.values[*index].empty()) return std::nullopt;
        return error(single_quoted(option_label(spec_.options[*index])) +
                     " must be the only argument");
    }

    // Reports the first option, in order of appearance, that conflicts with
    // one given before it.
    std::optional<CliExit> check_conflicts() const {
        // Each later option is compared with every earlier one. Example: for first appearances A,
        // B, C, where only C declares a conflict with A, the report names C as the one that cannot
        // be used with A.
        for (size_t later = 1; later < order_.size(); ++later) {
            const OptionRow& row = spec_.options[order_[later]];
            for (size_t earlier = 0; earlier < later; ++earlier) {
                const OptionRow& other = spec_.options[order_[earlier]];
                if (in_conflict(row, other)) {
                    return error(single_quoted(option_label(row)) + " cannot be used with " +
                                 single_quoted(option_label(other)));
                }
            }
        }
        return std::nullopt;
    }

    const CommandSpec& spec_;
    std::span<const std::string_view> args_;
    size_t next_ = 0;
    ParsedOptions parsed_;
    std::vector<size_t> order_;  // options by first appearance
};

struct HelpRow {
    std::string label;
    std::string_view help;
    std::string details;  // long form only: possible values and default
};

// Details are built from the accepted list and the default, joined by a line end when both exist;
// only long help prints them.
std::vector<HelpRow> help_rows(const CommandSpec& spec) {
    std::vector<HelpRow> rows;
    for (const OptionRow& row : spec.options) {
        std::string details;
        if (!row.accepted.empty()) details += "Possible values: " + join(row.accepted, ", ");
        if (!row.default_value.empty()) {
            if (!details.empty()) details += "\n";
            details += "Default: " + std::string(row.default_value);
        }
        rows.push_back({option_label(row), row.help, std::move(details)});
    }
    rows.push_back({std::string(kHelpRowLabel), kHelpRowText, ""});
    rows.push_back({std::string(kVersionRowLabel), kVersionRowText, ""});
    return rows;
}

// width is the widest label, so every help text starts at column width + 4. Example: with width
// 20, a 15-character label gets 7 spaces after it.
void append_table(std::string& out, const std::vector<HelpRow>& rows, size_t width) {
    for (const HelpRow& row : rows) {
        out += "  " + row.label;
        out.append(width - row.label.size() + 2, ' ');
        out += row.help;
        out += '\n';
    }
}

// Splits the text on line ends and indents each piece by six spaces. A trailing line end yields
// one more empty indented line, and an empty text still writes one indented empty line.
void append_indented(std::string& out, std::string_view text) {
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        out += "      ";
        out += text.substr(start, end - start);
        out += '\n';
        start = end + 1;
    }
}

// Entries are separated by a blank line. Each entry has its label on its own line, followed by its
// help and any details, indented.
void append_long_entries(std::string& out, const std::vector<HelpRow>& rows) {
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) out += '\n';
        out += "  " + rows[i].label + "\n";
        append_indented(out, rows[i].help);
        if (!rows[i].details.empty()) append_indented(out, rows[i].details);
    }
}

}  // namespace

Result<ParsedOptions, CliExit> parse_options(const CommandSpec& spec,
                                             std::span<const std::string_view> args) {
    // Each call builds a fresh Walker, so no parse state carries over between calls.
    return Walker(spec, args).run();
}

// Linear search for an exact name match; the first match wins.
std::optional<size_t> find_option(const CommandSpec& spec, std::string_view name) {
    for (size_t i = 0; i < spec.options.size(); ++i) {
        if (spec.options[i].name == name) return i;
    }
    return std::nullopt;
}

CliExit usage_error(const CommandSpec& spec, std::string_view message) {
    std::string err = "error: ";
    err += message;
    err += "\n\n" + usage_line(spec) + "\n\nFor more information, try '--help'.\n";
    return CliExit{"", std::move(err), 2};
}

std::string invalid_value_message(const OptionRow& row, std::string_view value,
                                  std::string_view reason) {
    return "invalid value " + quote_text(value) + " for " + single_quoted(option_label(row)) +
           ": " + std::string(reason);
}

// The column width also covers the positional label, so the Arguments and Options tables line up
// in one column.
std::string short_help(const CommandSpec& spec) {
    const std::vector<HelpRow> rows = help_rows(spec);
    const std::string positional = positional_label(spec.positional);
    size_t width = positional.size();
    for (const HelpRow& row : rows)
        width = std::max(width, row.label.size());

    std::string out = std::string(spec.about) + "\n\n" + usage_line(spec) + "\n\nArguments:\n";
    append_table(out, {{positional, spec.positional.help, ""}}, width);
    out += "\nOptions:\n";
    append_table(out, rows, width);
    return out;
}

// Long help needs no width calculation, because each entry puts its text on separate indented
// lines below the label.
std::string long_help(const CommandSpec& spec) {
    std::string out = std::string(spec.long_about) + "\n\n" + usage_line(spec) + "\n\nArguments:\n";
    append_long_entries(out, {{positional_label(spec.positional), spec.positional.help, ""}});
    out += "\nOptions:\n";
    append_long_entries(out, help_rows(spec));
    return out;
}

}  // namespace dovo
