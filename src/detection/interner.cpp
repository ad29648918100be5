#include "detection/interner.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace dovo {
namespace {

uint64_t mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

}  // namespace

// Eight bytes at a time; only equality of texts matters, not the hash's
// quality beyond spreading typical source lines.
uint64_t TextInterner::hash(std::string_view text) {
    uint64_t h = 0x9e3779b97f4a7c15ULL ^ text.size();
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t chunk;
        std::memcpy(&chunk, text.data() + i, 8);
        h = (h ^ chunk) * 0x100000001b3ULL;
        h ^= h >> 29;
    }
    uint64_t tail = 0;
    if (i < text.size()) std::memcpy(&tail, text.data() + i, text.size() - i);
    return mix(h ^ tail);
}

TextInterner::TextInterner(size_t expected) {
    const size_t capacity = std::bit_ceil(std::max<size_t>(16, expected + expected / 2 + 1));
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    texts_.reserve(expected);
}

uint64_t TextInterner::intern(std::string_view text, uint64_t hash) {
    if (texts_.size() + 1 > slots_.size() / 4 * 3) grow();
    const auto high = static_cast<uint32_t>(hash >> 32);
    for (size_t at = hash & mask_;; at = (at + 1) & mask_) {
        Slot& slot = slots_[at];
        if (slot.number_plus_one == 0) {
            // A corpus holds fewer than 2^32 lines, so the number plus one fits.
            texts_.push_back(text);
            slot = {high, static_cast<uint32_t>(texts_.size())};
            return texts_.size() - 1;
        }
        if (slot.hash_high == high && texts_[slot.number_plus_one - 1] == text) {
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
        size_t at = hash(texts_[slot.number_plus_one - 1]) & mask_;
        while (slots_[at].number_plus_one != 0)
            at = (at + 1) & mask_;
        slots_[at] = slot;
    }
}

}  // namespace dovo
