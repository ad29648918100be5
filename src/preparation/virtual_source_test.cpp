/*
 * Runs a table of stdin paths and texts through resolve_virtual_source. Each case either resolves
 * to an expected project-relative path or fails with an expected message prefix and error kind. No
 * files are created under "/project", so the cases also show that the path need not exist.
 */
#include "preparation/virtual_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dovo {
namespace {

namespace fs = std::filesystem;

TEST(VirtualSource, ResolvesAgainstTheProjectRootOrGivesTheFirstFault) {
    const fs::path root = "/project";
    // "build/" excludes a directory and "*_pb2.py" a file name, as the two excluded cases show.
    const std::vector<std::string> exclude = {"build/", "*_pb2.py"};
    struct Case {
        const char* name;
        std::optional<fs::path> path;
        std::optional<std::string> text;
        std::string expected;  // the project-relative path, or the error message
        // No case sets another kind, so every failure is checked as a configuration error.
        OperationalErrorKind kind = OperationalErrorKind::Configuration;
    };
    // "outside the root" checks only a prefix, because the rest of its message comes from
    // project_relative_path.
    const std::vector<Case> cases = {
        {"relative to the root", "src/a.py", "x = 1\n", "src/a.py"},
        {"absolute, need not exist", "/project/src/new.pyi", "", "src/new.pyi"},
        {"not Python", "notes.txt", "x", "--stdin-path must identify a .py or .pyi file"},
        {"excluded directory", "build/gen.py", "x",
         "--stdin-path is excluded by Dovo configuration: build/gen.py"},
        {"excluded name", "pkg/api_pb2.py", "x",
         "--stdin-path is excluded by Dovo configuration: pkg/api_pb2.py"},
        {"outside the root", "/elsewhere/a.py", "x", "invalid --stdin-path /elsewhere/a.py: "},
        {"a path without text", "a.py", std::nullopt,
         "--stdin-path requires virtual source text in RunContext"},
        {"text without a path", std::nullopt, "x", "virtual stdin source requires --stdin-path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = resolve_virtual_source(c.path, c.text, exclude, root);
        if (source) {
            ASSERT_TRUE(source->has_value());
            EXPECT_EQ((*source)->project_path, c.expected);
            // Both relative and absolute inputs must resolve to the root joined with the
            // project-relative path.
            EXPECT_EQ((*source)->path, root / c.expected);
            EXPECT_EQ((*source)->text, *c.text);
        } else {
            EXPECT_TRUE(source.error().message().starts_with(c.expected))
                << source.error().message();
            EXPECT_EQ(source.error().kind, c.kind);
        }
    }
    // Neither a path nor text must give a success holding no value.
    auto none = resolve_virtual_source(std::nullopt, std::nullopt, exclude, root);
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->has_value());
}

}  // namespace
}  // namespace dovo
