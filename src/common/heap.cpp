#include "common/heap.h"

#include <cstdlib>  // defines __GLIBC__ where the C library is glibc

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace dovo {

// Two workers' heaps grow by tens of megabytes on the stdlib: in one step
// each instead of about a thousand.
constexpr int kHeapGrowthStep = 64 << 20;
// The tables of detection on the stdlib (up to 8 MiB each) fall under it;
// those of far larger trees are mapped and unmapped whole.
constexpr int kMappedBlockSize = 16 << 20;

void release_free_memory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void configure_heap() {
#ifdef __GLIBC__
    mallopt(M_TOP_PAD, kHeapGrowthStep);
    mallopt(M_MMAP_THRESHOLD, kMappedBlockSize);
#endif
}

}  // namespace dovo
