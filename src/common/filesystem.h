#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "common/result.h"

namespace dovo {

// A relative path joined to the working directory; nothing is resolved, "."
// and ".." stay as written. Fails only when the working directory is unknown.
Result<std::filesystem::path, std::error_code> make_absolute(const std::filesystem::path& path);

// The whole file as bytes.
Result<std::string, std::error_code> read_file(const std::filesystem::path& path);

// Everything left to read from an open descriptor, as bytes; the descriptor
// stays open.
Result<std::string, std::error_code> read_descriptor(int fd);

// The system's description of an error, as messages show it.
std::string describe(const std::error_code& error);

}  // namespace dovo
