#include "common/thread_pool.h"

#include <gtest/gtest.h>

#include <chrono>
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

}  // namespace
}  // namespace dovo
