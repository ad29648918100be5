#include "common/path_order.h"

#include <algorithm>

namespace dovo {

namespace {

// Walks the lexical components of a path text without allocating.
class ComponentCursor {
  public:
    explicit ComponentCursor(std::string_view text) : text_(text) {}

    // The next component, or nothing at the end.
    std::optional<std::string_view> next() {
        if (pos_ == 0 && !text_.empty() && text_[0] == '/') {
            pos_ = 1;
            first_ = false;
            return text_.substr(0, 1);
        }
        for (;;) {
            while (pos_ < text_.size() && text_[pos_] == '/')
                ++pos_;
            if (pos_ >= text_.size()) return std::nullopt;
            const size_t start = pos_;
            while (pos_ < text_.size() && text_[pos_] != '/')
                ++pos_;
            const std::string_view name = text_.substr(start, pos_ - start);
            const bool first = first_;
            first_ = false;
            if (name == "." && !first) continue;
            return name;
        }
    }

    size_t position() const { return pos_; }

  private:
    std::string_view text_;
    size_t pos_ = 0;
    bool first_ = true;
};

std::string_view native_view(const std::filesystem::path& path) {
    return path.native();
}

}  // namespace

std::vector<std::string_view> path_components(std::string_view path) {
    std::vector<std::string_view> components;
    ComponentCursor cursor(path);
    while (auto component = cursor.next())
        components.push_back(*component);
    return components;
}

std::string clean_path_text(std::string_view path) {
    std::string text;
    text.reserve(path.size());
    ComponentCursor cursor(path);
    while (auto name = cursor.next()) {
        if (*name == "/") continue;
        text += '/';
        text += *name;
    }
    if (text.empty()) text.push_back('/');
    return text;
}

namespace {

// True when the text has no empty component and no "." component after the
// first, so that its bytes order it as its components do.
bool is_clean(std::string_view text) {
    if (text.size() >= 2 && text.back() == '/') return false;
    for (size_t slash = text.find('/'); slash != std::string_view::npos;
         slash = text.find('/', slash + 1)) {
        const std::string_view next = text.substr(slash + 1, 2);
        if (next.starts_with('/') || next == "." || next == "./") return false;
    }
    return true;
}

int compare_components(std::string_view a, std::string_view b) {
    ComponentCursor left(a);
    ComponentCursor right(b);
    for (;;) {
        const auto x = left.next();
        const auto y = right.next();
        if (!x || !y) return x ? 1 : (y ? -1 : 0);
        // std::string_view compares through char_traits<char>, i.e. as
        // unsigned bytes, which is the order wanted here.
        // The root component sorts before every name, as "/" does in the
        // byte-wise shortcut below.
        const int order =
            (*x == "/" ? std::string_view() : *x).compare(*y == "/" ? std::string_view() : *y);
        if (order != 0) return order < 0 ? -1 : 1;
    }
}

}  // namespace

int compare_paths(std::string_view a, std::string_view b) {
    if (!is_clean(a) || !is_clean(b)) return compare_components(a, b);
    // For clean texts the component order is the byte order with "/" below
    // every other byte: at the first difference, a "/" ends the shorter name.
    const size_t common = std::min(a.size(), b.size());
    size_t i = 0;
    while (i < common && a[i] == b[i])
        ++i;
    if (i == common) return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    if (a[i] == '/') return -1;
    if (b[i] == '/') return 1;
    return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
}

bool path_less(const std::filesystem::path& a, const std::filesystem::path& b) {
    return compare_paths(native_view(a), native_view(b)) < 0;
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
    return compare_paths(native_view(a), native_view(b)) == 0;
}

std::optional<std::vector<std::string_view>> components_below(std::string_view path,
                                                              std::string_view root) {
    const auto rest = text_below(path, root);
    if (!rest) return std::nullopt;
    std::vector<std::string_view> names = path_components(*rest);
    // A "." at the front of the rest is not a leading component of the path.
    if (!names.empty() && names.front() == ".") names.erase(names.begin());
    return names;
}

std::optional<std::string_view> text_below(std::string_view path, std::string_view root) {
    ComponentCursor in_path(path);
    ComponentCursor in_root(root);
    while (auto expected = in_root.next()) {
        const auto actual = in_path.next();
        if (!actual || *actual != *expected) return std::nullopt;
    }
    std::string_view rest = path.substr(in_path.position());
    while (!rest.empty() && rest.front() == '/')
        rest.remove_prefix(1);
    return rest;
}

}  // namespace dovo
