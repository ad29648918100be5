/*
 * Tests read_file and read_file_into on a TempTree. Regular files are read whole, while FIFOs,
 * device links, directories and dangling links are refused with distinct errors. A reused buffer
 * is left holding only the last file read, and the byte limit is checked against the file's
 * status.
 */
#include "common/filesystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "support/temp_tree.h"

namespace dovo {
namespace {

TEST(ReadFile, ReadsRegularFilesAndRefusesEverythingElseWithoutBlocking) {
    TempTree tree("read");
    tree.add("a.py", "x = 1\n");
    tree.add("dir/");
    // A blocking open of a FIFO waits for a writer, so this test would hang instead of failing if
    // the FIFO were ever opened that way.
    ASSERT_EQ(::mkfifo(tree.path("fifo.py").c_str(), 0600), 0);
    // The link resolves to a character device, which is refused as not regular before an endless
    // read could fill memory.
    tree.link("zero.py", "/dev/zero");
    tree.link("dangling.py", tree.path("missing.py"));

    auto good = read_file(tree.path("a.py"));
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(*good, "x = 1\n");

    struct Case {
        const char* name;
        std::error_code expected;
    };
    const Case cases[] = {
        {"fifo.py", make_error_code(FileReadError::NotRegular)},
        {"zero.py", make_error_code(FileReadError::NotRegular)},
        {"dir", std::make_error_code(std::errc::is_a_directory)},
        {"dangling.py", std::make_error_code(std::errc::no_such_file_or_directory)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = read_file(tree.path(c.name));
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error(), c.expected);
    }
    EXPECT_EQ(describe(make_error_code(FileReadError::NotRegular)), "not a regular file");
}

// A reused buffer holds exactly the last file read, whatever it held before;
// a file longer than its status says (as in /proc) is read to its end.
TEST(ReadFile, ReadsIntoAReusedBufferWholly) {
    TempTree tree("read");
    tree.add("long.py", std::string(100'000, 'x'));
    tree.add("short.py", "y = 2\n");
    tree.add("empty.py", "");
    // The buffer starts non-empty so that a leftover byte would show; empty.py must leave it
    // empty.
    std::string buffer = "stale";
    for (const auto& [name, expected] : std::vector<std::pair<std::string, std::string>>{
             {"long.py", std::string(100'000, 'x')}, {"short.py", "y = 2\n"}, {"empty.py", ""}}) {
        ASSERT_TRUE(read_file_into(tree.path(name), buffer).ok()) << name;
        EXPECT_EQ(buffer, expected) << name;
    }
    // /proc files report size 0 in their status, so this passes only because reading goes on past
    // the expected size.
    auto status = read_file("/proc/self/status");
    ASSERT_TRUE(status.ok());
    EXPECT_TRUE(status->starts_with("Name:")) << *status;
    EXPECT_TRUE(status->ends_with("\n"));
}

TEST(ReadFile, RefusesAFileAboveTheLimitBeforeReadingIt) {
    TempTree tree("read");
    tree.add("big.py", "0123456789");
    // Ten bytes pass a limit of 10 and fail a limit of 9, so the limit is inclusive.
    EXPECT_TRUE(read_file(tree.path("big.py"), 10).ok());
    auto read = read_file(tree.path("big.py"), 9);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), make_error_code(FileReadError::TooLarge));
}

}  // namespace
}  // namespace dovo
