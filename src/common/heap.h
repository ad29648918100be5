#pragma once

namespace dovo {

// Hands the pages of freed memory back to the system. The C library keeps
// what a thread frees in that thread's heap, out of reach of later stages
// on other threads; where it offers no way to return it, this does nothing.
void release_free_memory();

// Sets the C library's heap for a scan's allocations, once, before any
// thread is started. Each heap grows, and keeps free at its top, by steps of
// 64 MiB of address space (pages count against memory only once written):
// otherwise a worker thread's heap grows a few pages at a time, each step a
// system call that stalls the other thread's page faults, and hands back the
// pages freed at its top only to fault them in again. Blocks under 16 MiB
// come from the heap, where the pages of the stage before are reused,
// instead of being mapped afresh each time.
void configure_heap();

}  // namespace dovo
