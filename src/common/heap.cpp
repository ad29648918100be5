#include "common/heap.h"

#include <cstdlib>  // defines __GLIBC__ where the C library is glibc

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace dovo {

// Two workers' heaps grow by tens of megabytes on the stdlib: in one step
// each instead of about a thousand.
constexpr int kHeapGrowthStep = 64 << 20;

void release_free_memory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void set_heap_growth_step() {
#ifdef __GLIBC__
    mallopt(M_TOP_PAD, kHeapGrowthStep);
#endif
}

}  // namespace dovo
