#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "common/error.h"
#include "common/path_text.h"
#include "common/result.h"
#include "preparation/model.h"
#include "preparation/normalize.h"
#include "preparation/python.h"

namespace dovo {

// Standard input analysed as if it were the file at `path`.
struct VirtualSource {
    std::filesystem::path path;  // absolute
    std::string project_path;    // project-relative form of `path`
    std::string text;            // the standard-input contents

    bool operator==(const VirtualSource&) const = default;
};

// One source to prepare: a discovered file (its absolute path), read when it
// is prepared, or the virtual source with its text already in memory.
struct SourceInput {
    std::variant<std::filesystem::path, VirtualSource> source;

    bool operator==(const SourceInput&) const = default;
};

// The disk path or the virtual source's path.
const std::filesystem::path& input_path(const SourceInput& input);

// Discovered files plus the virtual source, which replaces a discovered file
// at the same path, sorted component by component.
std::vector<SourceInput> build_source_inputs(std::vector<std::filesystem::path> discovered,
                                             std::optional<VirtualSource> virtual_source);

// Whether a failing input ends preparation or is recorded and skipped.
enum class FailurePolicy : uint8_t { StopAtFirst, KeepGoing };

struct PreparedSources {
    std::vector<PreparedFile> files;       // in input order, failed inputs left out
    std::vector<OperationalError> errors;  // one per failed input, in input order

    bool operator==(const PreparedSources&) const = default;
};

using PreparedSourceResult = Result<PreparedFile, OperationalError>;

// One input's error: `message` of `kind`, with the input's project-relative
// path when it has one.
OperationalError input_error(const SourceInput& input, const std::filesystem::path& root,
                             OperationalErrorKind kind, std::string message);

// Runs one input's preparation. An exception out of it becomes that input's
// internal error; running out of memory ends the whole run instead (the
// thread pool carries it to the driver's thread).
template <typename R, typename F>
Result<R, OperationalError> prepare_guarded(const SourceInput& input,
                                            const std::filesystem::path& root, F prepare) {
    try {
        return prepare();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        return fail(input_error(
            input, root, OperationalErrorKind::Internal,
            "failed to prepare " + display_path(input_path(input)) + ": " + error.what()));
    }
}

// The input's text: a disk file read whole and checked to be UTF-8, or the
// virtual source's text. Failures are read errors with the project-relative path.
Result<std::string, OperationalError> read_source_text(const SourceInput& input,
                                                       const std::filesystem::path& root);

// Reads and normalizes one input; read and syntax failures come back as that
// input's operational error.
PreparedSourceResult prepare_source(const SourceInput& input, NormalizationMode mode,
                                    const std::filesystem::path& root);

// The same with a worker's scratch; a released source leaves the file's
// source empty, its physical lines counted.
PreparedSourceResult prepare_source(const SourceInput& input, NormalizationMode mode,
                                    const std::filesystem::path& root, SourceText keep,
                                    PreparationScratch& scratch);

// Prepares every input, on min(workers, inputs) threads when there are at
// least two of each; results are kept in input order. Under KeepGoing every
// failed input is recorded and skipped; under StopAtFirst the first failure
// in input order is the error, and inputs after a failure may be left
// unprepared. A zero worker count is a configuration error. Released
// sources are dropped by the worker as soon as their lines are made.
Result<PreparedSources, OperationalError> prepare_sources(std::span<const SourceInput> inputs,
                                                          NormalizationMode mode, size_t workers,
                                                          const std::filesystem::path& root,
                                                          FailurePolicy policy,
                                                          SourceText keep = SourceText::Keep);

// Where prepare_sources_into hands each prepared file.
using PreparedFileSink = std::function<void(PreparedFile)>;

// prepare_sources, with each prepared file handed to `sink` in input order on
// the calling thread, while the workers go on with later inputs: what the
// caller does with a file overlaps the preparation of the rest. Returns the
// failures kept under KeepGoing. With the sequential path every input is
// prepared before the first is handed over.
Result<std::vector<OperationalError>, OperationalError> prepare_sources_into(
    std::span<const SourceInput> inputs, NormalizationMode mode, size_t workers,
    const std::filesystem::path& root, FailurePolicy policy, SourceText keep,
    const PreparedFileSink& sink);

// Splits per-input results (in input order) into files and errors; without
// keep-going the first failure in input order is returned instead.
Result<PreparedSources, OperationalError> collect_preparation_results(
    std::vector<PreparedSourceResult> results, FailurePolicy policy);

// The number of pool threads preparation uses: 0 for the sequential path,
// else the smallest of the workers asked for, the inputs and a few threads
// per processor (`processors`, the machine's count by default), beyond which
// threads only cost memory and start-up time. Output never depends on it.
size_t preparation_threads(size_t inputs, size_t workers, size_t processors = 0);

}  // namespace dovo
