#pragma once

namespace dovo {

// Hands the pages of freed memory back to the system. The C library keeps
// what a thread frees in that thread's heap, out of reach of later stages
// on other threads; where it offers no way to return it, this does nothing.
void release_free_memory();

// Lets each heap grow, and keep free at its top, by steps of 64 MiB of
// address space; pages count against memory only once written. The C
// library otherwise grows a worker thread's heap a few pages at a time, each
// step a system call that stalls the other thread's page faults, and hands
// back the pages freed at a heap's top only to fault them in again. (It also
// keeps the size from which a block is mapped on its own at its default.)
// Called once, before any thread is started.
void set_heap_growth_step();

}  // namespace dovo
