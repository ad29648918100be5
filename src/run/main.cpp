#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "common/heap.h"
#include "run/app.h"
#include "run/cli.h"
#include "run/error.h"
#include "run/modes.h"
#include "run/outcome.h"
#include "run/stage.h"

namespace {

// Writes all of `text`, resuming after interruptions and partial writes;
// the error when the stream cannot take it (a full disk, a closed pipe).
std::optional<std::error_code> write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t count = ::write(fd, text.data(), text.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            return std::error_code(errno, std::generic_category());
        }
        if (count == 0) return std::make_error_code(std::errc::no_space_on_device);
        text.remove_prefix(static_cast<size_t>(count));
    }
    return std::nullopt;
}

// Whether an output that does not end with a line end gets one.
enum class Ending : uint8_t { AsWritten, Terminated };

// `text`, then the line end it lacks when asked; a report of gigabytes is
// written as it is rather than copied to add one byte.
std::optional<std::error_code> write_text(int fd, std::string_view text, Ending ending) {
    if (const auto failed = write_all(fd, text)) return failed;
    if (ending == Ending::Terminated) return write_all(fd, dovo::missing_line_end(text));
    return std::nullopt;
}

// A report that did not reach its reader is a failed run, whatever the scan
// found: a gate must not pass on a truncated report. Standard error is told
// why when it still works.
int write_outputs(std::string_view out, std::string_view err, int status, Ending ending) {
    if (const auto failed = write_text(STDOUT_FILENO, out, ending)) {
        write_all(STDERR_FILENO,
                  "error: failed to write standard output: " + failed->message() + "\n");
        return 2;
    }
    if (write_text(STDERR_FILENO, err, ending)) return 2;
    return status;
}

// Running out of memory anywhere in a run ends it with an internal error in
// the run's output form; should even that not fit, a fixed line is written.
dovo::RunResult run_guarded(const dovo::Cli& cli, const dovo::RunContext& context) {
    dovo::StageObserver no_observer;
    try {
        return dovo::run_with_context(cli, context, no_observer);
    } catch (const std::bad_alloc&) {
    }
    try {
        return dovo::error_result(
            dovo::make_operational_error(dovo::OperationalErrorKind::Internal, "out of memory"),
            dovo::effective_format(cli));
    } catch (const std::bad_alloc&) {
        return dovo::RunResult{{}, "error: out of memory\n", 2};
    }
}

}  // namespace

int main(int argc, char** argv) {
    dovo::configure_heap();
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    auto parsed = dovo::parse_cli(args);
    if (!parsed) {
        const dovo::CliExit& exit = parsed.error();
        return write_outputs(exit.out, exit.err, exit.status, Ending::AsWritten);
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

    const dovo::RunResult result = run_guarded(cli, context);
    // A run's outputs end with a line end, as a terminal prompt expects.
    return write_outputs(result.stdout_text, result.stderr_text, result.exit_code,
                         Ending::Terminated);
}
