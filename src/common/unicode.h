#pragma once

namespace dovo {

// Unicode character properties used by the tokenizer, normalization and the
// message path forms. ASCII is answered inline; the rest comes from range
// tables generated from the Unicode Character Database.
bool is_printable(char32_t c);

}  // namespace dovo
