/*
 * Replaces a file by renaming a finished temporary over it: open creates an exclusive temporary
 * beside the destination, write pushes bytes through the chosen write function, and commit syncs,
 * closes and renames. Every failure after open goes through discard, which closes, unlinks and
 * marks the object finished, so later calls and the destructor do no more.
 */
#include "common/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "common/filesystem.h"

namespace dovo {
namespace {

std::error_code last_error() {
    // Must run straight after the failing system call, before anything else can overwrite errno.
    return std::error_code(errno, std::generic_category());
}

// A name beside the destination that no other writer uses: the destination's
// name, the process id and a counter, retried while it exists already.
std::filesystem::path temporary_name(const std::filesystem::path& destination, unsigned attempt) {
    std::filesystem::path name = destination;
    // Example: destination out.json, pid 42, attempt 3 gives .out.json.tmp-42-3 in the same
    // directory, which keeps the later rename within one file system.
    name.replace_filename("." + destination.filename().string() + ".tmp-" +
                          std::to_string(::getpid()) + "-" + std::to_string(attempt));
    return name;
}

}  // namespace

std::string AtomicFileError::message() const {
    return describe(cause);
}

AtomicFile::AtomicFile(std::filesystem::path destination, std::filesystem::path temporary, int fd,
                       WriteFunction write_function)
    : destination_(std::move(destination)),
      temporary_(std::move(temporary)),
      fd_(fd),
      write_function_(write_function) {}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : destination_(std::move(other.destination_)),
      temporary_(std::move(other.temporary_)),
      fd_(std::exchange(other.fd_, -1)),
      write_function_(other.write_function_),
      finished_(std::exchange(other.finished_, true)) {}

AtomicFile::~AtomicFile() {
    if (finished_) return;
    if (fd_ >= 0) ::close(fd_);
    ::unlink(temporary_.c_str());
}

Result<AtomicFile, AtomicFileError> AtomicFile::open(std::filesystem::path destination,
                                                     WriteFunction write_function) {
    // A path with no file name, such as one ending in a slash, has nothing to replace; it is
    // reported as is_a_directory at the Open step.
    if (destination.filename().empty()) {
        return fail(
            AtomicFileError{AtomicFileStep::Open, std::make_error_code(std::errc::is_a_directory)});
    }
    if (write_function == nullptr) write_function = ::write;
    constexpr unsigned kAttempts = 100;
    for (unsigned attempt = 0; attempt < kAttempts; ++attempt) {
        std::filesystem::path temporary = temporary_name(destination, attempt);
        // O_EXCL makes creation fail with EEXIST instead of reusing another writer's file; any
        // other error, such as a missing directory, ends the search at once.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            return AtomicFile(std::move(destination), std::move(temporary), fd, write_function);
        }
        if (errno != EEXIST) return fail(AtomicFileError{AtomicFileStep::Open, last_error()});
    }
    return fail(
        AtomicFileError{AtomicFileStep::Open, std::make_error_code(std::errc::file_exists)});
}

Result<Ok, AtomicFileError> AtomicFile::discard(AtomicFileStep step, std::error_code cause) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    ::unlink(temporary_.c_str());
    finished_ = true;
    return fail(AtomicFileError{step, cause});
}

Result<Ok, AtomicFileError> AtomicFile::write(std::string_view bytes) {
    if (finished_)
        return fail(AtomicFileError{AtomicFileStep::Write,
                                    std::make_error_code(std::errc::bad_file_descriptor)});
    while (!bytes.empty()) {
        const ssize_t written = write_function_(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            // An interrupted write moved no bytes, so the same range is tried again.
            if (errno == EINTR) continue;
            return discard(AtomicFileStep::Write, last_error());
        }
        // A write that takes nothing would loop forever; the disk is full.
        if (written == 0) {
            return discard(AtomicFileStep::Write,
                           std::make_error_code(std::errc::no_space_on_device));
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return Ok{};
}

Result<Ok, AtomicFileError> AtomicFile::commit() {
    if (finished_)
        return fail(AtomicFileError{AtomicFileStep::Write,
                                    std::make_error_code(std::errc::bad_file_descriptor)});
    if (::fsync(fd_) != 0) return discard(AtomicFileStep::Write, last_error());
    // fd_ is cleared before close so that discard can't close it a second time; a close failure is
    // still reported, because delayed write errors can surface there.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return discard(AtomicFileStep::Write, last_error());
    // If rename fails, for example because the destination is a directory, discard removes the
    // temporary and the destination keeps its old content.
    if (::rename(temporary_.c_str(), destination_.c_str()) != 0) {
        return discard(AtomicFileStep::Replace, last_error());
    }
    finished_ = true;
    return Ok{};
}

Result<Ok, AtomicFileError> write_file_atomically(const std::filesystem::path& destination,
                                                  std::string_view content,
                                                  WriteFunction write_function) {
    auto file = AtomicFile::open(destination, write_function);
    if (!file) return fail(std::move(file).error());
    // A failed write has already discarded the file, so returning here leaves the destructor
    // nothing to do.
    if (auto written = file->write(content); !written) return written;
    return file->commit();
}

}  // namespace dovo
