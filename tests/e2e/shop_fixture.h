#pragma once

#include <vector>

#include "e2e/harness.h"

namespace dovo::e2e {

// The projects the end-to-end tests scan: a small shop package with one
// duplicate of each kind, the same with files that cannot be analysed, and a
// package without duplicates. Scan and report tests share them, so their
// golden outputs describe the same findings.

// The shop package with its pyproject.toml (min-lines 4, tests/ excluded).
std::vector<FixtureFile> shop_files();

// A syntax error and a file that is not UTF-8, both sorted between the
// package's good files.
inline const FixtureFile broken_file = {"shop/broken.py", "def broken(:\n    pass\n"};
inline const FixtureFile latin1_file = {"shop/latin.py", "name = \"caf\xe9\"\n"};

// `files` followed by `more`.
std::vector<FixtureFile> with_files(std::vector<FixtureFile> files,
                                    const std::vector<FixtureFile>& more);

// Three modules that share no run of four lines.
std::vector<FixtureFile> clean_files();

}  // namespace dovo::e2e
