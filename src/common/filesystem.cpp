#include "common/filesystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace dovo {

Result<std::filesystem::path, std::error_code> make_absolute(const std::filesystem::path& path) {
    if (path.is_absolute()) return path;
    std::error_code error;
    std::filesystem::path cwd = std::filesystem::current_path(error);
    if (error) return fail(error);
    return cwd / path;
}

namespace {

class FileReadCategory final : public std::error_category {
  public:
    const char* name() const noexcept override { return "file read"; }
    std::string message(int code) const override {
        switch (static_cast<FileReadError>(code)) {
            case FileReadError::NotRegular:
                return "not a regular file";
            case FileReadError::TooLarge:
                return "file is larger than 4 GiB, the most a source may hold";
        }
        return "unreadable file";
    }
};

// Reads until the end of the file into `out`, sized for `expected` bytes and
// one more, which shows without a second call whether the file grew. Bytes
// a previous use left in `out` are overwritten or cut off, never shown, so
// only what the buffer grows by is zeroed.
Result<Ok, std::error_code> read_to_end(int fd, size_t expected, std::string& out) {
    out.resize(expected + 1);
    size_t have = 0;
    for (;;) {
        if (have == out.size()) out.resize(out.size() * 2);
        const ssize_t n = ::read(fd, out.data() + have, out.size() - have);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            out.clear();
            return fail(std::error_code(errno, std::generic_category()));
        }
        have += static_cast<size_t>(n);
    }
    out.resize(have);
    return Ok{};
}

// Checks the kind and size before any byte is read.
Result<Ok, std::error_code> read_regular(int fd, std::string& out, uint64_t max_bytes) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return fail(std::error_code(errno, std::generic_category()));
    if (S_ISDIR(info.st_mode)) return fail(std::make_error_code(std::errc::is_a_directory));
    if (!S_ISREG(info.st_mode)) return fail(make_error_code(FileReadError::NotRegular));
    if (static_cast<uint64_t>(info.st_size) > max_bytes) {
        return fail(make_error_code(FileReadError::TooLarge));
    }
    auto read = read_to_end(fd, static_cast<size_t>(info.st_size), out);
    if (!read) return read;
    // A file that grew while it was read is refused the same way.
    if (out.size() > max_bytes) {
        out.clear();
        return fail(make_error_code(FileReadError::TooLarge));
    }
    return Ok{};
}

}  // namespace

std::error_code make_error_code(FileReadError error) {
    static const FileReadCategory category;
    return {static_cast<int>(error), category};
}

// Opens without blocking; the descriptor is closed on every path.
Result<Ok, std::error_code> read_file_into(const std::filesystem::path& path, std::string& out,
                                           uint64_t max_bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return fail(std::error_code(errno, std::generic_category()));
    auto read = read_regular(fd, out, max_bytes);
    ::close(fd);
    return read;
}

Result<std::string, std::error_code> read_file(const std::filesystem::path& path,
                                               uint64_t max_bytes) {
    std::string data;
    auto read = read_file_into(path, data, max_bytes);
    if (!read) return fail(read.error());
    return data;
}

Result<std::string, std::error_code> read_descriptor(int fd) {
    std::string data;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(std::error_code(errno, std::generic_category()));
        }
        data.append(buffer, static_cast<size_t>(n));
    }
    return data;
}

std::string describe(const std::error_code& error) {
    return error.message();
}

}  // namespace dovo
