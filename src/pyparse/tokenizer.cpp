#include "pyparse/tokenizer.h"

namespace dovo::py {

TokenizeResult tokenize(std::string_view source) {
    TokenizeResult result;
    result.tokens.push_back(Token{static_cast<uint32_t>(source.size()),
                                  static_cast<uint32_t>(source.size()), TokenKind::EndMarker});
    return result;
}

std::string_view token_kind_name(TokenKind) {
    return "?";
}

}  // namespace dovo::py
