// Developer tool: wall time of each stage of a scan.
//
//   dovo_stages [--workers N] [--min-lines N] PATH...
//
// Runs the stages of a JSON scan in the order the scan runs them, with
// keep-going and the project's configuration: configuration, discovery,
// source inputs, preparation on N workers (default 1), corpus, suffix array,
// LCP array, detection, report and JSON rendering. Detection builds its own
// suffix and LCP arrays, so the two array rows are measured separately on
// the same corpus and the detection row shows the remainder only. Prints the
// wall time of every stage, the total, and the headline numbers of the scan.
// Exits 2 when a stage fails.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "detection/corpus.h"
#include "detection/detect.h"
#include "detection/suffix.h"
#include "preparation/source.h"
#include "reports/report.h"
#include "reports/summary.h"
#include "run/app.h"
#include "selection/files.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Arguments {
    size_t workers = 1;
    std::optional<uint32_t> min_lines;
    std::vector<std::filesystem::path> paths;
};

bool parse_count(std::string_view text, uint64_t& value) {
    if (text.empty()) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9' || value > 1'000'000'000) return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value > 0;
}

bool parse_arguments(int argc, char** argv, Arguments& arguments) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        uint64_t value = 0;
        if ((arg == "--workers" || arg == "--min-lines") && i + 1 < argc) {
            if (!parse_count(argv[++i], value)) return false;
            if (arg == "--workers") arguments.workers = value;
            if (arg == "--min-lines") arguments.min_lines = static_cast<uint32_t>(value);
        } else if (arg.starts_with("--")) {
            return false;
        } else {
            arguments.paths.emplace_back(arg);
        }
    }
    if (arguments.paths.empty()) arguments.paths.emplace_back(".");
    return true;
}

// One row per stage; the total is the sum of the rows.
class StageTimer {
  public:
    // Runs the stage and records its wall time; false when it failed.
    bool run(const char* name, const std::function<bool()>& stage) {
        const auto start = Clock::now();
        const bool ok = stage();
        rows_.push_back({name, Clock::now() - start});
        return ok;
    }

    // Takes time away from an earlier row (a stage measured inside another).
    void subtract(const char* name, Clock::duration time) {
        for (auto& row : rows_) {
            if (row.name == name) row.time -= time;
        }
    }

    const std::string& last_name() const { return rows_.back().name; }

    Clock::duration time_of(const char* name) const {
        for (const auto& row : rows_) {
            if (row.name == name) return row.time;
        }
        return {};
    }

    void print() const {
        Clock::duration total{};
        for (const auto& row : rows_) {
            std::printf("  %-22s %10.1f ms\n", row.name.c_str(), milliseconds(row.time));
            total += row.time;
        }
        std::printf("  %-22s %10.1f ms\n", "total", milliseconds(total));
    }

  private:
    static double milliseconds(Clock::duration time) {
        return std::chrono::duration<double, std::milli>(time).count();
    }

    struct Row {
        std::string name;
        Clock::duration time;
    };
    std::vector<Row> rows_;
};

int failed(const char* stage, const std::string& message) {
    std::fprintf(stderr, "dovo_stages: %s failed: %s\n", stage, message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace dovo;
    Arguments arguments;
    if (!parse_arguments(argc, argv, arguments)) {
        std::fprintf(stderr, "usage: dovo_stages [--workers N] [--min-lines N] PATH...\n");
        return 2;
    }

    StageTimer timer;
    std::string error;
    LoadedSettings loaded;
    std::vector<std::filesystem::path> discovered;
    std::vector<SourceInput> inputs;
    PreparedSources prepared;
    Corpus corpus;
    std::vector<uint32_t> suffix_array;
    std::vector<uint32_t> lcp;
    std::vector<DuplicateGroup> groups;
    Report report;
    std::string json;

    const bool ok = timer.run("configuration", [&] {
        SettingsOverrides overrides;
        overrides.min_lines = arguments.min_lines;
        auto result =
            load_settings_with_options(arguments.paths.front(), overrides, ProjectOptions{});
        if (!result) return error = result.error().message(), false;
        loaded = std::move(*result);
        return true;
    }) && timer.run("discovery", [&] {
        auto result = discover_python_files(arguments.paths, loaded.settings, loaded.project_root,
                                            IgnoreFiles::Respect);
        if (!result) return error = result.error().message(), false;
        discovered = std::move(*result);
        return true;
    }) && timer.run("source inputs", [&] {
        inputs = build_source_inputs(std::move(discovered), std::nullopt);
        return true;
    }) && timer.run("preparation", [&] {
        const Settings& s = loaded.settings;
        const NormalizationMode mode{s.ignore_comments, s.ignore_docstrings, s.ignore_imports,
                                     s.ignore_signatures};
        auto result = prepare_sources(inputs, mode, arguments.workers, loaded.project_root,
                                      FailurePolicy::KeepGoing);
        if (!result) return error = result.error().message(), false;
        prepared = std::move(*result);
        return true;
    }) && timer.run("corpus", [&] {
        auto result = build_corpus(std::move(prepared.files));
        if (!result) return error = result.error().message(), false;
        corpus = std::move(*result);
        return true;
    }) && timer.run("suffix array", [&] {
        auto result = build_suffix_array(corpus.tokens);
        if (!result) return error = result.error().message(), false;
        suffix_array = std::move(*result);
        return true;
    }) && timer.run("LCP array", [&] {
        auto result = build_lcp_array(corpus.tokens, suffix_array);
        if (!result) return error = result.error().message(), false;
        lcp = std::move(*result);
        return true;
    }) && timer.run("detection (rest)", [&] {
        const SameFile same_file =
            loaded.settings.same_file ? SameFile::Include : SameFile::Exclude;
        auto result = detect_duplicates(corpus, loaded.settings.min_lines, same_file);
        if (!result) return error = result.error().message(), false;
        groups = std::move(*result);
        return true;
    }) && timer.run("report", [&] {
        ReportOptions options{
            .analysis =
                analysis_metadata(loaded, std::nullopt, {}, std::nullopt, FailurePolicy::KeepGoing),
            .errors = prepared.errors,
            .project_root = loaded.project_root,
            .show_source = false,
            .complete = prepared.errors.empty(),
        };
        auto result = build_report(corpus.files, groups, options);
        if (!result) return error = result.error().message(), false;
        report = std::move(*result);
        return true;
    }) && timer.run("JSON rendering", [&] {
        auto result = render_json(report);
        if (!result) return error = result.error().message(), false;
        json = std::move(*result);
        return true;
    });
    if (!ok) return failed(timer.last_name().c_str(), error);
    // detect_duplicates builds both arrays again; count them once.
    timer.subtract("detection (rest)", timer.time_of("suffix array") + timer.time_of("LCP array"));

    std::printf("stages (%zu worker%s):\n", arguments.workers, arguments.workers == 1 ? "" : "s");
    timer.print();
    std::printf(
        "files %llu, failed %zu, source lines %llu, analyzed lines %llu, corpus symbols "
        "%zu, groups %llu, duplicate lines %llu (%.2f%%), JSON %zu bytes\n",
        static_cast<unsigned long long>(report.files), report.errors.size(),
        static_cast<unsigned long long>(report.source_lines),
        static_cast<unsigned long long>(report.analyzed_lines), corpus.tokens.size(),
        static_cast<unsigned long long>(report.duplicate_groups),
        static_cast<unsigned long long>(report.duplicate_lines), report.duplication_percent,
        json.size());
    return 0;
}
