#pragma once

#include <string_view>

namespace dovo {

// Takes the next line off the front of `rest`: a line ends at "\n", and the
// "\n" with one "\r" just before it is not part of it; a last line without
// "\n" counts, and an empty text has no lines. False when nothing is left.
inline bool next_line(std::string_view& rest, std::string_view& line) {
    if (rest.empty()) return false;
    const size_t end = rest.find('\n');
    if (end == std::string_view::npos) {
        line = rest;
        rest = {};
        return true;
    }
    line = rest.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    rest.remove_prefix(end + 1);
    return true;
}

}  // namespace dovo
