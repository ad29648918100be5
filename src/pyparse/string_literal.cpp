#include "pyparse/string_literal.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/unicode_names.h"
#include "common/utf8.h"

namespace dovo::py {
namespace {

struct Prefix {
    size_t length;  // letters before the opening quote
    bool raw;
    bool bytes;
};

Prefix read_prefix(std::string_view text) {
    Prefix prefix{0, false, false};
    while (prefix.length < text.size() && text[prefix.length] != '\'' &&
           text[prefix.length] != '"') {
        char c = text[prefix.length++];
        prefix.raw |= c == 'r' || c == 'R';
        prefix.bytes |= c == 'b' || c == 'B';
    }
    return prefix;
}

// The literal's body with line breaks read as "\n", as Python sees it.
std::string normalized_body(std::string_view body) {
    std::string out;
    out.reserve(body.size());
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '\r') {
            out += '\n';
            if (i + 1 < body.size() && body[i + 1] == '\n') ++i;
        } else {
            out += body[i];
        }
    }
    return out;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Python decodes a str literal's escapes after writing each non-ASCII
// character as a \UXXXXXXXX escape (and a backslash before one as \u005c),
// so the positions in its messages count in that rewritten text; rewriting
// the same way keeps them equal.
std::string ascii_escaped(std::string_view body) {
    std::string out;
    out.reserve(body.size());
    char buffer[16];
    for (size_t i = 0; i < body.size();) {
        if (body[i] == '\\') {
            out += body[i++];
            if (i >= body.size() || (static_cast<unsigned char>(body[i]) & 0x80)) {
                out += "u005c";
                if (i >= body.size()) break;
            }
        }
        if (static_cast<unsigned char>(body[i]) & 0x80) {
            Utf8Step step = decode_utf8(body, i);
            std::snprintf(buffer, sizeof buffer, "\\U%08x", static_cast<unsigned>(step.code_point));
            out += buffer;
            i += step.length;
        } else {
            out += body[i++];
        }
    }
    return out;
}

std::string unicode_error(size_t start, size_t end, std::string_view reason) {
    return "(unicode error) 'unicodeescape' codec can't decode bytes in position " +
           std::to_string(start) + "-" + std::to_string(end - 1) + ": " + std::string(reason);
}

// Scans the escapes of an ASCII-escaped str body; returns the error text.
std::optional<std::string> check_str_escapes(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') continue;
        size_t start = i++;
        if (i >= s.size()) return unicode_error(start, s.size(), "\\ at end of string");
        char c = s[i];
        size_t count = c == 'x' ? 2 : c == 'u' ? 4 : c == 'U' ? 8 : 0;
        if (count != 0) {
            const char* truncated = c == 'x'   ? "truncated \\xXX escape"
                                    : c == 'u' ? "truncated \\uXXXX escape"
                                               : "truncated \\UXXXXXXXX escape";
            uint32_t value = 0;
            size_t p = i + 1;
            for (; count > 0; --count, ++p) {
                int digit = p < s.size() ? hex_value(s[p]) : -1;
                if (digit < 0) return unicode_error(start, p < s.size() ? p : s.size(), truncated);
                value = value * 16 + static_cast<uint32_t>(digit);
            }
            if (value > 0x10FFFF) return unicode_error(start, p, "illegal Unicode character");
            i = p - 1;
        } else if (c == 'N') {
            const char* malformed = "malformed \\N character escape";
            size_t p = i + 1;
            if (p >= s.size() || s[p] != '{')
                return unicode_error(start, p < s.size() ? p : s.size(), malformed);
            size_t name_start = ++p;
            while (p < s.size() && s[p] != '}')
                ++p;
            if (p >= s.size() || p == name_start) return unicode_error(start, p, malformed);
            if (!lookup_character_name(s.substr(name_start, p - name_start))) {
                return unicode_error(start, p + 1, "unknown Unicode character name");
            }
            i = p;
        }
        // Any other escaped character is valid or, like \d, only worth a warning.
    }
    return std::nullopt;
}

// Bytes literals know no \N, \u or \U escapes; \x needs two hex digits.
std::optional<std::string> check_bytes_escapes(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') continue;
        size_t start = i++;
        if (i < s.size() && s[i] == 'x') {
            bool valid = i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0;
            if (!valid)
                return "(value error) invalid \\x escape at position " + std::to_string(start);
            i += 2;
        }
    }
    return std::nullopt;
}

// Whether every byte is ASCII; eight at a time, as literals can be long.
bool all_ascii(std::string_view text) {
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if (word & 0x8080808080808080u) return false;
    }
    for (; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
    return true;
}

std::optional<SyntaxError> check_body(std::string_view body, bool raw, bool bytes,
                                      uint32_t offset) {
    if (bytes && !all_ascii(body))
        return SyntaxError{"bytes can only contain ASCII literal characters", offset};
    if (raw || body.find('\\') == std::string_view::npos) return std::nullopt;
    // Without line breaks spelt '\r' and, for str, without non-ASCII
    // characters or a closing backslash, both rewritings leave the body as
    // it is: skip the copies.
    bool as_is = body.find('\r') == std::string_view::npos &&
                 (bytes || (body.back() != '\\' && all_ascii(body)));
    if (as_is) {
        auto error = bytes ? check_bytes_escapes(body) : check_str_escapes(body);
        if (error) return SyntaxError{std::move(*error), offset};
        return std::nullopt;
    }
    std::string text = normalized_body(body);
    auto error = bytes ? check_bytes_escapes(text) : check_str_escapes(ascii_escaped(text));
    if (error) return SyntaxError{std::move(*error), offset};
    return std::nullopt;
}

}  // namespace

std::optional<SyntaxError> check_string_literal(std::string_view source, const Token& token) {
    std::string_view text = source.substr(token.start, token.end - token.start);
    Prefix prefix = read_prefix(text);
    std::string_view rest = text.substr(prefix.length);
    size_t quotes = rest.size() >= 6 && rest[0] == rest[1] && rest[1] == rest[2] ? 3 : 1;
    if (rest.size() < 2 * quotes) return std::nullopt;  // not a complete literal
    std::string_view body = rest.substr(quotes, rest.size() - 2 * quotes);
    return check_body(body, prefix.raw, prefix.bytes, token.start);
}

std::optional<SyntaxError> check_fstring_middle(std::string_view source, const Token& start,
                                                const Token& middle) {
    Prefix prefix = read_prefix(source.substr(start.start, start.end - start.start));
    std::string_view body = source.substr(middle.start, middle.end - middle.start);
    // A piece that ends in "{{" or "}}" stands for one literal brace.
    if (body.ends_with("{{") || body.ends_with("}}")) body.remove_suffix(1);
    return check_body(body, prefix.raw, false, middle.start);
}

}  // namespace dovo::py
