#include "common/line_hash.h"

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
uint32_t line_hash(std::string_view text) {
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
    const uint64_t hash = fold_multiply(a ^ kKey1 ^ size, b ^ state ^ kKey0);
    return static_cast<uint32_t>(hash ^ (hash >> 32));
}

}  // namespace dovo
