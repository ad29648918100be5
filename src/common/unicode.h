#pragma once

namespace dovo {

// Unicode character properties used by the tokenizer, normalization and the
// message path forms. ASCII is answered inline, as most source text is; the
// rest comes from range tables generated from the Unicode Character Database.
bool is_printable_beyond_ascii(char32_t c);
bool is_xid_start_beyond_ascii(char32_t c);
bool is_xid_continue_beyond_ascii(char32_t c);
bool is_alphabetic_beyond_ascii(char32_t c);
bool is_numeric_beyond_ascii(char32_t c);
bool is_white_space_beyond_ascii(char32_t c);

namespace unicode_detail {

inline bool is_ascii_letter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline bool is_ascii_digit(char32_t c) {
    return c >= '0' && c <= '9';
}

}  // namespace unicode_detail

inline bool is_printable(char32_t c) {
    if (c < 0x80) return c >= 0x20 && c < 0x7F;
    return is_printable_beyond_ascii(c);
}

inline bool is_xid_start(char32_t c) {
    if (c < 0x80) return unicode_detail::is_ascii_letter(c) || c == '_';
    return is_xid_start_beyond_ascii(c);
}

inline bool is_xid_continue(char32_t c) {
    if (c < 0x80)
        return unicode_detail::is_ascii_letter(c) || unicode_detail::is_ascii_digit(c) || c == '_';
    return is_xid_continue_beyond_ascii(c);
}

// The Alphabetic property.
inline bool is_alphabetic(char32_t c) {
    if (c < 0x80) return unicode_detail::is_ascii_letter(c);
    return is_alphabetic_beyond_ascii(c);
}

// General categories Nd, Nl, No.
inline bool is_numeric(char32_t c) {
    if (c < 0x80) return unicode_detail::is_ascii_digit(c);
    return is_numeric_beyond_ascii(c);
}

// The White_Space property.
inline bool is_white_space(char32_t c) {
    if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return is_white_space_beyond_ascii(c);
}

}  // namespace dovo
