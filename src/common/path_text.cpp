/*
 * Builds the quoted, display and terminal forms of path and message text by walking the bytes one
 * decode_utf8 step at a time. quote_path and quote_text share one quoting routine that differs
 * only in whether single quotes are escaped; display_path hands the bytes to lossy UTF-8
 * conversion, and terminal_text escapes only control characters, copying everything else, invalid
 * bytes included, unchanged.
 */
#include "common/path_text.h"

#include <cstdio>

#include "common/unicode.h"
#include "common/utf8.h"

namespace dovo {
namespace {

enum class SingleQuote { Escape, Keep };

std::string quote(std::string_view bytes, SingleQuote single) {
    std::string out = "\"";
    size_t i = 0;
    while (i < bytes.size()) {
        const Utf8Step step = decode_utf8(bytes, i);
        if (!step.valid) {
            // Each byte of an invalid sequence is escaped on its own, so two bad bytes become
            // eight output characters.
            for (uint32_t k = 0; k < step.length; ++k) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(bytes[i + k]));
                out += buf;
            }
            i += step.length;
            continue;
        }
        const char32_t c = step.code_point;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\'':
                // This is the only case in which the two quoted forms differ.
                out += single == SingleQuote::Escape ? "\\'" : "'";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case 0:
                out += "\\0";
                break;
            default:
                if (is_printable(c)) {
                    out.append(bytes.substr(i, step.length));
                } else {
                    char buf[16];
                    std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
                    out += buf;
                }
        }
        i += step.length;
    }
    out += '"';
    return out;
}

}  // namespace

std::string quote_path(std::string_view bytes) {
    return quote(bytes, SingleQuote::Escape);
}
std::string quote_path(const std::filesystem::path& path) {
    return quote_path(std::string_view(path.native()));
}
std::string quote_text(std::string_view bytes) {
    return quote(bytes, SingleQuote::Keep);
}
std::string display_path(std::string_view bytes) {
    return to_utf8_lossy(bytes);
}
std::string terminal_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const Utf8Step step = decode_utf8(text, i);
        const char32_t c = step.code_point;
        // An invalid step never counts as a control, so its bytes are copied raw here, unlike the
        // quoted forms, which escape them.
        const bool control = step.valid && (c < 0x20 || (c >= 0x7F && c <= 0x9F));
        if (!control) {
            out.append(text.substr(i, step.length));
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == 0) {
            out += "\\0";
        } else {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
            out += buf;
        }
        i += step.length;
    }
    return out;
}

std::string display_path(const std::filesystem::path& path) {
    return display_path(std::string_view(path.native()));
}

}  // namespace dovo
