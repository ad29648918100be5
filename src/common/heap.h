#pragma once

namespace dovo {

// Hands the pages of freed memory back to the system. The C library keeps
// what a thread frees in that thread's heap, out of reach of later stages
// on other threads; where it offers no way to return it, this does nothing.
void release_free_memory();

}  // namespace dovo
