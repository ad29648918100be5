#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace dovo {

// The three ways a path or text value appears in messages:
// quoted form escapes quotes of both kinds, backslashes, control and other
// non-printable characters (\u{x}) and shows invalid UTF-8 bytes as \xNN;
// quoted text form is the same but leaves single quotes alone;
// plain display form replaces invalid UTF-8 by U+FFFD and adds no quotes.
std::string quote_path(std::string_view bytes);
std::string quote_path(const std::filesystem::path& path);
inline std::string quote_path(const std::string& bytes) {
    return quote_path(std::string_view(bytes));
}
std::string quote_text(std::string_view bytes);
std::string display_path(std::string_view bytes);
std::string display_path(const std::filesystem::path& path);
inline std::string display_path(const std::string& bytes) {
    return display_path(std::string_view(bytes));
}

// A path or message as text for a terminal or a log: control characters
// (C0, DEL, C1) take the quoted form's escapes (\n, \t, \u{1b}, ...) so that a
// file name cannot move the cursor, change colours or split one entry in
// two; everything else is unchanged. JSON escapes such characters itself.
std::string terminal_text(std::string_view text);

}  // namespace dovo
