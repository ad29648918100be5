#pragma once

#include <atomic>
#include <condition_variable>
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
// one) and hands each result to take(i, result) on the calling thread, in
// index order, as soon as it and those before it are done: the caller
// consumes while the threads go on with later indices. Each thread makes its
// own `state` with make_state() and passes it to every item it runs: scratch
// buffers a thread reuses from item to item. Threads take the next index from
// a shared counter, so a slow item does not hold up a fixed share of the
// others. The pool lives for this call only; the only failure it reports is a
// thread that cannot be started, and then nothing is taken. An exception that
// escapes `fn` (running out of memory) stops the other threads after their
// current item and is rethrown here, on the caller's thread, where the run
// can report it; so is one that escapes `take`.
template <typename R, typename MakeState, typename F, typename Take>
Result<Ok, ThreadPoolError> parallel_map_in_order(size_t count, size_t threads,
                                                  MakeState make_state, F fn, Take take) {
    std::vector<std::optional<R>> slots(count);
    std::atomic<size_t> next{0};
    std::mutex lock;  // guards slots, running and escaped
    std::condition_variable done;
    size_t running = 0;                      // threads started and not yet finished
    std::optional<std::string> start_error;  // set when a thread could not be started
    std::exception_ptr escaped;              // the first exception out of fn or take
    auto stop = [&](std::exception_ptr error) {
        next.store(count);
        const std::lock_guard hold(lock);
        if (!escaped) escaped = error;
    };
    {
        std::vector<std::jthread> pool;
        auto work = [&] {
            try {
                auto state = make_state();
                for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
                    R result = fn(state, i);
                    const std::lock_guard hold(lock);
                    slots[i].emplace(std::move(result));
                    done.notify_one();
                }
            } catch (...) {
                stop(std::current_exception());
            }
            const std::lock_guard hold(lock);
            --running;
            done.notify_one();
        };
        try {
            pool.reserve(threads);
            for (size_t t = 0; t < threads; ++t) {
                {
                    const std::lock_guard hold(lock);
                    ++running;
                }
                try {
                    pool.emplace_back(work);
                } catch (...) {
                    const std::lock_guard hold(lock);
                    --running;
                    throw;
                }
            }
        } catch (const std::exception& error) {
            next.store(count);  // threads already running stop after their current input
            start_error = error.what();
        }
        // Every thread has started (or failed to): `running` only falls now,
        // so a missing result with no thread left means the work was stopped.
        for (size_t i = 0; i < count && !start_error; ++i) {
            std::unique_lock hold(lock);
            done.wait(hold, [&] { return slots[i].has_value() || running == 0; });
            if (!slots[i]) break;
            R result = std::move(*slots[i]);
            slots[i].reset();
            hold.unlock();
            try {
                take(i, std::move(result));
            } catch (...) {
                stop(std::current_exception());
                break;
            }
        }
    }  // joins every thread
    if (escaped) std::rethrow_exception(escaped);
    if (start_error) return fail(ThreadPoolError{std::move(*start_error)});
    return Ok{};
}

// The results of fn(state, 0) .. fn(state, count - 1) by index, whatever the
// order they finished in; as parallel_map_in_order otherwise.
template <typename R, typename MakeState, typename F>
Result<std::vector<R>, ThreadPoolError> parallel_map_with_state(size_t count, size_t threads,
                                                                MakeState make_state, F fn) {
    std::vector<R> results;
    results.reserve(count);
    auto mapped =
        parallel_map_in_order<R>(count, threads, std::move(make_state), std::move(fn),
                                 [&](size_t, R result) { results.push_back(std::move(result)); });
    if (!mapped) return fail(std::move(mapped).error());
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
