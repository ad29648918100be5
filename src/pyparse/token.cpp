#include "pyparse/token.h"

#include <algorithm>

namespace dovo::py {

size_t first_token_starting_at_or_after(std::span<const Token> tokens, uint32_t offset) {
    auto it = std::partition_point(tokens.begin(), tokens.end(),
                                   [offset](const Token& t) { return t.start < offset; });
    return static_cast<size_t>(it - tokens.begin());
}

size_t tokens_ending_at_or_before(std::span<const Token> tokens, uint32_t offset) {
    auto it = std::partition_point(tokens.begin(), tokens.end(),
                                   [offset](const Token& t) { return t.end <= offset; });
    return static_cast<size_t>(it - tokens.begin());
}

}  // namespace dovo::py
