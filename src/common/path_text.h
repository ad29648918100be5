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

}  // namespace dovo
