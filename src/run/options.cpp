#include "run/options.h"

namespace dovo {

Result<ParsedOptions, CliExit> parse_options(const CommandSpec& spec,
                                             std::span<const std::string_view>) {
    return fail(usage_error(spec, "not yet"));
}

std::optional<size_t> find_option(const CommandSpec& spec, std::string_view name) {
    for (size_t i = 0; i < spec.options.size(); ++i) {
        if (spec.options[i].name == name) return i;
    }
    return std::nullopt;
}

CliExit usage_error(const CommandSpec&, std::string_view message) {
    return CliExit{"", std::string(message), 2};
}

std::string invalid_value_message(const OptionRow&, std::string_view, std::string_view) {
    return "";
}

std::string short_help(const CommandSpec&) {
    return "";
}
std::string long_help(const CommandSpec&) {
    return "";
}

}  // namespace dovo
