#include "common/unicode.h"

namespace dovo {

// Provisional ASCII-only answers until the generated tables are in.
bool is_printable(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return false;
    if (c == 0xAD || c == 0x2028 || c == 0x2029 || (c >= 0x200B && c <= 0x200F)) return false;
    if (c == 0xFEFF) return false;
    return true;
}
bool is_xid_start(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_xid_continue(char32_t c) { return is_xid_start(c) || (c >= '0' && c <= '9'); }
bool is_alphabetic(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_numeric(char32_t c) { return c >= '0' && c <= '9'; }
bool is_white_space(char32_t c) { return c == ' ' || (c >= 9 && c <= 13); }

}  // namespace dovo
