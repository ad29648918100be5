#pragma once

#include <cstdint>

namespace dovo {

// Whether discovery honours ignore files. On its own so that a report can
// say which way discovery went without depending on the walker.
enum class IgnoreFiles : uint8_t { Respect, Disregard };

}  // namespace dovo
