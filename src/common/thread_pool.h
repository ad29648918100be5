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
// one) and hands each result to take(i, result) in index order, as soon as it
// and those before it are done. The thread that finishes the next result due
// takes it and whatever follows it ready, one taker at a time, then goes back
// to the work: taking overlaps the work without a thread more than the
// threads asked for. Each thread makes its own `state` with make_state() and
// passes it to every item it runs: scratch buffers a thread reuses from item
// to item. Threads take the next index from a shared counter, so a slow item
// does not hold up a fixed share of the others. The pool lives for this call
// only; the only failure it reports is a thread that cannot be started, and
// what was taken by then is to be discarded. An exception that escapes `fn`
// or `take` (running out of memory) stops the other threads after their
// current item and is rethrown here, on the caller's thread, where the run
// can report it.
template <typename R, typename MakeState, typename F, typename Take>
Result<Ok, ThreadPoolError> parallel_map_in_order(size_t count, size_t threads,
                                                  MakeState make_state, F fn, Take take) {
    std::vector<std::optional<R>> slots(count);
    std::atomic<size_t> next{0};
    std::mutex lock;                         // guards slots, due, taking and escaped
    size_t due = 0;                          // the index to take next
    bool taking = false;                     // a thread is taking results
    std::optional<std::string> start_error;  // set when a thread could not be started
    std::exception_ptr escaped;              // the first exception out of fn or take
    auto stop = [&](std::exception_ptr error) {
        next.store(count);
        const std::lock_guard hold(lock);
        if (!escaped) escaped = error;
    };
    // Takes the results due while they are ready; the lock is held only to
    // move each out of its slot.
    auto take_ready = [&] {
        for (;;) {
            std::optional<R> result;
            size_t index = 0;
            {
                const std::lock_guard hold(lock);
                if (due == count || !slots[due] || escaped) {
                    taking = false;
                    return;
                }
                index = due++;
                result = std::move(slots[index]);
                slots[index].reset();
            }
            take(index, std::move(*result));
        }
    };
    {
        std::vector<std::jthread> pool;
        auto work = [&] {
            try {
                auto state = make_state();
                for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
                    R result = fn(state, i);
                    {
                        const std::lock_guard hold(lock);
                        slots[i].emplace(std::move(result));
                        // Another thread taking will reach this result.
                        if (taking || i != due) continue;
                        taking = true;
                    }
                    take_ready();
                }
            } catch (...) {
                stop(std::current_exception());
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
