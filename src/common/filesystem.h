#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "common/result.h"

namespace dovo {

// A relative path joined to the working directory; nothing is resolved, "."
// and ".." stay as written. Fails only when the working directory is unknown.
Result<std::filesystem::path, std::error_code> make_absolute(const std::filesystem::path& path);

// The most bytes a file read by this program may hold: every position inside
// a source is 32-bit, and no configuration or ignore file comes near it.
inline constexpr uint64_t kMaxFileBytes = UINT32_MAX;

// Why a path that opened could still not be read: it is no regular file (a
// FIFO, a device; a directory keeps the system's own error), or it is larger
// than kMaxFileBytes.
enum class FileReadError { NotRegular = 1, TooLarge };
std::error_code make_error_code(FileReadError error);

// The whole file as bytes. Only regular files are read, and they are opened
// without blocking: a FIFO or device in any role (a source, a configuration
// or ignore file, a link to /dev/zero) is refused instead of hanging the run
// or filling memory.
Result<std::string, std::error_code> read_file(const std::filesystem::path& path,
                                               uint64_t max_bytes = kMaxFileBytes);

// read_file into `out`, whose capacity is reused from one file to the next:
// the bytes go straight into a buffer sized from the file's status.
Result<Ok, std::error_code> read_file_into(const std::filesystem::path& path, std::string& out,
                                           uint64_t max_bytes = kMaxFileBytes);

// Everything left to read from an open descriptor, as bytes; the descriptor
// stays open.
Result<std::string, std::error_code> read_descriptor(int fd);

// The system's description of an error, as messages show it.
std::string describe(const std::error_code& error);

}  // namespace dovo

template <>
struct std::is_error_code_enum<dovo::FileReadError> : std::true_type {};
