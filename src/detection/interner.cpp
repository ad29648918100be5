#include "detection/interner.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace dovo {
namespace {

uint64_t load8(const char* p) {
    uint64_t value;
    std::memcpy(&value, p, 8);
    return value;
}

uint64_t load4(const char* p) {
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

// The 128-bit product of two words folded to one: every input bit reaches
// many output bits in a single multiplication.
uint64_t fold_multiply(uint64_t a, uint64_t b) {
    // A GNU extension on 64-bit targets; marked so, as strict ISO C++ lacks it.
    __extension__ using Wide = unsigned __int128;
    const Wide product = static_cast<Wide>(a) * b;
    return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

constexpr uint64_t kKey0 = 0xa0761d6478bd642fULL;
constexpr uint64_t kKey1 = 0xe7037ed1a0b428dbULL;
constexpr uint64_t kKey2 = 0x8ebc6af09c88c6e3ULL;

}  // namespace

// One multiplication per 16 bytes, and texts of up to 16 bytes (most source
// lines are not much longer) in a single step from overlapping loads. Only
// equality of texts matters, not the hash's quality beyond spreading typical
// source lines.
uint64_t TextInterner::hash(std::string_view text) {
    const char* p = text.data();
    const size_t size = text.size();
    uint64_t state = kKey2;
    uint64_t a = 0;
    uint64_t b = 0;
    if (size > 16) {
        size_t left = size;
        for (; left > 16; left -= 16, p += 16)
            state = fold_multiply(load8(p) ^ kKey0, load8(p + 8) ^ state);
        a = load8(p + left - 16);
        b = load8(p + left - 8);
    } else if (size >= 4) {
        // Two pairs of 4-byte loads that together cover every byte.
        const size_t step = (size >> 3) << 2;
        a = (load4(p) << 32) | load4(p + step);
        b = (load4(p + size - 4) << 32) | load4(p + size - 4 - step);
    } else if (size > 0) {
        a = (uint64_t{static_cast<unsigned char>(p[0])} << 16) |
            (uint64_t{static_cast<unsigned char>(p[size >> 1])} << 8) |
            static_cast<unsigned char>(p[size - 1]);
    }
    return fold_multiply(a ^ kKey1 ^ size, b ^ state ^ kKey0);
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
