// Preparation throughput over a real corpus: the standard library of
// python3.13 (or the directory in DOVO_BENCH_CORPUS), all files prepared with
// keep-going, on 1 and 2 workers. Reported as bytes of source per second.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "preparation/normalize.h"
#include "preparation/python.h"
#include "preparation/source.h"
#include "pyparse/parser.h"
#include "pyparse/tokenizer.h"
#include "stdlib_corpus.h"

namespace {

namespace fs = std::filesystem;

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
        dovo::bench::StdlibFiles files = dovo::bench::stdlib_files();
        c.root = files.root;
        c.bytes = files.bytes;
        c.inputs = dovo::build_source_inputs(std::move(files.paths), std::nullopt);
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
        // As a scan without source display prepares: sources dropped in the worker.
        auto prepared =
            dovo::prepare_sources(c.inputs, {}, workers, c.root, dovo::FailurePolicy::KeepGoing,
                                  dovo::SourceText::Release);
        if (!prepared) {
            state.SkipWithError(prepared.error().message().c_str());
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

// The phases of preparing one file, each over the whole corpus read into
// memory once, on one thread: what each adds is the difference to the one
// before it. Files that fail a phase count as they fail.
enum class Phase { Tokenize, Parse, Analyze, Prepare };

const std::vector<std::string>& corpus_texts() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> out;
        for (const dovo::SourceInput& input : corpus().inputs) {
            std::FILE* file = std::fopen(dovo::input_path(input).c_str(), "rb");
            if (!file) continue;
            std::string text;
            char buffer[1 << 16];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
                text.append(buffer, n);
            std::fclose(file);
            out.push_back(std::move(text));
        }
        return out;
    }();
    return texts;
}

void BM_Phase(benchmark::State& state) {
    const auto& texts = corpus_texts();
    if (texts.empty()) {
        state.SkipWithError("no corpus: python3.13 not found and DOVO_BENCH_CORPUS not set");
        return;
    }
    const Phase phase = static_cast<Phase>(state.range(0));
    dovo::PreparationScratch scratch;
    int64_t bytes = 0;
    for (const std::string& text : texts)
        bytes += static_cast<int64_t>(text.size());
    for (auto _ : state) {
        for (const std::string& text : texts) {
            switch (phase) {
                case Phase::Tokenize:
                    benchmark::DoNotOptimize(dovo::py::tokenize(text).tokens.data());
                    break;
                case Phase::Parse:
                    benchmark::DoNotOptimize(dovo::py::parse_module(text).ok());
                    break;
                case Phase::Analyze:
                    benchmark::DoNotOptimize(dovo::analyze(text, {}).ok());
                    break;
                case Phase::Prepare: {
                    std::string source = text;
                    benchmark::DoNotOptimize(dovo::prepare_file_with_mode("f.py", source, {}, {},
                                                                          dovo::SourceText::Release,
                                                                          scratch)
                                                 .ok());
                    break;
                }
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

BENCHMARK(BM_Phase)
    ->ArgName("phase")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
