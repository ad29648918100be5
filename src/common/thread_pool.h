#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/result.h"

namespace dovo {

// A pool thread could not be started; `text` is the system's reason.
struct ThreadPoolError {
    std::string text;

    const std::string& message() const { return text; }
};

// Runs fn(state, 0) .. fn(state, count - 1) on `threads` threads (at least
// one) and returns the results by index, whatever the order they finished in.
// Each thread makes its own `state` with make_state() and passes it to every
// item it runs: scratch buffers a thread reuses from item to item. Threads
// take the next index from a shared counter, so a slow item does not hold up
// a fixed share of the others. The pool lives for this call only; the only
// failure it reports is a thread that cannot be started. An exception that
// escapes `fn` (running out of memory) stops the other threads after their
// current item and is rethrown here, on the caller's thread, where the run
// can report it; a thread cannot let it escape.
template <typename R, typename MakeState, typename F>
Result<std::vector<R>, ThreadPoolError> parallel_map_with_state(size_t count, size_t threads,
                                                                MakeState make_state, F fn) {
    std::vector<std::optional<R>> slots(count);
    std::atomic<size_t> next{0};
    std::optional<std::string> start_error;  // set when a thread could not be started
    std::exception_ptr escaped;              // the first exception out of fn
    std::mutex escaped_lock;
    {
        std::vector<std::jthread> pool;
        auto work = [&] {
            try {
                auto state = make_state();
                for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1))
                    slots[i].emplace(fn(state, i));
            } catch (...) {
                next.store(count);
                const std::lock_guard hold(escaped_lock);
                if (!escaped) escaped = std::current_exception();
            }
        };
        try {
            pool.reserve(threads);
            for (size_t t = 0; t < threads; ++t)
                pool.emplace_back(work);
        } catch (const std::exception& error) {
            next.store(count);  // threads already running stop after their current input
            start_error = error.what();
        }
    }  // joins every thread
    if (escaped) std::rethrow_exception(escaped);
    if (start_error) {
        return fail(ThreadPoolError{std::move(*start_error)});
    }
    std::vector<R> results;
    results.reserve(count);
    for (std::optional<R>& slot : slots)
        results.push_back(std::move(*slot));
    return results;
}

// The same without per-thread state: fn(0) .. fn(count - 1).
template <typename R, typename F>
Result<std::vector<R>, ThreadPoolError> parallel_map(size_t count, size_t threads, F fn) {
    struct NoState {};
    return parallel_map_with_state<R>(
        count, threads, [] { return NoState{}; }, [&](NoState&, size_t i) { return fn(i); });
}

}  // namespace dovo
