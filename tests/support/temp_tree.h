#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace dovo {

// A fresh directory for one test, removed with everything in it when the
// object goes away. It lies under the canonical temporary directory, so its
// paths match the ones the program derives from a working directory.
class TempTree {
  public:
    // `tag` only names the directory, to tell test leftovers apart.
    explicit TempTree(std::string_view tag = "tree");
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::filesystem::path& root() const { return root_; }
    // root() / relative, joined as std::filesystem::path joins them.
    std::filesystem::path path(const std::string& relative) const { return root_ / relative; }

    // A name ending in "/" makes a directory; any other name a file holding
    // exactly `text`. Missing parents are created. Returns the new path.
    std::filesystem::path add(const std::string& relative, std::string_view text = "") const;
    // A symbolic link at `relative` pointing to `target`, taken literally;
    // missing parents of the link are created.
    std::filesystem::path link(const std::string& relative,
                               const std::filesystem::path& target) const;

  private:
    std::filesystem::path root_;
};

// A file's whole content, as bytes; empty when it cannot be read.
std::string slurp(const std::filesystem::path& path);

// The names in a directory, sorted: what a test expects to find there and
// nothing else (no temporary file left behind).
std::vector<std::string> entries(const std::filesystem::path& directory);

}  // namespace dovo
