// Developer tool: parses Python files with the project's parser and prints,
// per file, "OK path" or "ERR path: message at line L, column C", then the
// totals and the time spent parsing. Directories are walked recursively for
// .py files, in sorted order. "pyparse_check --dump FILE" prints the
// statement dump of FILE, or its error as "message @ offset" (the fixture
// formats of tests/pyparse).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/filesystem.h"
#include "common/path_text.h"
#include "preparation/python.h"
#include "pyparse/parser.h"

namespace fs = std::filesystem;

namespace {

// A path that is not a directory, including one that does not exist, is kept as given, so the read
// in main reports it as unreadable.
void collect(const fs::path& root, std::vector<fs::path>& out) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        out.push_back(root);
        return;
    }
    // Unreadable subdirectories are skipped; any other iteration error ends the walk silently,
    // keeping the files found so far.
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code file_ec;
        // Only regular .py files are collected; an error while checking the type counts as not
        // regular.
        if (it->path().extension() == ".py" && it->is_regular_file(file_ec))
            out.push_back(it->path());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: pyparse_check FILE_OR_DIRECTORY...\n");
        return 2;
    }
    // --dump applies only with exactly one file after it; otherwise "--dump" is treated as an
    // ordinary path.
    if (std::string_view(argv[1]) == "--dump" && argc == 3) {
        auto text = dovo::read_file(argv[2]);
        if (!text) {
            std::fprintf(stderr, "%s\n", dovo::describe(text.error()).c_str());
            return 2;
        }
        auto parsed = dovo::py::parse_module(*text);
        if (parsed)
            std::fputs(dovo::py::dump_statements(*parsed).c_str(), stdout);
        else
            std::printf("%s @ %u\n", parsed.error().message().c_str(), parsed.error().offset);
        // Returns 0 when the module parses and 1 on a syntax error; an unreadable file has already
        // returned 2.
        return parsed ? 0 : 1;
    }
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i)
        collect(argv[i], files);
    // Sorting the whole list gives one path order across all arguments; a file named twice is
    // parsed twice.
    std::sort(files.begin(), files.end());
    size_t ok = 0;
    size_t rejected = 0;
    size_t unreadable = 0;
    size_t bytes = 0;
    std::chrono::steady_clock::duration spent{};
    std::clock_t cpu_spent = 0;
    for (const fs::path& file : files) {
        std::string shown = dovo::display_path(file);
        auto text = dovo::read_file(file);
        if (!text) {
            std::printf("UNREADABLE %s: %s\n", shown.c_str(), dovo::describe(text.error()).c_str());
            ++unreadable;
            continue;
        }
        bytes += text->size();
        // Only parse_module is timed, not the read or the printing; std::clock measures the
        // process's CPU time alongside the wall time.
        auto begin = std::chrono::steady_clock::now();
        std::clock_t cpu_begin = std::clock();
        auto parsed = dovo::py::parse_module(*text);
        cpu_spent += std::clock() - cpu_begin;
        spent += std::chrono::steady_clock::now() - begin;
        if (parsed) {
            std::printf("OK %s\n", shown.c_str());
            ++ok;
        } else {
            std::printf("ERR %s: %s\n", shown.c_str(),
                        dovo::syntax_error_message(*text, parsed.error()).c_str());
            ++rejected;
        }
    }
    double ms = std::chrono::duration<double, std::milli>(spent).count();
    double cpu_ms = 1000.0 * static_cast<double>(cpu_spent) / CLOCKS_PER_SEC;
    std::printf(
        "%zu files: %zu ok, %zu with syntax errors, %zu unreadable; %zu bytes parsed in %.1f ms "
        "(%.1f ms of CPU time)\n",
        files.size(), ok, rejected, unreadable, bytes, ms, cpu_ms);
    // Unreadable files outrank syntax errors: any unreadable file gives 2, otherwise any rejection
    // gives 1.
    return unreadable > 0 ? 2 : (rejected > 0 ? 1 : 0);
}
