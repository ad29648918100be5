/*
 * Turns source inputs, disk paths or an in-memory virtual source, into prepared files. Each input
 * is read into text (disk files must be valid UTF-8) and normalized by prepare_file_with_mode, and
 * any failure is wrapped as an operational error carrying the input's project path.
 * preparation_threads chooses between a sequential loop and a thread pool. Both feed results in
 * input order through ResultTaker, which hands files to a sink and applies the failure policy.
 * PreparationScratch buffers are reused from one input to the next, and a file's text gets its own
 * string only under SourceText::Keep.
 */
#include "preparation/source.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <new>
#include <thread>

#include "common/filesystem.h"
#include "common/path_order.h"
#include "common/path_text.h"
#include "common/thread_pool.h"
#include "common/utf8.h"
#include "preparation/normalize.h"
#include "selection/project_path.h"

namespace dovo {
namespace {

// The sequential and the parallel path both prepare an input through here, so both get the same
// guarded handling.
PreparedSourceResult prepare_one(const SourceInput& input, NormalizationMode mode,
                                 const std::filesystem::path& root, SourceText keep,
                                 PreparationScratch& scratch) {
    return prepare_guarded<PreparedFile>(
        input, root, [&] { return prepare_source(input, mode, root, keep, scratch); });
}

std::vector<PreparedSourceResult> prepare_in_order(std::span<const SourceInput> inputs,
                                                   NormalizationMode mode,
                                                   const std::filesystem::path& root,
                                                   FailurePolicy policy, SourceText keep) {
    std::vector<PreparedSourceResult> results;
    results.reserve(inputs.size());
    // One scratch serves every input in turn. Under StopAtFirst the returned vector ends at the
    // first failure, so it can be shorter than inputs.
    PreparationScratch scratch;
    for (const SourceInput& input : inputs) {
        results.push_back(prepare_one(input, mode, root, keep, scratch));
        // Later inputs would be discarded anyway; do not prepare them.
        if (!results.back() && policy == FailurePolicy::StopAtFirst) break;
    }
    return results;
}

// Takes results in input order: a file goes to the sink, a failure is kept
// under keep-going and otherwise ends the taking (the call returns false).
struct ResultTaker {
    FailurePolicy policy;
    // Held by reference, so the sink must outlive the taker.
    const PreparedFileSink& sink;
    std::vector<OperationalError> errors{};
    // Set only when a failure ends the taking; callers read it once their loop is done.
    std::optional<OperationalError> first_error{};

    // Returning false tells the caller to stop, so no file after the first failure reaches the
    // sink.
    bool operator()(PreparedSourceResult result) {
        if (result) {
            sink(std::move(*result));
        } else if (policy == FailurePolicy::KeepGoing) {
            errors.push_back(std::move(result.error()));
        } else {
            first_error = std::move(result.error());
            return false;
        }
        return true;
    }
};

// Without keep-going only the first failure in input order counts, so an
// input after a known failure is not prepared; its slot holds an error that
// is never taken.
Result<Ok, ThreadPoolError> prepare_in_parallel(std::span<const SourceInput> inputs,
                                                NormalizationMode mode,
                                                const std::filesystem::path& root,
                                                FailurePolicy policy, SourceText keep,
                                                size_t threads, ResultTaker& take) {
    // Smallest failing index seen so far; inputs.size() means no failure yet.
    std::atomic<size_t> first_failure{inputs.size()};
    bool taking = true;
    return parallel_map_in_order<PreparedSourceResult>(
        inputs.size(), threads, [] { return PreparationScratch{}; },
        [&](PreparationScratch& scratch, size_t i) {
            // Inputs before the first failure are still prepared, because their results are taken
            // ahead of it. An input that started before a lower failure was recorded is prepared
            // anyway and simply never taken.
            if (policy == FailurePolicy::StopAtFirst && i > first_failure.load()) {
                return PreparedSourceResult(fail(make_operational_error(
                    OperationalErrorKind::Internal, "not prepared after an earlier failure")));
            }
            PreparedSourceResult result = prepare_one(inputs[i], mode, root, keep, scratch);
            if (!result) {
                size_t seen = first_failure.load();
                // Lowers first_failure to i unless a smaller index is already there. A failed
                // exchange reloads seen, so the loop ends once seen is at most i. If inputs 7 and
                // 3 fail together, the value ends at 3 whichever thread writes first.
                while (i < seen && !first_failure.compare_exchange_weak(seen, i)) {
                }
            }
            return result;
        },
        [&](size_t, PreparedSourceResult result) {
            // Once take returns false, later results are dropped without reaching it.
            if (taking) taking = take(std::move(result));
        });
}

// Reads the input's text into `out`: a disk file read whole and checked to
// be UTF-8, or a copy of the virtual source's text.
Result<Ok, OperationalError> read_source_into(const SourceInput& input,
                                              const std::filesystem::path& root, std::string& out) {
    // A virtual source's text is copied as given, with no UTF-8 check.
    if (const auto* virtual_source = std::get_if<VirtualSource>(&input.source)) {
        out.assign(virtual_source->text);
        return Ok{};
    }
    const std::filesystem::path& path = input_path(input);
    auto read = read_file_into(path, out);
    std::string reason;
    // A read failure and invalid UTF-8 both become a Read error that names the displayed path,
    // with the reason appended.
    if (!read) {
        reason = describe(read.error());
    } else if (!is_valid_utf8(out)) {
        reason = "stream did not contain valid UTF-8";
    } else {
        return Ok{};
    }
    return fail(input_error(input, root, OperationalErrorKind::Read,
                            "failed to read " + display_path(path) + ": " + reason));
}

}  // namespace

OperationalError input_error(const SourceInput& input, const std::filesystem::path& root,
                             OperationalErrorKind kind, std::string message) {
    return with_project_path(OperationalError{std::move(message), std::nullopt, kind},
                             input_path(input), root);
}

const std::filesystem::path& input_path(const SourceInput& input) {
    if (const auto* disk = std::get_if<std::filesystem::path>(&input.source)) return *disk;
    // Otherwise the variant holds a VirtualSource, whose path stands for the file.
    return std::get<VirtualSource>(input.source).path;
}

std::vector<SourceInput> build_source_inputs(std::vector<std::filesystem::path> discovered,
                                             std::optional<VirtualSource> virtual_source) {
    std::vector<SourceInput> inputs;
    // The extra slot leaves room for the virtual source.
    inputs.reserve(discovered.size() + 1);
    for (std::filesystem::path& path : discovered) {
        // A discovered file with the virtual source's path is dropped, so the virtual text
        // replaces it instead of appearing twice.
        if (virtual_source && same_path(path, virtual_source->path)) continue;
        inputs.push_back({std::move(path)});
    }
    if (virtual_source) inputs.push_back({std::move(*virtual_source)});
    // Sorting by path_less puts the virtual source in its place among the disk files. stable_sort
    // keeps the incoming order of paths that compare equal.
    std::stable_sort(inputs.begin(), inputs.end(), [](const SourceInput& a, const SourceInput& b) {
        return path_less(input_path(a), input_path(b));
    });
    return inputs;
}

Result<std::string, OperationalError> read_source_text(const SourceInput& input,
                                                       const std::filesystem::path& root) {
    std::string text;
    auto read = read_source_into(input, root, text);
    if (!read) return fail(std::move(read.error()));
    return text;
}

PreparedSourceResult prepare_source(const SourceInput& input, NormalizationMode mode,
                                    const std::filesystem::path& root, SourceText keep,
                                    PreparationScratch& scratch) {
    // A kept text becomes the file's own, so it is read into a buffer of its
    // own; a released one reuses the worker's.
    std::string own;
    std::string& text = keep == SourceText::Keep ? own : scratch.source;
    auto read = read_source_into(input, root, text);
    if (!read) return fail(std::move(read.error()));
    auto prepared = prepare_file_with_mode(input_path(input), text, mode, SuppressionMode::Apply,
                                           keep, scratch);
    if (!prepared) {
        // Any failure from prepare_file_with_mode becomes a Parse error, with its message after a
        // fixed prefix.
        return fail(input_error(input, root, OperationalErrorKind::Parse,
                                "failed to prepare Python source: " + prepared.error().message()));
    }
    return std::move(prepared->file);
}

PreparedSourceResult prepare_source(const SourceInput& input, NormalizationMode mode,
                                    const std::filesystem::path& root) {
    // A throwaway scratch per call, with the text always kept.
    PreparationScratch scratch;
    return prepare_source(input, mode, root, SourceText::Keep, scratch);
}

size_t preparation_threads(size_t inputs, size_t workers, size_t processors) {
    // Zero means no pool, and prepare_sources_into then prepares in order on the calling thread.
    if (workers <= 1 || inputs < 2) return 0;
    // hardware_concurrency may report 0, hence the floor of 1.
    if (processors == 0) processors = std::max(1u, std::thread::hardware_concurrency());
    constexpr size_t kThreadsPerProcessor = 4;
    // For example, 100 inputs, 8 workers and 1 processor give min(8, 100, 4) = 4 threads. 3
    // inputs, 8 workers and 4 processors give 3.
    return std::min({workers, inputs, processors * kThreadsPerProcessor});
}

Result<PreparedSources, OperationalError> collect_preparation_results(
    std::vector<PreparedSourceResult> results, FailurePolicy policy) {
    PreparedSources sources;
    sources.files.reserve(results.size());
    const PreparedFileSink keep_file = [&](PreparedFile file) {
        sources.files.push_back(std::move(file));
    };
    ResultTaker take{policy, keep_file};
    for (PreparedSourceResult& result : results) {
        // Under StopAtFirst the first failure returns its error and drops the files gathered so
        // far; later results are not looked at.
        if (!take(std::move(result))) return fail(std::move(*take.first_error));
    }
    sources.errors = std::move(take.errors);
    return sources;
}

Result<std::vector<OperationalError>, OperationalError> prepare_sources_into(
    std::span<const SourceInput> inputs, NormalizationMode mode, size_t workers,
    const std::filesystem::path& root, FailurePolicy policy, SourceText keep,
    const PreparedFileSink& sink) {
    // Without this check, preparation_threads would silently turn 0 workers into the sequential
    // path.
    if (workers == 0) {
        return fail(make_operational_error(OperationalErrorKind::Configuration,
                                           "worker count must be at least 1"));
    }
    ResultTaker take{policy, sink};
    const size_t threads = preparation_threads(inputs.size(), workers);
    if (threads == 0) {
        // One thread has nothing to overlap: every input is prepared first.
        for (PreparedSourceResult& result : prepare_in_order(inputs, mode, root, policy, keep)) {
            if (!take(std::move(result))) break;
        }
    } else {
        // No heap is trimmed after the pool: the corpus this thread built
        // frees its table of distinct line texts, whose pages detection
        // then reuses.
        auto prepared = prepare_in_parallel(inputs, mode, root, policy, keep, threads, take);
        // Only a pool failure lands here; preparation failures are held in take.
        if (!prepared) {
            return fail(make_operational_error(
                OperationalErrorKind::Internal,
                "failed to create worker pool: " + prepared.error().message()));
        }
    }
    // Under StopAtFirst the first failure is returned even though earlier files already went to
    // the sink. Under KeepGoing the collected errors are returned instead.
    if (take.first_error) return fail(std::move(*take.first_error));
    return std::move(take.errors);
}

Result<PreparedSources, OperationalError> prepare_sources(std::span<const SourceInput> inputs,
                                                          NormalizationMode mode, size_t workers,
                                                          const std::filesystem::path& root,
                                                          FailurePolicy policy, SourceText keep) {
    PreparedSources sources;
    sources.files.reserve(inputs.size());
    auto errors =
        prepare_sources_into(inputs, mode, workers, root, policy, keep,
                             [&](PreparedFile file) { sources.files.push_back(std::move(file)); });
    if (!errors) return fail(std::move(errors).error());
    sources.errors = std::move(*errors);
    return sources;
}

}  // namespace dovo
