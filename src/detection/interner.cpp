/*
 * Gives each distinct text a dense number in a linear-probing table whose slots hold a hash and
 * the number plus one. texts_ holds the borrowed views by number, so a slot's text is
 * texts_[number_plus_one - 1], and the table doubles before passing three quarters full.
 */
#include "detection/interner.h"

#include <algorithm>
#include <bit>

namespace dovo {

TextInterner::TextInterner(size_t expected) {
    // Room for half again the expected count, at least 16, rounded up to a power of two so that
    // mask_ can stand in for a modulo: expected 100 gives 151, then 256.
    const size_t capacity = std::bit_ceil(std::max<size_t>(16, expected + expected / 2 + 1));
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    texts_.reserve(expected);
}

uint64_t TextInterner::intern(std::string_view text, uint32_t hash) {
    if (texts_.size() + 1 > slots_.size() / 4 * 3) grow();
    for (size_t at = hash & mask_;; at = (at + 1) & mask_) {
        Slot& slot = slots_[at];
        if (slot.number_plus_one == 0) {
            // A corpus holds fewer than 2^32 lines, so the number plus one fits.
            texts_.push_back(text);
            slot = {hash, static_cast<uint32_t>(texts_.size())};
            return texts_.size() - 1;
        }
        if (slot.hash == hash && texts_[slot.number_plus_one - 1] == text) {
            return slot.number_plus_one - 1;
        }
    }
}

void TextInterner::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.size() * 2, Slot{});
    mask_ = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.number_plus_one == 0) continue;
        size_t at = slot.hash & mask_;
        while (slots_[at].number_plus_one != 0)
            at = (at + 1) & mask_;
        slots_[at] = slot;
    }
}

}  // namespace dovo
