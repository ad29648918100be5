#include "common/thread_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace dovo {
namespace {

// Early items sleep longest, so they finish last; results still come back by index.
TEST(ParallelMap, ResultsByIndexWhateverTheFinishingOrder) {
    for (size_t threads : {1u, 3u, 8u}) {
        auto mapped = parallel_map<size_t>(6, threads, [](size_t i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(6 - i));
            return i * 10;
        });
        ASSERT_TRUE(mapped) << mapped.error().message();
        EXPECT_EQ(*mapped, (std::vector<size_t>{0, 10, 20, 30, 40, 50})) << threads;
    }
    auto none = parallel_map<int>(0, 2, [](size_t) { return 1; });
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

// The caller takes each result in index order, on its own thread, while
// later ones are still being made; an exception out of the work or out of
// the taking reaches the caller instead of leaving it waiting.
TEST(ParallelMapInOrder, TakesInIndexOrderAndPassesExceptionsOn) {
    for (size_t threads : {1u, 2u, 5u}) {
        std::vector<size_t> taken;
        std::vector<std::thread::id> takers;
        auto mapped = parallel_map_in_order<size_t>(
            8, threads, [] { return 0; },
            [](int&, size_t i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(8 - i));
                return i * 10;
            },
            [&](size_t i, size_t value) {
                EXPECT_EQ(value, i * 10);
                taken.push_back(i);
                takers.push_back(std::this_thread::get_id());
            });
        ASSERT_TRUE(mapped) << mapped.error().message();
        EXPECT_EQ(taken, (std::vector<size_t>{0, 1, 2, 3, 4, 5, 6, 7})) << threads;
        EXPECT_EQ(takers, std::vector<std::thread::id>(8, std::this_thread::get_id())) << threads;

        const auto throws_at = [&](bool in_work) {
            taken.clear();
            return parallel_map_in_order<size_t>(
                50, threads, [] { return 0; },
                [&](int&, size_t i) {
                    if (in_work && i == 3) throw std::runtime_error("work");
                    return i;
                },
                [&](size_t i, size_t) {
                    if (!in_work && i == 3) throw std::runtime_error("take");
                    taken.push_back(i);
                });
        };
        EXPECT_THROW(throws_at(true), std::runtime_error) << threads;
        EXPECT_THROW(throws_at(false), std::runtime_error) << threads;
        EXPECT_EQ(taken, (std::vector<size_t>{0, 1, 2})) << threads;
    }
}

}  // namespace
}  // namespace dovo
