#include "common/unicode.h"

namespace dovo {

// Provisional: controls, separators and format characters only, until the
// generated tables are in.
bool is_printable(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return false;
    if (c == 0xAD || c == 0x2028 || c == 0x2029 || (c >= 0x200B && c <= 0x200F)) return false;
    if (c == 0xFEFF) return false;
    return true;
}

}  // namespace dovo
