// Developer tool: path explanation against discovery over a real tree.
//
//   dovo_explain_check [--hidden] [--no-ignore-files] DIR [EXCLUDE-PATTERN...]
//
// Takes DIR as project root, working directory and only scan path, with the
// given exclude patterns; hidden entries are skipped and ignore files
// honoured unless the flags say otherwise.
// Explains every entry of DIR and compares with what discovery selects (see
// selection/explain_agreement.h), then times one explanation of the deepest
// file against one whole discovery. Exits 0 when every entry agrees.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "selection/explain_agreement.h"
#include "selection/files.h"
#include "selection/path_explanation.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration elapsed) {
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

// The regular file with the most path components below `tree`.
fs::path deepest_file(const fs::path& tree) {
    fs::path deepest;
    size_t depth = 0;
    for (const auto& entry : fs::recursive_directory_iterator(tree)) {
        if (!entry.is_regular_file() || entry.is_symlink()) continue;
        const auto& text = entry.path().native();
        const size_t entry_depth = static_cast<size_t>(std::count(text.begin(), text.end(), '/'));
        if (entry_depth > depth) {
            depth = entry_depth;
            deepest = entry.path();
        }
    }
    return deepest;
}

// The median time of `runs` calls.
template <typename Call>
double median_ms(int runs, Call call) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        call();
        times.push_back(milliseconds(Clock::now() - start));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    dovo::ExplainRequest request;
    int next = 1;
    for (; next < argc && argv[next][0] == '-'; ++next) {
        const std::string flag = argv[next];
        if (flag == "--hidden") {
            request.loaded.settings.hidden = true;
        } else if (flag == "--no-ignore-files") {
            request.ignore_files = dovo::IgnoreFiles::Disregard;
        } else {
            break;
        }
    }
    if (next >= argc) {
        std::fprintf(stderr,
                     "usage: dovo_explain_check [--hidden] [--no-ignore-files] DIR "
                     "[EXCLUDE-PATTERN...]\n");
        return 2;
    }
    std::error_code error;
    const fs::path tree = fs::canonical(argv[next], error);
    if (error) {
        std::fprintf(stderr, "cannot resolve %s: %s\n", argv[next], error.message().c_str());
        return 2;
    }
    request.loaded.project_root = tree;
    request.working_directory.path = tree;
    for (int i = next + 1; i < argc; ++i)
        request.loaded.settings.exclude.push_back(argv[i]);

    const auto start = Clock::now();
    auto report = dovo::check_explanation_agreement(tree, request);
    const double check_ms = milliseconds(Clock::now() - start);
    if (!report) {
        std::fprintf(stderr, "error: %s\n", report.error().message().c_str());
        return 2;
    }
    std::printf("entries %zu, explained as included %zu, selected by discovery %zu\n",
                report->entries, report->included, report->selected);
    std::printf("mismatches %zu\n", report->mismatches.size());
    size_t shown = 0;
    for (const dovo::AgreementMismatch& mismatch : report->mismatches) {
        if (++shown > 20) break;
        std::printf("  %s (%s)\n%s", mismatch.path.c_str(),
                    mismatch.selected ? "selected" : "not selected", mismatch.explanation.c_str());
    }
    std::printf("whole check: %.1f ms (%.3f ms per entry)\n", check_ms,
                check_ms / static_cast<double>(report->entries));

    request.target = deepest_file(tree);
    auto explained = dovo::explain_path(request);
    if (!explained) {
        std::fprintf(stderr, "error: %s\n", explained.error().message().c_str());
        return 2;
    }
    std::printf("one explanation of %s: %.3f ms (median of 101)\n%s", explained->path.c_str(),
                median_ms(101, [&] { (void)dovo::explain_path(request); }),
                dovo::render_path_explanation_text(*explained).c_str());
    const std::vector<fs::path> scan_paths{tree};
    std::printf("one whole discovery: %.1f ms (median of 5)\n", median_ms(5, [&] {
                    (void)dovo::discover_python_files(scan_paths, request.loaded.settings, tree,
                                                      request.ignore_files);
                }));
    return report->mismatches.empty() ? 0 : 1;
}
