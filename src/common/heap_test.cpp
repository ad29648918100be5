#include "common/heap.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace dovo {
namespace {

// Only the C library's own heap hands pages back: not another library's,
// nor the one a sanitizer puts in its place.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
constexpr bool kOwnHeap = true;
#else
constexpr bool kOwnHeap = false;
#endif

// Resident pages of this process, or 0 where /proc cannot tell.
long resident_pages() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    long size = 0;
    long resident = 0;
    const int read = std::fscanf(statm, "%ld %ld", &size, &resident);
    std::fclose(statm);
    return read == 2 ? resident : 0;
}

TEST(Heap, ReleasingFreeMemoryHandsFreedBlocksBack) {
    if (!kOwnHeap) GTEST_SKIP() << "not the C library's own heap";
    // 64 MiB of blocks small enough to come from the heap, written so that
    // their pages are resident. A block made after them stays, so that the
    // heap cannot give them back from its top by itself.
    constexpr size_t kBlock = 32 * 1024;
    constexpr size_t kBlocks = 2048;
    std::vector<std::unique_ptr<char[]> > blocks;
    for (size_t i = 0; i < kBlocks; ++i)
        blocks.push_back(std::make_unique<char[]>(kBlock));
    const auto kept = std::make_unique<char[]>(kBlock);
    blocks.clear();

    const long before = resident_pages();
    if (before == 0) GTEST_SKIP() << "no /proc/self/statm";
    release_free_memory();
    const long released = before - resident_pages();
    const long freed = static_cast<long>(kBlock * kBlocks) / ::sysconf(_SC_PAGESIZE);
    EXPECT_GT(released, freed / 2) << "of " << freed << " pages freed";
}

}  // namespace
}  // namespace dovo
