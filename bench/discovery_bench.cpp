// Discovery on inputs that once grew out of proportion, each at doubling
// sizes, with the time and the heap bytes at their peak per run (and a
// fitted growth curve): one directory given as scan path many times, the
// same scan path over ever larger trees, ignore files of lines with 4,096
// brace alternatives each, and one line of many unclosed "[:".

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "selection/files.h"
#include "selection/glob.h"
#include "selection/ignore.h"

// Every allocation of the process is counted, so each run can report the
// most heap it held at once.
namespace {

std::atomic<size_t> live_bytes{0};
std::atomic<size_t> peak_bytes{0};

void* counted(void* block) {
    if (block == nullptr) throw std::bad_alloc();
    const size_t now = live_bytes += malloc_usable_size(block);
    size_t peak = peak_bytes.load();
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
    }
    return block;
}

// The replaced operator new below takes its blocks from malloc, so free is
// the right release; the compiler cannot see that through the replacement.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void uncounted(void* block) {
    if (block == nullptr) return;
    live_bytes -= malloc_usable_size(block);
    std::free(block);
}
#pragma GCC diagnostic pop

}  // namespace

void* operator new(size_t size) {
    return counted(std::malloc(size == 0 ? 1 : size));
}
void* operator new[](size_t size) {
    return counted(std::malloc(size == 0 ? 1 : size));
}
void operator delete(void* block) noexcept {
    uncounted(block);
}
void operator delete[](void* block) noexcept {
    uncounted(block);
}
void operator delete(void* block, size_t) noexcept {
    uncounted(block);
}
void operator delete[](void* block, size_t) noexcept {
    uncounted(block);
}

namespace {

namespace fs = std::filesystem;

// Starts a run's peak at what is held now; reports the growth over it.
class PeakHeap {
  public:
    PeakHeap() : base_(live_bytes.load()) { peak_bytes = base_; }
    double megabytes() const { return static_cast<double>(peak_bytes - base_) / (1 << 20); }

  private:
    size_t base_;
};

// A temporary tree of `files` one-line Python files, 100 to a directory;
// removed at exit.
class TempFiles {
  public:
    explicit TempFiles(size_t files)
        : root_(fs::temp_directory_path() / ("dovo-discovery-bench-" + std::to_string(::getpid()) +
                                             "-" + std::to_string(files))) {
        for (size_t i = 0; i < files; ++i) {
            const fs::path directory = root_ / ("d" + std::to_string(i / 100));
            if (i % 100 == 0) fs::create_directories(directory);
            std::ofstream(directory / ("m" + std::to_string(i % 100) + ".py")) << "x = 1\n";
        }
    }
    ~TempFiles() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    const fs::path& root() const { return root_; }

  private:
    fs::path root_;
};

// Each size is built once and kept for the runs that follow.
const TempFiles& tree_of(size_t files) {
    static std::map<size_t, std::unique_ptr<TempFiles>> trees;
    auto& tree = trees[files];
    if (!tree) tree = std::make_unique<TempFiles>(files);
    return *tree;
}

void discover(benchmark::State& state, const fs::path& root, size_t repeats) {
    const std::vector<fs::path> scan_paths(repeats, root);
    const dovo::Settings settings;
    size_t found = 0;
    double megabytes = 0;
    for (auto _ : state) {
        const PeakHeap heap;
        auto files =
            dovo::discover_python_files(scan_paths, settings, root, dovo::IgnoreFiles::Respect);
        if (!files) {
            state.SkipWithError(files.error().message().c_str());
            return;
        }
        found = files->size();
        megabytes = heap.megabytes();
    }
    state.counters["files"] = static_cast<double>(found);
    state.counters["peak_MB"] = megabytes;
}

// One tree of 20,000 files given as scan path 25 to 1,600 times.
void BM_RepeatedScanPath(benchmark::State& state) {
    const auto repeats = static_cast<size_t>(state.range(0));
    discover(state, tree_of(20'000).root(), repeats);
    state.SetComplexityN(state.range(0));
}

// Trees of 2,500 to 40,000 files, each given 200 times.
void BM_RepeatedScanPathOverTrees(benchmark::State& state) {
    discover(state, tree_of(static_cast<size_t>(state.range(0))).root(), 200);
    state.SetComplexityN(state.range(0));
}

// An ignore file of lines with 4,096 brace alternatives each (59 bytes a
// line), read and compiled.
void BM_IgnoreFileOfBraces(benchmark::State& state) {
    std::string line;
    for (int group = 0; group < 6; ++group)
        line += "{a,b,c,d}";
    line += "/x.py\n";
    std::string contents;
    for (int64_t i = 0; i < state.range(0); ++i)
        contents += line;
    double megabytes = 0;
    size_t patterns = 0;
    for (auto _ : state) {
        const PeakHeap heap;
        dovo::IgnoreRules rules =
            dovo::parse_ignore_rules(contents, dovo::IgnoreSource::DotIgnore, ".ignore", "/");
        patterns = rules.patterns.size();
        megabytes = heap.megabytes();
        benchmark::DoNotOptimize(rules.patterns.data());
    }
    state.counters["bytes"] = static_cast<double>(contents.size());
    state.counters["patterns"] = static_cast<double>(patterns);
    state.counters["peak_MB"] = megabytes;
    state.SetComplexityN(state.range(0));
}

// One pattern line of "[" and many "[:" closed by "x]": a single class.
void BM_LineOfUnclosedClassNames(benchmark::State& state) {
    std::string line = "[";
    for (int64_t i = 0; i < state.range(0); ++i)
        line += "[:";
    line += "x]";
    double megabytes = 0;
    for (auto _ : state) {
        const PeakHeap heap;
        auto compiled = dovo::compile_glob(line);
        if (!compiled || !compiled->has_value()) {
            state.SkipWithError("the line did not compile");
            return;
        }
        megabytes = heap.megabytes();
        benchmark::DoNotOptimize(compiled);
    }
    state.counters["bytes"] = static_cast<double>(line.size());
    state.counters["peak_MB"] = megabytes;
    state.SetComplexityN(state.range(0));
}

// Sizes from `low` doubling up to `high`.
void doubling(benchmark::internal::Benchmark* benchmark, int64_t low, int64_t high,
              benchmark::BigO curve = benchmark::oN) {
    for (int64_t size = low; size <= high; size *= 2)
        benchmark->Arg(size);
    benchmark->Unit(benchmark::kMillisecond)->Complexity(curve);
}

// Each directory is walked once however often it is named.
BENCHMARK(BM_RepeatedScanPath)->Apply([](auto* b) { doubling(b, 25, 1600, benchmark::o1); });
BENCHMARK(BM_RepeatedScanPathOverTrees)->Apply([](auto* b) { doubling(b, 2500, 40'000); });
BENCHMARK(BM_IgnoreFileOfBraces)->Apply([](auto* b) { doubling(b, 500, 8000); });
BENCHMARK(BM_LineOfUnclosedClassNames)->Apply([](auto* b) { doubling(b, 100'000, 1'600'000); });

}  // namespace

BENCHMARK_MAIN();
