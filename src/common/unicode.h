#pragma once

namespace dovo {

// Unicode character properties used by the tokenizer, normalization and the
// message path forms. ASCII is answered inline; the rest comes from range
// tables generated from the Unicode Character Database.
bool is_printable(char32_t c);
bool is_xid_start(char32_t c);
bool is_xid_continue(char32_t c);
bool is_alphabetic(char32_t c);   // the Alphabetic property
bool is_numeric(char32_t c);      // general categories Nd, Nl, No
bool is_white_space(char32_t c);  // the White_Space property

}  // namespace dovo
