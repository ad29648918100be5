#include "preparation/physical_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace dovo {
namespace {

std::vector<std::string> contents(std::string_view text, FinalCarriageReturn final_cr) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        const PhysicalLine line = physical_line_at(text, start, final_cr);
        EXPECT_LE(line.content_end, line.end);
        lines.emplace_back(text.substr(start, line.content_end - start));
        start = line.end;
    }
    return lines;
}

std::vector<std::string> displayed(std::string_view text) {
    std::vector<std::string> lines;
    std::string_view line;
    while (next_line(text, line))
        lines.emplace_back(line);
    return lines;
}

// Both readings cut the same lines; they differ only in a "\r" that ends an
// unterminated last line, which preparation drops and display keeps.
TEST(PhysicalLines, SplitsAfterEveryLineFeed) {
    using Lines = std::vector<std::string>;
    struct Case {
        std::string_view text;
        Lines prepared;
        Lines shown;
    };
    const Case cases[] = {
        {"", {}, {}},
        {"a", {"a"}, {"a"}},
        {"a\nb\n", {"a", "b"}, {"a", "b"}},
        {"a\nb", {"a", "b"}, {"a", "b"}},
        {"\n\n", {"", ""}, {"", ""}},
        {"a\r\nb\r\n", {"a", "b"}, {"a", "b"}},
        {"a\r\r\n", {"a\r"}, {"a\r"}},              // only one "\r" belongs to the line end
        {"a\rb\nc", {"a\rb", "c"}, {"a\rb", "c"}},  // a lone "\r" splits nothing
        {"\r\n", {""}, {""}},
        {"a\nb\r", {"a", "b"}, {"a", "b\r"}},
        {"\r", {""}, {"\r"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(contents(c.text, FinalCarriageReturn::Drop), c.prepared) << c.text;
        EXPECT_EQ(contents(c.text, FinalCarriageReturn::Keep), c.shown) << c.text;
        EXPECT_EQ(displayed(c.text), c.shown) << c.text;
    }
}

// The block search finds what a plain search finds, wherever the line feed
// falls against the 16-byte blocks, and from any start.
TEST(PhysicalLines, FindsTheLineFeedAcrossBlocks) {
    for (size_t size = 0; size <= 48; ++size) {
        for (size_t feed = 0; feed <= size; ++feed) {
            std::string text(size, 'x');
            if (feed < size) text[feed] = '\n';
            for (size_t start = 0; start <= size; ++start) {
                EXPECT_EQ(find_newline(text, start), text.find('\n', start))
                    << "size " << size << ", feed " << feed << ", start " << start;
            }
        }
    }
}

}  // namespace
}  // namespace dovo
