/*
 * Tests AtomicFile and write_file_atomically on real files in a TempTree, with injected write
 * functions that fail, take nothing, or trickle one byte at a time between interruptions. Each
 * case checks the destination's content, the step and cause reported, and that no temporary file
 * is left in the directory.
 */
#include "common/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_tree.h"

namespace dovo {
namespace {

namespace fs = std::filesystem;

ssize_t failing_write(int, const void*, size_t) {
    errno = EIO;
    return -1;
}

ssize_t zero_write(int, const void*, size_t) {
    return 0;
}

// One byte per call, and every other call interrupted by a signal first.
ssize_t trickling_write(int fd, const void* data, size_t size) {
    // Static, so the alternation carries across calls: the first call is interrupted and the
    // second writes one byte, so "new" takes six calls.
    static bool interrupt = false;
    interrupt = !interrupt;
    if (interrupt) {
        errno = EINTR;
        return -1;
    }
    return ::write(fd, data, size > 0 ? 1 : 0);
}

TEST(AtomicFile, WritesANewFileWithTheUmaskAppliedAndLeavesNothingElse) {
    TempTree tree("atomic");
    // The mask 027 clears group write and every bit for others, so the 0666 passed to open becomes
    // 0640; the old mask is restored before any assertion can return.
    const mode_t old_mask = ::umask(027);
    auto written = write_file_atomically(tree.path("out.json"), "{}\n");
    ::umask(old_mask);
    ASSERT_TRUE(written.ok()) << written.error().message();
    EXPECT_EQ(slurp(tree.path("out.json")), "{}\n");
    struct stat info {};
    ASSERT_EQ(::stat(tree.path("out.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // Only the destination remains, since the temporary was renamed into place rather than copied.
    EXPECT_EQ(entries(tree.root()), std::vector<std::string>{"out.json"});
}

TEST(AtomicFile, ReplacesTheWholeContentThroughInterruptedAndShortWrites) {
    TempTree tree("atomic");
    tree.add("out.txt", "old content that is longer than the new one");
    auto written = write_file_atomically(tree.path("out.txt"), "new", trickling_write);
    ASSERT_TRUE(written.ok()) << written.error().message();
    EXPECT_EQ(slurp(tree.path("out.txt")), "new");
    EXPECT_EQ(entries(tree.root()), std::vector<std::string>{"out.txt"});
}

TEST(AtomicFile, AFailureLeavesTheOldContentAndNoTemporaryFile) {
    struct Case {
        const char* name;
        const char* destination;
        WriteFunction write;
        AtomicFileStep step;
        std::errc cause;
    };
    // Each case fails at a different step: a missing parent fails at open, a directory fails only
    // at rename, and the two injected writes fail while writing.
    const Case cases[] = {
        {"missing directory", "missing/out.txt", nullptr, AtomicFileStep::Open,
         std::errc::no_such_file_or_directory},
        {"directory as destination", "dir", nullptr, AtomicFileStep::Replace,
         std::errc::is_a_directory},
        {"failing write", "out.txt", failing_write, AtomicFileStep::Write, std::errc::io_error},
        {"write that takes nothing", "out.txt", zero_write, AtomicFileStep::Write,
         std::errc::no_space_on_device},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree("atomic");
        tree.add("out.txt", "old");
        tree.add("dir/inside.txt", "kept");
        auto written = write_file_atomically(tree.path(c.destination), "new", c.write);
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(written.error().step, c.step);
        EXPECT_EQ(written.error().cause, std::make_error_code(c.cause));
        EXPECT_EQ(written.error().message(), std::make_error_code(c.cause).message());
        EXPECT_EQ(slurp(tree.path("out.txt")), "old");
        EXPECT_EQ(slurp(tree.path("dir/inside.txt")), "kept");
        // The tree must look exactly as it did before the call, with no temporary left at either
        // level.
        EXPECT_EQ(entries(tree.root()), (std::vector<std::string>{"dir", "out.txt"}));
        EXPECT_EQ(entries(tree.path("dir")), std::vector<std::string>{"inside.txt"});
    }
}

TEST(AtomicFile, AnUncommittedFileIsDiscardedWhenDropped) {
    TempTree tree("atomic");
    tree.add("out.txt", "old");
    {
        auto file = AtomicFile::open(tree.path("out.txt"));
        ASSERT_TRUE(file.ok());
        ASSERT_TRUE(file->write("half").ok());
        EXPECT_TRUE(fs::exists(file->temporary_path()));
        // The temporary lives in the destination's directory, which keeps the rename on the same
        // file system.
        EXPECT_EQ(file->temporary_path().parent_path(), tree.root());
    }
    EXPECT_EQ(slurp(tree.path("out.txt")), "old");
    EXPECT_EQ(entries(tree.root()), std::vector<std::string>{"out.txt"});
}

}  // namespace
}  // namespace dovo
