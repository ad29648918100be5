#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/line_hash.h"

namespace dovo {

// Numbers distinct texts 0, 1, 2, ... in order of first appearance. An
// open-addressing table of (hash, number) pairs over borrowed texts: one
// allocation up front instead of a node per text, which matters at a million
// lines. The numbering never depends on the hash function, and texts with
// equal hashes are told apart by their bytes.
class TextInterner {
  public:
    // `expected` is an upper bound on the number of texts that will be added.
    explicit TextInterner(size_t expected);

    // The text's number; a new text gets the next one. The text must outlive
    // the interner.
    uint64_t intern(std::string_view text) { return intern(text, line_hash(text)); }

    // The same for a text whose line_hash is known, so that callers can
    // prefetch the slots of a batch of texts before the lookups that would
    // otherwise each wait on a cache miss.
    void prefetch(uint32_t hash) const { __builtin_prefetch(&slots_[hash & mask_]); }
    uint64_t intern(std::string_view text, uint32_t hash);

    uint64_t size() const { return texts_.size(); }

  private:
    struct Slot {
        uint32_t hash = 0;             // to skip most text compares
        uint32_t number_plus_one = 0;  // 0 marks an empty slot
    };

    void grow();

    std::vector<Slot> slots_;
    std::vector<std::string_view> texts_;
    size_t mask_ = 0;
};

}  // namespace dovo
