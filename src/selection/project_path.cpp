/*
 * Converts an absolute path into the "/"-joined text of its components below a project root, and
 * defines the one canonical form that such text must take. project_relative_path rejects names
 * that are "..", "/" or not UTF-8, joins the rest, then checks the result with
 * is_canonical_project_path, so every text it returns passes that check. with_project_path uses
 * the conversion to rewrite an OperationalError's path, and keeps the old path when the conversion
 * fails.
 */
#include "selection/project_path.h"

#include "common/path_order.h"
#include "common/path_text.h"
#include "common/utf8.h"

namespace dovo {

std::string ProjectPathError::message() const {
    switch (kind) {
        case ProjectPathErrorKind::OutsideRoot:
            return "path " + quote_path(path) + " is outside project root " + quote_path(root);
        case ProjectPathErrorKind::NotCanonical:
            return "path " + quote_path(path) + " is not a canonical project-relative path";
        case ProjectPathErrorKind::NotUtf8:
            return "path " + quote_path(path) + " is not valid UTF-8";
        case ProjectPathErrorKind::InvalidSerialized:
            return "invalid serialized project-relative path " + quote_text(path);
    }
    return {};
}

Result<std::string, ProjectPathError> project_relative_path(const std::filesystem::path& path,
                                                            const std::filesystem::path& root) {
    const std::string& bytes = path.native();
    // The tests show that this matches whole components rather than a string prefix ("/pq/a.py" is
    // outside "/p"). It also drops "." and empty names: "/p/./src//a.py" gives "src/a.py".
    const auto names = components_below(bytes, root.native());
    if (!names) {
        return fail(ProjectPathError{ProjectPathErrorKind::OutsideRoot, bytes, root.native()});
    }
    size_t length = 0;
    for (const std::string_view name : *names) {
        if (name == ".." || name == "/") {
            return fail(ProjectPathError{ProjectPathErrorKind::NotCanonical, bytes, {}});
        }
        if (!is_valid_utf8(name)) {
            return fail(ProjectPathError{ProjectPathErrorKind::NotUtf8, bytes, {}});
        }
        length += name.size() + 1;
    }
    std::string text;
    text.reserve(length);
    for (const std::string_view name : *names) {
        if (!text.empty()) text += '/';
        text += name;
    }
    // Catches what the per-name checks miss. "/p" under "/p" yields no names and so the empty
    // text. A name holding a backslash, or a first name such as "c:", also fails here.
    if (!is_canonical_project_path(text)) {
        return fail(ProjectPathError{ProjectPathErrorKind::InvalidSerialized, std::move(text), {}});
    }
    return text;
}

namespace {

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

bool is_canonical_project_path(std::string_view text) {
    if (text.empty() || !is_valid_utf8(text)) return false;
    if (text.front() == '/' || text.back() == '/') return false;
    if (text.find('\\') != std::string_view::npos) return false;
    if (text.find('\0') != std::string_view::npos) return false;
    if (text.size() >= 2 && text[1] == ':' && is_ascii_letter(text[0])) return false;
    // Walks the "/"-separated segments. Both ends were checked above, so an empty segment can only
    // come from a doubled slash: "a//b" gives "a", then an empty segment at start 2.
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('/', start);
        const std::string_view segment = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

OperationalError with_project_path(OperationalError error, const std::filesystem::path& path,
                                   const std::filesystem::path& root) {
    auto text = project_relative_path(path, root);
    if (text) error.path = std::move(*text);
    return error;
}

}  // namespace dovo
