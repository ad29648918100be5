/*
 * Runs a program as a child process with posix_spawn. Standard input, output and error go through
 * pipes, the environment is adjusted and the working directory is chosen, and a timeout applies.
 * Output is collected with poll until both output pipes reach their end, and then the child is
 * reaped for its exit status. The other helpers build what the end-to-end cases compare: fixture
 * trees, "{root}" expansion, JSON error documents, and a text comparison that accepts any elapsed
 * time where "{elapsed}" stands. run_case ties them together for a table-driven case.
 */
#include "e2e/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <system_error>

extern char** environ;

namespace dovo::e2e {

namespace {

// Pipe ends owned by the parent; closed on scope exit.
struct Fd {
    // -1 means no descriptor is held. The class cannot be copied, so each descriptor is closed
    // once.
    int fd = -1;
    Fd() = default;
    explicit Fd(int value) : fd(value) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    // Closing and then marking -1 makes repeated resets, and the destructor after a reset, do
    // nothing.
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

void make_pipe(Fd& read_end, Fd& write_end) {
    int fds[2];
    // O_CLOEXEC keeps the parent's pipe ends from leaking into the child. The dup2 copies made for
    // the child's standard streams do not carry the flag. If this throws, the ends already filled
    // by earlier calls are closed by their destructors.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category());
    read_end.fd = fds[0];
    write_end.fd = fds[1];
}

std::vector<std::string> child_environment(const RunOptions& options) {
    // The colour variables are always removed, together with the names the caller unsets and every
    // name the caller sets. That way a set value replaces an inherited one instead of appearing
    // twice.
    std::vector<std::string> removed = {"NO_COLOR", "CLICOLOR", "CLICOLOR_FORCE"};
    removed.insert(removed.end(), options.unset_environment.begin(),
                   options.unset_environment.end());
    for (const auto& [name, value] : options.set_environment)
        removed.push_back(name);
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        // An entry without '=' is compared as a whole name, because find returns npos and substr
        // then takes the whole text.
        const std::string_view name = text.substr(0, text.find('='));
        if (std::find(removed.begin(), removed.end(), name) == removed.end()) {
            entries.emplace_back(text);
        }
    }
    // Set values are appended after the filtered inherited entries, in the caller's order.
    for (const auto& [name, value] : options.set_environment)
        entries.push_back(name + "=" + value);
    return entries;
}

// The pointers point into `texts`, which must outlive the result and stay unmodified. The trailing
// null ends the array as posix_spawn expects.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (auto& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// Reads what is available; false once the pipe is at its end.
bool drain(int fd, std::string& out) {
    char buffer[65536];
    // A read of 0 means end of file, so the caller closes the pipe. EINTR and EAGAIN only mean
    // "poll again", while any other error also ends reading.
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count > 0) {
        out.append(buffer, static_cast<size_t>(count));
        return true;
    }
    return count < 0 && (errno == EINTR || errno == EAGAIN);
}

void ignore_sigpipe_once() {
    // A child that exits before reading its input must not kill the test
    // process through SIGPIPE; the child gets the default action back.
    static std::once_flag once;
    std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

}  // namespace

ProcessOutput run_process(const std::filesystem::path& program, const RunOptions& options) {
    ignore_sigpipe_once();
    Fd in_read, in_write, out_read, out_write, err_read, err_write;
    // Three pipes are made for stdin, stdout and stderr. The child's ends are dup2'd onto its
    // standard descriptors, and the parent keeps the opposite ends.
    make_pipe(in_read, in_write);
    make_pipe(out_read, out_write);
    make_pipe(err_read, err_write);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Without input bytes the child reads /dev/null, so it never waits on the test's own standard
    // input.
    if (options.stdin_bytes) {
        posix_spawn_file_actions_adddup2(&actions, in_read.fd, STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, out_write.fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_write.fd, STDERR_FILENO);
    if (!options.working_directory.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, options.working_directory.c_str());
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Ignored signals stay ignored across exec. Resetting SIGPIPE to its default gives the child
    // normal behaviour on a closed pipe.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> argv_texts = {program.string()};
    argv_texts.insert(argv_texts.end(), options.args.begin(), options.args.end());
    std::vector<std::string> env_texts = child_environment(options);
    auto argv = pointers(argv_texts);
    auto envp = pointers(env_texts);

    pid_t pid = -1;
    const int spawned =
        ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    // The spawn objects are destroyed before the check, so a failed spawn throws without leaking
    // them.
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) throw std::system_error(spawned, std::generic_category(), "posix_spawn");
    // The parent must close its copies of the child's ends. Otherwise the output pipes never reach
    // end of file, because a write end would stay open in the parent.
    in_read.reset();
    out_write.reset();
    err_write.reset();
    if (!options.stdin_bytes) in_write.reset();
    // Non-blocking writes keep a full pipe from stalling the loop while the child's output waits
    // to be read.
    if (in_write.fd >= 0) ::fcntl(in_write.fd, F_SETFL, O_NONBLOCK);

    ProcessOutput output;
    std::string_view input;
    if (options.stdin_bytes) input = *options.stdin_bytes;
    size_t written = 0;
    // Empty input is closed at once, so the child sees end of file immediately.
    if (in_write.fd >= 0 && input.empty()) in_write.reset();
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    // Only the two output pipes keep the loop going. An unfinished stdin write ends with them.
    while (out_read.fd >= 0 || err_read.fd >= 0) {
        pollfd fds[3];
        int count = 0;
        for (Fd* fd : {&out_read, &err_read}) {
            if (fd->fd >= 0) fds[count++] = pollfd{fd->fd, POLLIN, 0};
        }
        if (in_write.fd >= 0) fds[count++] = pollfd{in_write.fd, POLLOUT, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // On timeout the child is killed and collection stops. The waitpid below still reaps it,
        // and its status becomes 128 + 9 = 137.
        if (left.count() <= 0) {
            ::kill(pid, SIGKILL);
            output.timed_out = true;
            break;
        }
        const int ready = ::poll(fds, static_cast<nfds_t>(count), static_cast<int>(left.count()));
        // A poll failure other than an interruption stops collecting. Whatever was read so far is
        // kept.
        if (ready < 0 && errno != EINTR) break;
        for (int i = 0; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == in_write.fd) {
                const ssize_t n =
                    ::write(in_write.fd, input.data() + written, input.size() - written);
                if (n > 0) written += static_cast<size_t>(n);
                // Stdin is closed once everything is written or on a hard error. EPIPE from a
                // child that has already exited is such an error, since SIGPIPE is ignored here.
                if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
                    in_write.reset();
                }
            } else if (fds[i].fd == out_read.fd) {
                if (!drain(out_read.fd, output.stdout_text)) out_read.reset();
            } else if (fds[i].fd == err_read.fd) {
                if (!drain(err_read.fd, output.stderr_text)) err_read.reset();
            }
        }
    }
    int status = 0;
    // The wait is retried on interruption, so a signal to the test process does not lose the exit
    // status.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) output.exit_status = WEXITSTATUS(status);
    // A child ended by a signal reports 128 plus the signal number, as shells do.
    if (WIFSIGNALED(status)) output.exit_status = 128 + WTERMSIG(status);
    return output;
}

ProcessOutput run_dovo(const RunOptions& options) {
    // DOVO_BINARY is a compile-time definition of the binary under test.
    return run_process(DOVO_BINARY, options);
}

// Writes the files in the given order.
FixtureTree::FixtureTree(const std::vector<FixtureFile>& files) : tree_("e2e") {
    for (const auto& file : files)
        write(file);
}

std::string with_root(std::string text, const std::filesystem::path& root) {
    static constexpr std::string_view placeholder = "{root}";
    const std::string replacement = root.string();
    // The search resumes after the inserted text, so a root path that itself contains "{root}" is
    // not expanded again. For example, "{root}/a {root}/b" becomes "R/a R/b".
    for (size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + replacement.size())) {
        text.replace(at, placeholder.size(), replacement);
    }
    return text;
}

namespace {

// Only quotes and backslashes are escaped. Every other character, including control characters, is
// copied as it is.
std::string json_escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// Counts the leading ASCII digits. The result is 0 when the text does not start with one.
size_t digits_length(std::string_view text) {
    size_t length = 0;
    while (length < text.size() && text[length] >= '0' && text[length] <= '9')
        ++length;
    return length;
}

// True when the literal pieces of `expected` match exactly and each
// "{elapsed}" between them matches an elapsed time.
bool matches_with_elapsed(std::string_view actual, std::string_view expected) {
    static constexpr std::string_view placeholder = "{elapsed}";
    for (;;) {
        const size_t at = expected.find(placeholder);
        const std::string_view literal = expected.substr(0, at);
        if (at == std::string_view::npos) return actual == literal;
        if (!actual.starts_with(literal)) return false;
        actual.remove_prefix(literal.size());
        const size_t time = elapsed_time_length(actual);
        if (time == 0) return false;
        actual.remove_prefix(time);
        expected.remove_prefix(at + placeholder.size());
    }
}

}  // namespace

// Returns the byte length of a number followed by a space and one of three unit suffixes, or 0. A
// fraction counts only with at least one digit after the dot, so "12. ms" fails because the dot is
// left before the unit. For example, "3 s" gives 3.
size_t elapsed_time_length(std::string_view text) {
    size_t length = digits_length(text);
    if (length == 0) return 0;
    if (text.substr(length).starts_with('.')) {
        const size_t decimals = digits_length(text.substr(length + 1));
        if (decimals > 0) length += 1 + decimals;
    }
    for (std::string_view unit : {" \xc2\xb5s", " ms", " s"}) {
        if (text.substr(length).starts_with(unit)) return length + unit.size();
    }
    return 0;
}

// Builds the expected JSON error document with the same layout as the answers. The path field
// appears only when a path is given.
std::string error_document(const std::string& kind, const std::string& message,
                           const std::optional<std::string>& path) {
    std::string document =
        "{\n"
        "  \"schema_version\": 1,\n"
        "  \"tool_version\": \"2.2.2\",\n"
        "  \"error\": {\n"
        "    \"kind\": \"" +
        json_escaped(kind) + "\",\n    \"message\": \"" + json_escaped(message) + "\"";
    if (path) document += ",\n    \"path\": \"" + json_escaped(*path) + "\"";
    document += "\n  }\n}\n";
    return document;
}

// A match against "{elapsed}" placeholders counts as a pass. Only a mismatch falls through to the
// exact comparison.
void expect_text(const std::string& actual, const std::string& expected, const char* what) {
    // On a mismatch the plain comparison shows the difference line by line.
    if (!matches_with_elapsed(actual, expected)) {
        EXPECT_EQ(actual, expected) << what;
    }
}

// Like ExplainProject::run, but with a fresh tree built from the case's own files. The stdin bytes
// and environment are passed through unchanged, and the output comparison tolerates elapsed times.
void run_case(const E2eCase& test_case) {
    const FixtureTree tree(test_case.files);
    RunOptions options;
    for (const auto& arg : test_case.args)
        options.args.push_back(with_root(arg, tree.root()));
    options.working_directory = tree.root() / test_case.working_directory;
    options.stdin_bytes = test_case.stdin_bytes;
    options.set_environment = test_case.environment;
    const ProcessOutput output = run_dovo(options);
    ASSERT_FALSE(output.timed_out);
    expect_text(output.stdout_text, with_root(test_case.expected_stdout, tree.root()), "stdout");
    expect_text(output.stderr_text, with_root(test_case.expected_stderr, tree.root()), "stderr");
    EXPECT_EQ(output.exit_status, test_case.expected_status);
}

// Lets googletest name a failing table case instead of printing its bytes.
void PrintTo(const E2eCase& test_case, std::ostream* out) {
    *out << test_case.name;
}

}  // namespace dovo::e2e
