#include "run/cli.h"

#include <cstdlib>
#include <thread>

namespace dovo {

std::string_view format_name(OutputFormat format) {
    switch (format) {
        case OutputFormat::Text:
            return "text";
        case OutputFormat::Json:
            return "json";
        case OutputFormat::Markdown:
            return "markdown";
        case OutputFormat::Sarif:
            return "sarif";
    }
    return "text";
}

std::string_view color_when_name(ColorWhen when) {
    switch (when) {
        case ColorWhen::Auto:
            return "auto";
        case ColorWhen::Always:
            return "always";
        case ColorWhen::Never:
            return "never";
    }
    return "auto";
}

Result<Cli, CliExit> parse_cli(std::span<const std::string_view> args) {
    return parse_cli(args, std::thread::hardware_concurrency());
}

Result<Cli, CliExit> parse_cli(std::span<const std::string_view>, unsigned) {
    return Cli{};
}

Result<size_t, WorkerCountError> parse_worker_count(std::string_view, unsigned) {
    return 1;
}

ColorEnvironment ColorEnvironment::from_process() {
    return {};
}

ColorEnvironment ColorEnvironment::from_values(std::optional<std::string_view>,
                                               std::optional<std::string_view>,
                                               std::optional<std::string_view>) {
    return {};
}

RunContext RunContext::with_stdin_source(std::string text) && {
    stdin_source = std::move(text);
    return std::move(*this);
}

RunContext RunContext::with_stdin_source(std::string text) const& {
    RunContext copy = *this;
    return std::move(copy).with_stdin_source(std::move(text));
}

bool decide_color(std::optional<ColorWhen>, const RunContext&) {
    return false;
}

}  // namespace dovo
