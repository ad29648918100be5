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
// one): the calling thread and threads - 1 started here. The calling thread
// hands each result to take(i, result) in index order: between items of its
// own it takes the results that are ready, and once every item has started
// it waits for the rest. Taking on the caller's thread overlaps the work
// without a thread more than asked for, and keeps what `take` builds in the
// caller's heap, where the stages after reuse the pages it frees. Each
// thread makes its own `state` with make_state() and passes it to every item
// it runs: scratch buffers a thread reuses from item to item. Threads take
// the next index from a shared counter, so a slow item does not hold up a
// fixed share of the others. The pool lives for this call only; the only
// failure it reports is a thread that cannot be started, before anything is
// taken. An exception that escapes `fn` or `take` (running out of memory)
// stops the other threads after their current item and is rethrown here,
// on the caller's thread, where the run can report it.
template <typename R, typename MakeState, typename F, typename Take>
Result<Ok, ThreadPoolError> parallel_map_in_order(size_t count, size_t threads,
                                                  MakeState make_state, F fn, Take take) {
    std::vector<std::optional<R>> slots(count);
    std::atomic<size_t> next{0};
    std::mutex lock;                 // guards slots and escaped
    std::condition_variable filled;  // a slot was filled, or a thread stopped
    std::exception_ptr escaped;      // the first exception out of fn or take
    auto stop = [&](std::exception_ptr error) {
        next.store(count);
        {
            const std::lock_guard hold(lock);
            if (!escaped) escaped = error;
        }
        filled.notify_all();
    };
    // Runs the next item not yet started, if any, into its slot.
    auto run_next = [&](auto& state) {
        const size_t i = next.fetch_add(1);
        if (i >= count) return false;
        R result = fn(state, i);
        {
            const std::lock_guard hold(lock);
            slots[i].emplace(std::move(result));
        }
        filled.notify_all();
        return true;
    };
    // Takes the results due in order: those ready, or with `wait` all of
    // them, as they come; a thread that stopped ends the taking.
    size_t due = 0;
    auto take_due = [&](bool wait) {
        while (due < count) {
            std::optional<R> result;
            {
                std::unique_lock hold(lock);
                if (wait) filled.wait(hold, [&] { return slots[due] || escaped; });
                if (escaped || !slots[due]) return;
                result = std::move(slots[due]);
                slots[due].reset();
            }
            take(due, std::move(*result));
            ++due;
        }
    };
    std::optional<std::string> start_error;  // set when a thread could not be started
    {
        std::vector<std::jthread> pool;
        auto work = [&] {
            try {
                auto state = make_state();
                while (run_next(state)) {
                }
            } catch (...) {
                stop(std::current_exception());
            }
        };
        try {
            pool.reserve(threads > 0 ? threads - 1 : 0);
            for (size_t t = 1; t < threads; ++t)
                pool.emplace_back(work);
        } catch (const std::exception& error) {
            next.store(count);  // threads already running stop after their current input
            start_error = error.what();
        }
        if (!start_error) {
            try {
                auto state = make_state();
                while (run_next(state))
                    take_due(false);
                take_due(true);
            } catch (...) {
                stop(std::current_exception());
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
