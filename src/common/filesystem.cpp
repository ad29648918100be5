#include "common/filesystem.h"

#include <fcntl.h>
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

Result<std::string, std::error_code> read_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(std::error_code(errno, std::generic_category()));
    auto data = read_descriptor(fd);
    ::close(fd);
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
