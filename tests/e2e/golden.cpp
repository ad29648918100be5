/*
 * Locates golden files below the source tree, reads files whole, and compares output against them.
 * When updating is asked for, the comparison is preceded by writing the output that was got.
 */
#include "e2e/golden.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

namespace dovo::e2e {

std::filesystem::path golden_path(const std::string& relative) {
    // DOVO_SOURCE_DIR is a compile-time definition, so the files are found no matter where the
    // test runs.
    return std::filesystem::path(DOVO_SOURCE_DIR) / "tests/e2e/golden" / relative;
}

std::string read_text(const std::filesystem::path& path) {
    // Binary mode keeps line endings byte for byte. A file that cannot be opened gives an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool updating_golden() {
    const char* value = std::getenv("DOVO_UPDATE_GOLDEN");
    // Only the exact value "1" turns updating on, so "0", "true" or an empty value leave the
    // golden files alone.
    return value != nullptr && std::string_view(value) == "1";
}

void expect_golden(const std::string& actual, const std::string& relative) {
    const std::filesystem::path path = golden_path(relative);
    // When updating, the write happens first, so the comparison below passes against the freshly
    // written output.
    if (updating_golden()) std::ofstream(path, std::ios::binary | std::ios::trunc) << actual;
    // Fatal, so a missing golden file is reported as missing rather than as a mismatch with an
    // empty string.
    ASSERT_TRUE(std::filesystem::exists(path)) << path << " is missing";
    EXPECT_EQ(actual, read_text(path)) << path;
}

}  // namespace dovo::e2e
