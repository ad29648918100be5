// The standard library of python3.13 as a corpus for the benchmarks and the
// developer tools: its location (or the directory in DOVO_BENCH_CORPUS) and
// its Python files.

#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/path_order.h"

namespace dovo::bench {

// What a shell command prints, less its trailing line ends; empty when it
// cannot be run.
inline std::string command_output(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, n);
        pclose(pipe);
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return output;
}

// The standard library directory of python3.13; empty when it is not found.
inline std::filesystem::path python_stdlib() {
    return command_output(
        "PYENV_VERSION=3.13.0 python3.13 -c \"import sysconfig;"
        "print(sysconfig.get_paths()['stdlib'])\" 2>/dev/null");
}

// The corpus directory; empty when neither the variable nor python3.13 gives one.
inline std::filesystem::path stdlib_root() {
    if (const char* configured = std::getenv("DOVO_BENCH_CORPUS")) return configured;
    return python_stdlib();
}

struct StdlibFiles {
    std::filesystem::path root;                // empty when there is no corpus
    std::vector<std::filesystem::path> paths;  // the .py files, in path order
    int64_t bytes = 0;                         // their total size
};

// The regular .py files below `root`; the listing ends early if a directory
// cannot be read.
inline StdlibFiles python_files(std::filesystem::path root) {
    StdlibFiles files;
    files.root = std::move(root);
    if (files.root.empty()) return files;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(files.root, error), end;
         !error && it != end; it.increment(error)) {
        std::error_code status_error;
        if (it->path().extension() == ".py" && it->is_regular_file(status_error)) {
            files.bytes += static_cast<int64_t>(it->file_size(status_error));
            files.paths.push_back(it->path());
        }
    }
    std::sort(files.paths.begin(), files.paths.end(), dovo::path_less);
    return files;
}

inline StdlibFiles stdlib_files() {
    return python_files(stdlib_root());
}

}  // namespace dovo::bench
