#pragma once

#include <cstddef>
#include <string_view>

namespace dovo {

// One physical line: the text is split after every "\n"; a last piece
// without "\n" is a line when it is not empty. The content stops before the
// "\n" and before one "\r" right in front of it (or a final "\r" of a last
// line); a lone "\r" elsewhere does not split lines.
struct PhysicalLine {
    size_t start = 0;
    size_t content_end = 0;
    size_t end = 0;  // start of the next line
};

// The line that starts at `start`; requires start < text.size().
inline PhysicalLine physical_line_at(std::string_view text, size_t start) {
    size_t newline = text.find('\n', start);
    PhysicalLine line{start, 0, 0};
    if (newline == text.npos) {
        line.end = text.size();
        line.content_end = text.size();
    } else {
        line.end = newline + 1;
        line.content_end = newline;
    }
    if (line.content_end > start && text[line.content_end - 1] == '\r') --line.content_end;
    return line;
}

}  // namespace dovo
