#include "pyparse/source_encoding.h"

#include <cstdio>

#include "common/utf8.h"

namespace dovo::py {
namespace {

size_t line_start_of(std::string_view text, size_t p) {
    while (p > 0 && text[p - 1] != '\n' && text[p - 1] != '\r')
        --p;
    return p;
}

}  // namespace

std::optional<SourceProblem> find_source_problem(std::string_view source) {
    size_t invalid = first_invalid_utf8(source);
    size_t nul = source.find('\0');
    size_t bad = nul < invalid ? nul : invalid;
    if (bad >= source.size()) return std::nullopt;
    char buffer[96];
    if (bad == nul)
        std::snprintf(buffer, sizeof buffer, "source code cannot contain null bytes");
    else
        std::snprintf(buffer, sizeof buffer,
                      "Non-UTF-8 code starting with '\\x%02x', but no encoding declared",
                      static_cast<unsigned char>(source[bad]));
    return SourceProblem{static_cast<uint32_t>(line_start_of(source, bad)),
                         static_cast<uint32_t>(bad), buffer};
}

}  // namespace dovo::py
