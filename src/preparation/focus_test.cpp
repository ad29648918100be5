/*
 * Checks focus resolution and group filtering against a fixed project rooted at /project. The
 * first test runs a table of selector lists through resolve_focus. On success it compares the
 * sorted, deduplicated selectors; on failure it compares the message prefix and the Configuration
 * error kind. The second test builds three prepared files and three duplicate groups, then checks
 * which groups each focus keeps, whole and in order.
 */
#include "preparation/focus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dovo {
namespace {

namespace fs = std::filesystem;

const fs::path kRoot = "/project";

std::vector<SourceInput> inputs_of(std::initializer_list<const char*> paths) {
    std::vector<SourceInput> inputs;
    for (const char* path : paths)
        inputs.push_back(SourceInput{kRoot / path});
    return inputs;
}

TEST(Focus, ResolvesSelectorsOrReportsTheFirstFault) {
    struct Case {
        const char* name;
        std::vector<fs::path> selectors;
        std::vector<std::string> expected;  // the selectors, or one error message
        bool ok;
    };
    const std::vector<Case> cases = {
        {"no focus", {}, {}, true},
        {"a directory and a file", {"src", "src2/b.py"}, {"src", "src2/b.py"}, true},
        {"one selector twice in other spellings", {"src", "./src/", "/project/src"}, {"src"}, true},
        {"sorted by bytes", {"src2", "src"}, {"src", "src2"}, true},
        {"a directory holding no source",
         {"docs"},
         {"--focus does not match any Python source: docs"},
         false},
        {"the first unmatched selector in byte order",
         {"b", "a"},
         {"--focus does not match any Python source: a"},
         false},
        {"a prefix that is not a segment",
         {"sr"},
         {"--focus does not match any Python source: sr"},
         false},
        {"the project root", {"."}, {"invalid --focus path .: "}, false},
        {"outside the root",
         {"/elsewhere/a.py"},
         {"invalid --focus path /elsewhere/a.py: "},
         false},
    };
    // These are the only two sources, so "docs" and "sr" match nothing. "sr" is a prefix of "src"
    // but not a whole segment.
    const auto inputs = inputs_of({"src/a.py", "src2/b.py"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto focus = resolve_focus(c.selectors, inputs, kRoot);
        // Streaming the message on failure shows which error came back when success was not
        // expected.
        ASSERT_EQ(focus.ok(), c.ok) << (focus ? "" : focus.error().message());
        if (c.ok) {
            EXPECT_EQ(focus->selectors, c.expected);
        } else {
            // Only the prefix is compared, since the text after the colon is not fixed by this
            // test.
            EXPECT_TRUE(focus.error().message().starts_with(c.expected.front()))
                << focus.error().message();
            EXPECT_EQ(focus.error().kind, OperationalErrorKind::Configuration);
        }
    }
}

TEST(Focus, KeepsWholeGroupsThatTouchAFocusedFileInTheirOrder) {
    // Occurrences name files by index: 0 is src/a.py, 1 is src2/b.py, 2 is src2/c.py.
    std::vector<PreparedFile> files(3);
    files[0].path = kRoot / "src/a.py";
    files[1].path = kRoot / "src2/b.py";
    files[2].path = kRoot / "src2/c.py";
    auto group = [](std::vector<uint32_t> ids) {
        DuplicateGroup g;
        for (uint32_t id : ids)
            g.occurrences.push_back(Occurrence{id, 0, 4});
        g.lines = g.length = 4;
        return g;
    };
    // {1,2} lies only under src2, {0,1} spans both directories, and {0,0} holds two copies inside
    // src/a.py.
    const std::vector<DuplicateGroup> groups = {group({1, 2}), group({0, 1}), group({0, 0})};

    const FocusSet none;
    EXPECT_EQ(none.filter_groups(files, groups, kRoot), groups);

    const FocusSet src{{"src"}};
    // "src" keeps the groups with an occurrence in file 0, including {0,1} whole with its copy in
    // src2.
    EXPECT_EQ(src.filter_groups(files, groups, kRoot),
              (std::vector<DuplicateGroup>{groups[1], groups[2]}));

    const FocusSet c_file{{"src2/c.py"}};
    // Only the first group has an occurrence in file 2.
    EXPECT_EQ(c_file.filter_groups(files, groups, kRoot), std::vector<DuplicateGroup>{groups[0]});
}

}  // namespace
}  // namespace dovo
