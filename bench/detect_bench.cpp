// Corpus, suffix array, LCP array and duplicate detection on three corpora:
// ~1M random lines with planted duplicate blocks; a highly repetitive one
// (thousands of files sharing the same idioms, one file of 100,000 identical
// lines); the prepared standard library of python3.13 (or the directory in
// DOVO_BENCH_CORPUS), when available; and long runs of one line in many files.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "detection/corpus.h"
#include "detection/detect.h"
#include "detection/suffix.h"
#include "detection/test_files.h"
#include "preparation/source.h"
#include "stdlib_corpus.h"

namespace {

using dovo::PreparedFile;
using dovo::testing::make_file;

// Gives "pkg/m7.py" for index 7. The random, repetitive and runs corpora all use it, so their
// files share names by index.
std::string file_name(size_t index) {
    return "pkg/m" + std::to_string(index) + ".py";
}

// 2,000 files of 500 lines: mostly unique lines, a pool of common short lines,
// and blocks of 5 to 30 lines copied between random files.
std::vector<PreparedFile> random_corpus() {
    // A fixed seed gives the same corpus on every run, so timings can be compared between runs.
    std::mt19937 random(42);
    std::vector<std::vector<std::string>> files(2000);
    uint64_t unique = 0;
    for (auto& lines : files) {
        for (int i = 0; i < 500; ++i) {
            // About one line in four comes from a pool of 3,000 shared calls, so short repeats are
            // common. Every other line carries a counter that makes it unique.
            if (random() % 4 == 0) {
                lines.push_back("common_" + std::to_string(random() % 3000) + "()");
            } else {
                lines.push_back("value_" + std::to_string(unique++) + " = compute(x)");
            }
        }
    }
    // Each of the 3,000 plantings overwrites lines of the target in place, so every file keeps 500
    // lines. The source and the target can be the same file.
    for (int planted = 0; planted < 3000; ++planted) {
        const auto& from = files[random() % files.size()];
        auto& to = files[random() % files.size()];
        const size_t length = 5 + random() % 26;
        const size_t start = random() % (from.size() - length);
        const size_t at = random() % (to.size() - length);
        std::ranges::copy(std::span(from).subspan(start, length),
                          std::span(to).subspan(at).begin());
    }
    std::vector<PreparedFile> prepared;
    for (size_t f = 0; f < files.size(); ++f)
        prepared.push_back(make_file(file_name(f), files[f]));
    return prepared;
}

// 5,000 files that all open with the same 3-line and 5-line idioms and repeat
// them later, and one file of 100,000 identical lines.
std::vector<PreparedFile> repetitive_corpus() {
    const std::vector<std::string> short_idiom = {"try:", "import x", "except ImportError:"};
    const std::vector<std::string> long_idiom = {"if __name__ == '__main__':", "args = parse()",
                                                 "setup(args)", "run(args)", "sys.exit(0)"};
    std::vector<PreparedFile> prepared;
    for (size_t f = 0; f < 5000; ++f) {
        std::vector<std::string> lines;
        // Each file gets two rounds of the 3 idiom lines, the 5 idiom lines and 10 lines unique to
        // it, 36 lines in all. For file 3, round 1 and i = 2, the unique line is "f3_12".
        for (int round = 0; round < 2; ++round) {
            lines.insert(lines.end(), short_idiom.begin(), short_idiom.end());
            lines.insert(lines.end(), long_idiom.begin(), long_idiom.end());
            for (int i = 0; i < 10; ++i) {
                lines.push_back("f" + std::to_string(f) + "_" + std::to_string(round * 10 + i));
            }
        }
        prepared.push_back(make_file(file_name(f), lines));
    }
    // One file of 100,000 identical lines holds a repeat far longer than either idiom.
    prepared.push_back(make_file("same.py", std::vector<std::string>(100000, "counter += 1")));
    return prepared;
}

// 300 files, each a run of 500 identical lines between unique lines: the
// places of every run length are spread over many files.
std::vector<PreparedFile> runs_corpus() {
    std::vector<PreparedFile> prepared;
    for (size_t f = 0; f < 300; ++f) {
        std::vector<std::string> lines;
        // Each file is 25 head lines, 500 lines of "pass" and 25 tail lines, 550 in all. Heads and
        // tails are numbered from f * 100, so file 2 has head_200 to head_224 and no two files
        // share one.
        for (size_t i = 0; i < 25; ++i)
            lines.push_back("head_" + std::to_string(f * 100 + i));
        lines.insert(lines.end(), 500, "pass");
        for (size_t i = 0; i < 25; ++i)
            lines.push_back("tail_" + std::to_string(f * 100 + i));
        prepared.push_back(make_file(file_name(f), lines));
    }
    return prepared;
}

// Returns empty when no corpus directory is found or when preparation returns an error. The files
// are prepared on 2 workers with the keep-going policy.
std::vector<PreparedFile> stdlib_corpus() {
    dovo::bench::StdlibFiles files = dovo::bench::stdlib_files();
    if (files.root.empty()) return {};
    auto inputs = dovo::build_source_inputs(std::move(files.paths), std::nullopt);
    auto prepared =
        dovo::prepare_sources(inputs, {}, 2, files.root, dovo::FailurePolicy::KeepGoing);
    if (!prepared) return {};
    return std::move(prepared->files);
}

// All four corpora are built on the first call, whichever one is asked for, and kept for the life
// of the process. Any index other than 0, 1 or 2 gives the runs corpus.
const std::vector<PreparedFile>& corpus_files(int which) {
    static const std::vector<PreparedFile> random = random_corpus();
    static const std::vector<PreparedFile> repetitive = repetitive_corpus();
    static const std::vector<PreparedFile> stdlib = stdlib_corpus();
    static const std::vector<PreparedFile> runs = runs_corpus();
    switch (which) {
        case 0:
            return random;
        case 1:
            return repetitive;
        case 2:
            return stdlib;
        default:
            return runs;
    }
}

// The first call builds all four corpora from corpus_files, in index order, and later calls reuse
// them. which must be 0 to 3, as DenseRange(0, 3) gives.
const dovo::Corpus& built_corpus(int which) {
    static const dovo::Corpus corpora[4] = {
        dovo::build_corpus(corpus_files(0)).value(),
        dovo::build_corpus(corpus_files(1)).value(),
        dovo::build_corpus(corpus_files(2)).value(),
        dovo::build_corpus(corpus_files(3)).value(),
    };
    return corpora[which];
}

const char* corpus_name(int which) {
    static const char* const names[] = {"random", "repetitive", "stdlib", "runs"};
    return names[which];
}

// Sets the run's label, skips a run whose corpus is empty (only the stdlib one can be), and
// reports the symbol count. Because it touches both sets of statics, every corpus is built here,
// before any timed loop starts.
bool have_corpus(benchmark::State& state) {
    state.SetLabel(corpus_name(static_cast<int>(state.range(0))));
    if (corpus_files(static_cast<int>(state.range(0))).empty()) {
        state.SkipWithError("no corpus: python3.13 not found and DOVO_BENCH_CORPUS not set");
        return false;
    }
    state.counters["symbols"] =
        static_cast<double>(built_corpus(static_cast<int>(state.range(0))).tokens.size());
    return true;
}

void BM_BuildCorpus(benchmark::State& state) {
    if (!have_corpus(state)) return;
    const auto& files = corpus_files(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // build_corpus is handed a moved copy, so a fresh copy is made each iteration with the
        // clock paused.
        state.PauseTiming();
        std::vector<PreparedFile> copy = files;
        state.ResumeTiming();
        auto corpus = dovo::build_corpus(std::move(copy));
        benchmark::DoNotOptimize(corpus);
        state.PauseTiming();
        corpus = dovo::Corpus{};  // freeing the copies is not the corpus's cost
        state.ResumeTiming();
    }
}

// Times the suffix array alone, rebuilt from the same tokens on each iteration.
void BM_SuffixArray(benchmark::State& state) {
    if (!have_corpus(state)) return;
    const auto& corpus = built_corpus(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(dovo::build_suffix_array(corpus.tokens));
}

void BM_LcpArray(benchmark::State& state) {
    if (!have_corpus(state)) return;
    const auto& corpus = built_corpus(static_cast<int>(state.range(0)));
    // Built once outside the loop, so only the LCP array is timed.
    const auto suffix_array = dovo::build_suffix_array(corpus.tokens).value();
    for (auto _ : state) {
        benchmark::DoNotOptimize(dovo::build_lcp_array(corpus.tokens, suffix_array));
    }
}

// Suffix array, LCP array, intervals, groups and canonicalization.
void BM_Detect(benchmark::State& state) {
    if (!have_corpus(state)) return;
    const auto& corpus = built_corpus(static_cast<int>(state.range(0)));
    size_t groups = 0;
    for (auto _ : state) {
        // Each iteration runs the whole detection with the same arguments. The group count
        // reported is the one from the last iteration.
        auto found = dovo::detect_duplicates(corpus, 4, dovo::SameFile::Include);
        if (!found) {
            // A failed detection marks the run as an error and ends it before the groups counter
            // is set.
            state.SkipWithError(found.error().message().c_str());
            return;
        }
        groups = found->size();
    }
    state.counters["groups"] = static_cast<double>(groups);
}

// DenseRange(0, 3) passes 0 to 3 as range(0), which is the corpus index: random, repetitive,
// stdlib, runs.
BENCHMARK(BM_BuildCorpus)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SuffixArray)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LcpArray)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Detect)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
