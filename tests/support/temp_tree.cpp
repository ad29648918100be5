/*
 * Gives each test a private directory under the canonical temporary directory, fills it with
 * files, directories and symbolic links, and deletes it with its contents when the object is
 * destroyed. Two free helpers read back a file's bytes and a directory's sorted listing.
 */
#include "support/temp_tree.h"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace dovo {

namespace fs = std::filesystem;

TempTree::TempTree(std::string_view tag) {
    // Canonicalising resolves a temporary directory that is itself reached through a symlink, so
    // root_ is the real path.
    const fs::path base = fs::canonical(fs::temp_directory_path());
    std::string pattern = (base / ("dovo-" + std::string(tag) + "-XXXXXX")).string();
    // mkdtemp replaces the trailing XXXXXX in place and creates the directory. A failure keeps
    // errno, which goes into the exception.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    }
    root_ = pattern;
}

TempTree::~TempTree() {
    // The error_code overload keeps remove_all from throwing out of the destructor, so a failed
    // cleanup leaves the directory behind.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

fs::path TempTree::add(const std::string& relative, std::string_view text) const {
    const fs::path target = path(relative);
    // A trailing slash selects the directory branch, and no file is written.
    if (relative.ends_with('/')) {
        fs::create_directories(target);
        return target;
    }
    fs::create_directories(target.parent_path());
    // Binary mode with truncation writes text byte for byte over any existing file.
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // One check after the write catches both a failed open and a failed write.
    if (!out) throw std::runtime_error("cannot write test file " + target.string());
    return target;
}

fs::path TempTree::link(const std::string& relative, const fs::path& target) const {
    const fs::path at = path(relative);
    fs::create_directories(at.parent_path());
    fs::create_symlink(target, at);
    return at;
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> entries(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    // directory_iterator yields names in an unspecified order, so sorting makes comparisons
    // repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace dovo
