#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/temp_tree.h"

namespace dovo::e2e {

// What one run of a process left behind.
struct ProcessOutput {
    std::string stdout_text;
    std::string stderr_text;
    int exit_status = -1;  // the exit status, or 128 + signal when killed
    bool timed_out = false;
};

struct RunOptions {
    std::vector<std::string> args = {};  // after the program name
    std::filesystem::path working_directory = {};
    std::optional<std::string> stdin_bytes = {};  // absent: standard input is /dev/null
    std::vector<std::pair<std::string, std::string>> set_environment = {};
    std::vector<std::string> unset_environment = {};
    std::chrono::milliseconds timeout{60'000};
};

// Runs a program with the options, feeding standard input and draining both
// output pipes together so that no side can block the other. The colour
// variables are removed from the environment unless set explicitly.
ProcessOutput run_process(const std::filesystem::path& program, const RunOptions& options);

// The built dovo binary.
ProcessOutput run_dovo(const RunOptions& options);

// One entry of a fixture tree: a file with its bytes, or an empty directory
// when the path ends in "/".
struct FixtureFile {
    std::string path;  // relative, "/"-separated
    std::string content;
};

// A fresh temporary directory holding the given files; removed on destruction.
class FixtureTree {
  public:
    explicit FixtureTree(const std::vector<FixtureFile>& files);

    // Canonical, so that it matches the paths dovo derives from its working directory.
    const std::filesystem::path& root() const { return tree_.root(); }
    void write(const FixtureFile& file) const { tree_.add(file.path, file.content); }

  private:
    TempTree tree_;
};

// Replaces every "{root}" with the fixture root.
std::string with_root(std::string text, const std::filesystem::path& root);

// One row of an end-to-end table. In args and expected texts "{root}" stands
// for the fixture root; in expected texts "{elapsed}" matches an elapsed time
// such as "4.27 ms".
struct E2eCase {
    std::string name = {};  // a valid test name: letters, digits, underscores
    std::vector<FixtureFile> files = {};
    std::vector<std::string> args = {};
    std::optional<std::string> stdin_bytes = {};
    std::string expected_stdout = {};
    std::string expected_stderr = {};
    int expected_status = 0;
    std::string working_directory = "";  // relative to the fixture root
    std::vector<std::pair<std::string, std::string>> environment = {};
};

// The JSON error document a run prints when its output is JSON; "path" only
// when given. Quotes and backslashes in the texts are escaped.
std::string error_document(const std::string& kind, const std::string& message,
                           const std::optional<std::string>& path = std::nullopt);

// The length of the elapsed time that starts `text`, such as "1.93 ms",
// "12 µs" or "3 s" (digits, optional decimals, a space, a unit), or 0.
size_t elapsed_time_length(std::string_view text);

// Exact comparison, except that each "{elapsed}" in `expected` matches an
// elapsed time; `what` names the output in a failure.
void expect_text(const std::string& actual, const std::string& expected, const char* what);

// Builds the fixture, runs dovo in it and checks the three outcomes.
void run_case(const E2eCase& test_case);

// For INSTANTIATE_TEST_SUITE_P: the case's name.
struct CaseName {
    template <typename Info>
    std::string operator()(const Info& info) const {
        return info.param.name;
    }
};

// Lets gtest print a case by name when a check fails.
void PrintTo(const E2eCase& test_case, std::ostream* out);

}  // namespace dovo::e2e
