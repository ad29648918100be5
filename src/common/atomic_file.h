#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "common/result.h"

namespace dovo {

// The step of a replacement that failed: callers word their messages by it
// ("failed to open ...", "failed to write ...", "failed to replace ...").
enum class AtomicFileStep : uint8_t { Open, Write, Replace };

struct AtomicFileError {
    AtomicFileStep step = AtomicFileStep::Open;
    std::error_code cause;

    // The system's description of the cause.
    std::string message() const;
};

// How bytes reach the temporary file; ::write in the product. Tests pass a
// function that fails to show that a failed write leaves nothing behind.
using WriteFunction = ssize_t (*)(int fd, const void* data, size_t size);

// Replaces one file so that a reader sees the old content or the complete new
// one, never a part: the content goes to a new temporary file in the
// destination's directory (permission bits 0666 before the umask), is synced
// to disk, and the temporary file is renamed over the destination. Until
// commit() succeeds the destination is untouched, and the temporary file is
// removed whatever fails, and when the object is dropped uncommitted.
class AtomicFile {
  public:
    static Result<AtomicFile, AtomicFileError> open(std::filesystem::path destination,
                                                    WriteFunction write_function = nullptr);

    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&&) = delete;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    // Appends all of `bytes`, retrying interrupted and short writes. After a
    // failure the file is discarded and takes no more calls.
    Result<Ok, AtomicFileError> write(std::string_view bytes);
    // Syncs, closes and renames over the destination.
    Result<Ok, AtomicFileError> commit();

    const std::filesystem::path& temporary_path() const { return temporary_; }

  private:
    AtomicFile(std::filesystem::path destination, std::filesystem::path temporary, int fd,
               WriteFunction write_function);
    Result<Ok, AtomicFileError> discard(AtomicFileStep step, std::error_code cause);

    std::filesystem::path destination_;
    std::filesystem::path temporary_;
    int fd_ = -1;
    WriteFunction write_function_;
    bool finished_ = false;  // committed or discarded: nothing left to clean up
};

// open, write and commit in one call: the common way to replace a file.
Result<Ok, AtomicFileError> write_file_atomically(const std::filesystem::path& destination,
                                                  std::string_view content,
                                                  WriteFunction write_function = nullptr);

}  // namespace dovo
