#pragma once

#include <cstdint>
#include <string_view>

namespace dovo {

// A 32-bit hash of a normalized line's text, computed where the line is made
// so that interning only looks it up. Equal texts hash alike; unequal texts
// may collide, so a hash never stands in for comparing the texts. 32 bits
// are plenty to spread a table of lines and cost half the memory per line.
uint32_t line_hash(std::string_view text);

}  // namespace dovo
