#include "common/line_hash.h"

#include <gtest/gtest.h>

#include <string>

namespace dovo {
namespace {

// The hash reads texts in overlapping pieces that differ by length; a byte
// left out would make texts that differ only there collide every time.
TEST(LineHashTest, EveryByteOfATextChangesItsHash) {
    for (size_t size = 1; size <= 70; ++size) {
        std::string text(size, 'a');
        const uint32_t base = line_hash(text);
        for (size_t at = 0; at < size; ++at) {
            std::string changed = text;
            changed[at] = 'b';
            EXPECT_NE(line_hash(changed), base) << "size " << size << " byte " << at;
        }
    }
    // The length counts too: runs of zero bytes of different lengths.
    EXPECT_NE(line_hash(std::string(3, '\0')), line_hash(std::string(2, '\0')));
    EXPECT_NE(line_hash(std::string(17, '\0')), line_hash(std::string(16, '\0')));
}

}  // namespace
}  // namespace dovo
