#pragma once

#include <filesystem>
#include <string>

namespace dovo::e2e {

// Golden files: expected outputs kept under tests/e2e/golden/ and compared
// byte for byte. With DOVO_UPDATE_GOLDEN=1 in the environment a test writes
// the output it got before comparing; read the diff before committing it.

// The golden file at `relative` below tests/e2e/golden/.
std::filesystem::path golden_path(const std::string& relative);

// The whole file; empty when it cannot be read.
std::string read_text(const std::filesystem::path& path);

// Whether DOVO_UPDATE_GOLDEN=1 asks tests to rewrite their golden files.
bool updating_golden();

// Rewrites the golden file when updating, then expects `actual` to equal it.
void expect_golden(const std::string& actual, const std::string& relative);

}  // namespace dovo::e2e
