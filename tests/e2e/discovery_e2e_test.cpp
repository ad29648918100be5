#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace dovo::e2e {
namespace {

// Discovery inputs, small on disk or on the command line, that once cost
// time or memory out of all proportion: each run must list its files within
// an address-space limit and before the harness's timeout.
struct BoundedCase {
    std::string name = {};
    std::vector<FixtureFile> files = {};
    std::vector<std::string> args = {};  // after --list-files
    std::string expected_stdout = {};
};

std::string repeat(const std::string& text, size_t count) {
    std::string result;
    result.reserve(text.size() * count);
    for (size_t i = 0; i < count; ++i)
        result += text;
    return result;
}

// 500 small files in 25 directories, and what --list-files prints for them.
std::vector<FixtureFile> many_files() {
    std::vector<FixtureFile> files;
    for (int d = 0; d < 25; ++d) {
        for (int f = 0; f < 20; ++f) {
            files.push_back(
                {"d" + std::to_string(d) + "/m" + std::to_string(f) + ".py", "x = 1\n"});
        }
    }
    return files;
}

std::string listing(std::vector<FixtureFile> files) {
    std::vector<std::string> names;
    for (const FixtureFile& file : files) {
        if (file.path.ends_with(".py")) names.push_back(file.path);
    }
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& name : names)
        out += name + "\n";
    return out;
}

// A line of 4,096 brace alternatives that ignores "dbcaab/x.py".
const std::string brace_line = repeat("{a,b,c,d}", 6) + "/x.py";
const std::vector<FixtureFile> brace_tree = {{"dbcaab/x.py", "x = 1\n"}, {"keep/x.py", "x = 1\n"}};

std::vector<std::string> with_repeats(const std::string& option, const std::string& value,
                                      size_t count) {
    std::vector<std::string> args;
    for (size_t i = 0; i < count; ++i) {
        if (!option.empty()) args.push_back(option);
        args.push_back(value);
    }
    return args;
}

std::vector<FixtureFile> with_file(std::vector<FixtureFile> files, FixtureFile extra) {
    files.push_back(std::move(extra));
    return files;
}

class DiscoveryLimitsE2e : public ::testing::TestWithParam<BoundedCase> {};

TEST_P(DiscoveryLimitsE2e, ListsWithinBounds) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#endif
    const BoundedCase& c = GetParam();
    const FixtureTree tree(c.files);
    RunOptions options;
    // 256 MiB of address space: a listing needs a few; each of these inputs
    // used to take from several hundred megabytes to gigabytes, or minutes.
    options.args = {"-c", "ulimit -v 262144 && exec \"$0\" \"$@\"", DOVO_BINARY, "--list-files"};
    options.args.insert(options.args.end(), c.args.begin(), c.args.end());
    options.working_directory = tree.root();
    const ProcessOutput output = run_process("/bin/sh", options);
    EXPECT_FALSE(output.timed_out);
    EXPECT_EQ(output.exit_status, 0) << output.stderr_text;
    EXPECT_EQ(output.stdout_text, c.expected_stdout);
    EXPECT_EQ(output.stderr_text, "");
}

const BoundedCase bounded_cases[] = {
    {.name = "the_same_directory_two_thousand_times",
     .files = many_files(),
     .args = with_repeats("", ".", 2000),
     .expected_stdout = listing(many_files())},
    // The project file keeps the root where it is when the first scan path
    // is a subdirectory.
    {.name = "nested_directories_inner_first",
     .files = with_file(many_files(), {"pyproject.toml", "[tool.dovo]\n"}),
     .args =
         [] {
             std::vector<std::string> args;
             for (int round = 0; round < 80; ++round) {
                 for (int d = 0; d < 25; ++d)
                     args.push_back("./d" + std::to_string(d));
             }
             args.push_back(".");
             return args;
         }(),
     .expected_stdout = listing(many_files())},
    {.name = "ignore_file_of_brace_alternatives",
     .files = with_file(brace_tree, {".ignore", repeat(brace_line + "\n", 1900)}),
     .expected_stdout = "keep/x.py\n"},
    {.name = "exclude_patterns_of_brace_alternatives",
     .files = brace_tree,
     .args = with_repeats("--exclude", brace_line, 1000),
     .expected_stdout = "keep/x.py\n"},
    // One class of "[", ":" and "k" that ignores the directory k.
    {.name = "ignore_line_of_unclosed_class_names",
     .files = with_file(with_file(brace_tree, {"k/x.py", "x = 1\n"}),
                        {".ignore", "[" + repeat("[:", 450'000) + "k]\n"}),
     .expected_stdout = "dbcaab/x.py\nkeep/x.py\n"},
};

INSTANTIATE_TEST_SUITE_P(E2e, DiscoveryLimitsE2e, ::testing::ValuesIn(bounded_cases), CaseName());

// One file named in several ways (with "..", through a linked directory) is
// one file: listed and analysed once, never a duplicate of itself.

// A five-line function: any copy of it is a duplicate.
const std::string function_text =
    "def f(a):\n    x = a + 1\n    y = x * 2\n    z = y - 3\n    return z\n";

// The JSON report of a scan that analyses function_text's file once: no
// duplicate, since a file named twice is still one file.
const std::string one_file_report = R"({
  "schema_version": 4,
  "tool_version": "2.2.2",
  "complete": true,
  "analysis": {
    "min_lines": 4,
    "ignore_comments": true,
    "ignore_docstrings": true,
    "ignore_imports": true,
    "ignore_signatures": true,
    "same_file": true,
    "hidden": false,
    "exclude": [],
    "baseline_enabled": false,
    "focus": [],
    "virtual_source": null,
    "keep_going": false
  },
  "errors": [],
  "files": 1,
  "source_lines": 5,
  "analyzed_lines": 4,
  "duplicate_groups": 0,
  "duplicate_lines": 0,
  "duplication_percent": 0.0,
  "findings": []
}
)";

class DiscoveryIdentityE2e : public ::testing::TestWithParam<E2eCase> {};

TEST_P(DiscoveryIdentityE2e, Runs) {
    run_case(GetParam());
}

const std::vector<FixtureFile> package = {
    {"pyproject.toml", "[tool.dovo]\n"}, {"pkg/mod.py", function_text}, {"pkg/sub/", ""}};

const E2eCase identity_cases[] = {
    {.name = "a_file_named_twice_is_no_duplicate_of_itself",
     .files = package,
     .args = {"--json", "pkg/sub/../mod.py", "pkg/mod.py"},
     .expected_stdout = one_file_report},
    {.name = "a_file_named_twice_and_walked_is_analysed_once",
     .files = package,
     .args = {"--json", "pkg", "pkg/sub/../mod.py"},
     .expected_stdout = one_file_report},
};

INSTANTIATE_TEST_SUITE_P(E2e, DiscoveryIdentityE2e, ::testing::ValuesIn(identity_cases),
                         CaseName());

TEST(DiscoveryLinkE2e, AFileThroughALinkedDirectoryIsTheFileWalked) {
    // The link's spelling comes first in the list's order, so it is the one
    // kept; the file is analysed once.
    const FixtureTree tree({{"pyproject.toml", "[tool.dovo]\n"}, {"real/mod.py", function_text}});
    std::filesystem::create_directory_symlink("real", tree.root() / "linked");
    for (const auto& [args, expected] :
         std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--list-files", ".", "linked/mod.py"}, "linked/mod.py\n"},
             {{"--list-files", "linked/", "real"}, "linked/mod.py\n"},
             {{"--json", ".", "linked/mod.py"}, one_file_report},
         }) {
        RunOptions options;
        options.args = args;
        options.working_directory = tree.root();
        const ProcessOutput output = run_dovo(options);
        EXPECT_EQ(output.exit_status, 0) << ::testing::PrintToString(args);
        expect_text(output.stdout_text, expected, "standard output");
        EXPECT_EQ(output.stderr_text, "");
    }
}

}  // namespace
}  // namespace dovo::e2e
