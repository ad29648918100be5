// Preparation throughput over a real corpus: the standard library of
// python3.13 (or the directory in DOVO_BENCH_CORPUS), all files prepared with
// keep-going, on 1 and 2 workers. Reported as bytes of source per second.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/filesystem.h"
#include "common/path_order.h"
#include "preparation/source.h"

namespace {

namespace fs = std::filesystem;

fs::path corpus_root() {
    if (const char* configured = std::getenv("DOVO_BENCH_CORPUS")) return configured;
    std::string output;
    if (FILE* pipe = popen("PYENV_VERSION=3.13.0 python3.13 -c \"import sysconfig;"
                           "print(sysconfig.get_paths()['stdlib'])\" 2>/dev/null",
                           "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, n);
        pclose(pipe);
    }
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    return output;
}

struct Corpus {
    fs::path root;
    std::vector<dovo::SourceInput> inputs;
    int64_t bytes = 0;
};

// Built once; the file texts are read from disk on every iteration, as a
// real run does, and the page cache keeps that cheap after the first pass.
const Corpus& corpus() {
    static const Corpus instance = [] {
        Corpus c;
        c.root = corpus_root();
        if (c.root.empty()) return c;
        std::vector<fs::path> files;
        std::error_code error;
        for (fs::recursive_directory_iterator it(c.root, error), end; !error && it != end;
             it.increment(error)) {
            std::error_code status_error;
            if (it->path().extension() == ".py" && it->is_regular_file(status_error)) {
                c.bytes += static_cast<int64_t>(it->file_size(status_error));
                files.push_back(it->path());
            }
        }
        std::sort(files.begin(), files.end(), dovo::path_less);
        c.inputs = dovo::build_source_inputs(std::move(files), std::nullopt);
        return c;
    }();
    return instance;
}

void BM_PrepareCorpus(benchmark::State& state) {
    const Corpus& c = corpus();
    if (c.inputs.empty()) {
        state.SkipWithError("no corpus: python3.13 not found and DOVO_BENCH_CORPUS not set");
        return;
    }
    size_t workers = static_cast<size_t>(state.range(0));
    size_t files = 0;
    for (auto _ : state) {
        auto prepared = dovo::prepare_sources_with_policy(c.inputs, {}, workers, c.root,
                                                          dovo::FailurePolicy::KeepGoing);
        if (!prepared) {
            state.SkipWithError(prepared.error().message.c_str());
            return;
        }
        files = prepared->files.size();
        benchmark::DoNotOptimize(prepared->files.data());
    }
    state.SetBytesProcessed(state.iterations() * c.bytes);
    state.counters["files"] = static_cast<double>(files);
    state.counters["inputs"] = static_cast<double>(c.inputs.size());
}

BENCHMARK(BM_PrepareCorpus)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
