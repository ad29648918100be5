#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "run/app.h"
#include "run/cli.h"
#include "run/outcome.h"
#include "run/stage.h"

namespace {

// Writes all of `text`, resuming after interruptions and partial writes.
void write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t count = ::write(fd, text.data(), text.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            return;  // nowhere left to report a failing output stream
        }
        text.remove_prefix(static_cast<size_t>(count));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    auto parsed = dovo::parse_cli(args);
    if (!parsed) {
        const dovo::CliExit& exit = parsed.error();
        write_all(STDOUT_FILENO, exit.out);
        write_all(STDERR_FILENO, exit.err);
        return exit.status;
    }
    dovo::Cli cli = std::move(parsed).value();

    dovo::RunContext context;
    context.stdout_is_terminal = ::isatty(STDOUT_FILENO) == 1;
    context.color_environment = dovo::ColorEnvironment::from_process();
    if (cli.stdin_path) {
        auto text = dovo::read_all_text(STDIN_FILENO);
        if (!text) {
            write_all(STDERR_FILENO, "error: " + text.error().message() + "\n");
            return 2;
        }
        context = std::move(context).with_stdin_source(std::move(text).value());
    }

    dovo::StageObserver no_observer;
    const dovo::RunResult result = dovo::run_with_context(cli, context, no_observer);
    write_all(STDOUT_FILENO, dovo::terminated_text(result.stdout_text));
    write_all(STDERR_FILENO, dovo::terminated_text(result.stderr_text));
    return result.exit_code;
}
