// End-to-end checks of the whole scan on a small shop project: every output
// form compared byte for byte with a golden file, the exit statuses, and the
// options that change what is found.
//
// The golden files live in tests/e2e/golden/scan/. To regenerate them after
// an intended change of output, run
//   DOVO_UPDATE_GOLDEN=1 dovo_tests --gtest_filter='E2e/ScanGolden*'
// then run the same filter again without the variable (several cases share
// one file, and only the second run compares them all), and read the diff
// before committing: the files are the expected behaviour, not a record of
// whatever the binary printed. The fixture root is written as "{root}" and
// the elapsed time of the "Total time" line as "{elapsed}".

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/harness.h"
#include "e2e/shop_fixture.h"

namespace dovo::e2e {
namespace {

// The shop with its suppression comments turned into plain comments on the
// same lines, so that the legacy copy of the function body counts again.
std::vector<FixtureFile> unsuppressed_shop_files() {
    auto files = shop_files();
    for (auto& file : files) {
        for (const auto& [from, to] :
             {std::pair<std::string_view, std::string_view>{"# dovo: disable", "# legacy copy"},
              {"# dovo: enable", "# end of legacy copy"}}) {
            const size_t at = file.content.find(from);
            if (at != std::string::npos) file.content.replace(at, from.size(), to);
        }
    }
    return files;
}

// The same four lines with a byte-order mark and "\r\n" line ends, and
// without a final line end: shown source has neither the mark nor "\r".
std::vector<FixtureFile> line_end_files() {
    return {
        {"crlf.py",
         "\xef\xbb\xbfwidth = 640\r\nheight = 480\r\narea = width * height\r\n"
         "print(area)\t# pixels\r\n"},
        {"unterminated.py", "width = 640\nheight = 480\narea = width * height\nprint(area)"},
    };
}

enum class Tree { Shop, ShopWithFailures, ShopUnsuppressed, Clean, LineEnds };

std::vector<FixtureFile> tree_files(Tree tree) {
    switch (tree) {
        case Tree::Shop:
            return shop_files();
        case Tree::ShopWithFailures:
            return with_files(shop_files(), {broken_file, latin1_file});
        case Tree::ShopUnsuppressed:
            return unsuppressed_shop_files();
        case Tree::Clean:
            return clean_files();
        case Tree::LineEnds:
            return line_end_files();
    }
    return {};
}

struct GoldenCase {
    std::string name;
    Tree tree;
    std::vector<std::string> args;
    std::string golden;  // file name under tests/e2e/golden/scan/
    int status;
    std::string working_directory = "";  // relative to the fixture root
    std::string stderr_text = "";        // "{root}" stands for the fixture root
};

void PrintTo(const GoldenCase& test_case, std::ostream* out) {
    *out << test_case.name;
}

std::filesystem::path golden_path(const std::string& name) {
    return std::filesystem::path(DOVO_SOURCE_DIR) / "tests/e2e/golden/scan" / name;
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stored form of an output: the fixture root and the elapsed time
// replaced by their placeholders.
std::string golden_form(std::string text, const std::filesystem::path& root) {
    const std::string root_text = root.string();
    for (size_t at = text.find(root_text); at != std::string::npos; at = text.find(root_text, at)) {
        text.replace(at, root_text.size(), "{root}");
    }
    static constexpr std::string_view label = "Total time: ";
    const size_t at = text.rfind(label);
    if (at != std::string::npos) {
        const size_t time = at + label.size();
        const size_t length = elapsed_time_length(std::string_view(text).substr(time));
        if (length > 0 && time + length + 1 == text.size() && text.back() == '\n') {
            text.replace(time, length, "{elapsed}");
        }
    }
    return text;
}

bool updating_golden() {
    const char* value = std::getenv("DOVO_UPDATE_GOLDEN");
    return value != nullptr && std::string_view(value) == "1";
}

class ScanGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(ScanGolden, MatchesGoldenFile) {
    const GoldenCase& test_case = GetParam();
    const FixtureTree tree(tree_files(test_case.tree));
    RunOptions options;
    options.args = test_case.args;
    options.working_directory = tree.root() / test_case.working_directory;
    const ProcessOutput output = run_dovo(options);
    ASSERT_FALSE(output.timed_out);

    const auto path = golden_path(test_case.golden);
    if (updating_golden()) {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            << golden_form(output.stdout_text, tree.root());
    }
    ASSERT_TRUE(std::filesystem::exists(path)) << path << " is missing";
    expect_text(output.stdout_text, with_root(read_text(path), tree.root()), "stdout");
    EXPECT_EQ(output.stderr_text, with_root(test_case.stderr_text, tree.root()));
    EXPECT_EQ(output.exit_status, test_case.status);
}

const std::vector<std::string> never = {"--color", "never"};
const std::vector<std::string> always = {"--color", "always"};

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::string incomplete_stderr =
    "error: failed to prepare Python source: {root}/./shop/broken.py: invalid Python syntax: "
    "invalid "
    "syntax at line 1, column 12\n"
    "error: failed to read {root}/./shop/latin.py: stream did not contain valid UTF-8\n";

const GoldenCase golden_cases[] = {
    // Text, with colour off and on, with and without source display.
    {"text", Tree::Shop, never, "text.txt", 1},
    {"text_colour_auto_is_off_in_a_pipe", Tree::Shop, {}, "text.txt", 1},
    {"text_no_fail_on_findings", Tree::Shop,
     never + std::vector<std::string>{"--no-fail-on-findings"}, "text.txt", 0},
    {"text_keep_going_without_failures", Tree::Shop,
     never + std::vector<std::string>{"--keep-going"}, "text.txt", 1},
    {"text_colour", Tree::Shop, always, "text_colour.txt", 1},
    {"text_source", Tree::Shop, never + std::vector<std::string>{"--show-source"},
     "text_source.txt", 1},
    {"text_source_colour", Tree::Shop, always + std::vector<std::string>{"--show-source"},
     "text_source_colour.txt", 1},
    // JSON report; the worker count and the working directory change no byte.
    {"json", Tree::Shop, {"--json"}, "report.json", 1},
    {"json_one_worker", Tree::Shop, {"--json", "--workers", "1"}, "report.json", 1},
    {"json_three_workers", Tree::Shop, {"--json", "--workers", "3"}, "report.json", 1},
    {"json_from_package_folder", Tree::Shop, {"--json"}, "report.json", 1, "shop"},
    {"json_no_fail_on_findings", Tree::Shop, {"--json", "--no-fail-on-findings"}, "report.json", 0},
    {"json_source", Tree::Shop, {"--json", "--show-source"}, "report_source.json", 1},
    // Summary only; source display changes nothing there.
    {"summary", Tree::Shop, never + std::vector<std::string>{"--summary-only"}, "summary.txt", 1},
    {"summary_source", Tree::Shop,
     never + std::vector<std::string>{"--summary-only", "--show-source"}, "summary.txt", 1},
    {"summary_colour", Tree::Shop, always + std::vector<std::string>{"--summary-only"},
     "summary_colour.txt", 1},
    {"summary_json", Tree::Shop, {"--summary-only", "--json"}, "summary.json", 1},
    {"summary_json_source",
     Tree::Shop,
     {"--summary-only", "--json", "--show-source"},
     "summary.json",
     1},
    // Settings that change what is found.
    {"no_same_file", Tree::Shop, never + std::vector<std::string>{"--no-same-file"},
     "text_no_same_file.txt", 1},
    {"min_lines_3", Tree::Shop, never + std::vector<std::string>{"--min-lines", "3"},
     "text_min_lines_3.txt", 1},
    {"min_lines_7_finds_nothing", Tree::Shop, never + std::vector<std::string>{"--min-lines", "7"},
     "text_min_lines_7.txt", 0},
    {"all_removals_off", Tree::Shop,
     never + std::vector<std::string>{"--no-ignore-comments", "--no-ignore-docstrings",
                                      "--no-ignore-imports", "--no-ignore-signatures"},
     "text_removals_off.txt", 1},
    {"without_suppression", Tree::ShopUnsuppressed, never, "text_unsuppressed.txt", 1},
    {"line_ends_json_source",
     Tree::LineEnds,
     {"--json", "--show-source"},
     "report_line_ends.json",
     1},
    {"line_ends_text_source", Tree::LineEnds, never + std::vector<std::string>{"--show-source"},
     "text_line_ends.txt", 1},
    // A tree without duplicates: the text has the "Total time" line, JSON not.
    {"clean_text", Tree::Clean, never, "clean.txt", 0},
    {"clean_json", Tree::Clean, {"--json"}, "clean.json", 0},
    // An incomplete scan prints its whole report, without "Total time",
    // and exits 2 even when findings are not to fail the run.
    // The text report has no place for the files that failed; each goes to
    // standard error.
    {"incomplete_text", Tree::ShopWithFailures, never + std::vector<std::string>{"--keep-going"},
     "text_incomplete.txt", 2, "", incomplete_stderr},
    {"incomplete_text_no_fail_on_findings", Tree::ShopWithFailures,
     never + std::vector<std::string>{"--keep-going", "--no-fail-on-findings"},
     "text_incomplete.txt", 2, "", incomplete_stderr},
    {"incomplete_summary_text", Tree::ShopWithFailures,
     never + std::vector<std::string>{"--keep-going", "--summary-only"}, "summary_incomplete.txt",
     2, "", incomplete_stderr},
    {"incomplete_json",
     Tree::ShopWithFailures,
     {"--keep-going", "--json"},
     "report_incomplete.json",
     2},
    {"incomplete_json_one_worker",
     Tree::ShopWithFailures,
     {"--keep-going", "--json", "--workers", "1"},
     "report_incomplete.json",
     2},
    {"incomplete_json_three_workers",
     Tree::ShopWithFailures,
     {"--keep-going", "--json", "--workers", "3"},
     "report_incomplete.json",
     2},
    {"incomplete_summary_json",
     Tree::ShopWithFailures,
     {"--keep-going", "--json", "--summary-only", "--no-fail-on-findings"},
     "summary_incomplete.json",
     2},
};

INSTANTIATE_TEST_SUITE_P(E2e, ScanGolden, ::testing::ValuesIn(golden_cases), CaseName());

// Run-ending failures of preparation: the first failing file in path order
// is the error, as text on standard error or as the JSON error document.
const std::string parse_message =
    "failed to prepare Python source: {root}/./shop/broken.py: "
    "invalid Python syntax: invalid syntax at line 1, column 12";
const std::string read_message =
    "failed to read {root}/./shop/latin.py: stream did not contain valid UTF-8";

class ScanFailureE2e : public ::testing::TestWithParam<E2eCase> {};

TEST_P(ScanFailureE2e, Runs) {
    run_case(GetParam());
}

const E2eCase failure_cases[] = {
    {.name = "parse_error_text",
     .files = with_files(shop_files(), {broken_file}),
     .args = {},
     .expected_stderr = "error: " + parse_message + "\n",
     .expected_status = 2},
    {.name = "parse_error_json",
     .files = with_files(shop_files(), {broken_file}),
     .args = {"--json"},
     .expected_stdout = error_document("parse", parse_message, "shop/broken.py"),
     .expected_status = 2},
    {.name = "parse_error_comes_first_in_path_order",
     .files = with_files(shop_files(), {broken_file, latin1_file}),
     .args = {"--workers", "3"},
     .expected_stderr = "error: " + parse_message + "\n",
     .expected_status = 2},
    {.name = "read_error_text",
     .files = with_files(shop_files(), {latin1_file}),
     .args = {"--no-fail-on-findings"},
     .expected_stderr = "error: " + read_message + "\n",
     .expected_status = 2},
    {.name = "read_error_json",
     .files = with_files(shop_files(), {latin1_file}),
     .args = {"--json"},
     .expected_stdout = error_document("read", read_message, "shop/latin.py"),
     .expected_status = 2},
};

INSTANTIATE_TEST_SUITE_P(E2e, ScanFailureE2e, ::testing::ValuesIn(failure_cases), CaseName());

}  // namespace
}  // namespace dovo::e2e
