/*
 * Tests the path explanation: the option checks, the reason chosen for each kind of path, the
 * errors it reports, the text and JSON answers, and its agreement with discovery over a whole
 * tree. The `ExplainTest` fixture builds a git repository in a temporary tree, `request` points an
 * `ExplainRequest` at that tree, and `explained_text` renders the result with the tree's absolute
 * path replaced by "{root}" so expected blocks stay fixed. `block` builds the expected text from
 * an `Expected` row. The agreement test builds its own tree and compares every entry's explanation
 * with what discovery selects.
 */
#include "selection/path_explanation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "selection/explain_agreement.h"
#include "support/temp_tree.h"

namespace dovo {
namespace {

namespace fs = std::filesystem;

// Refused options are named one at a time in a fixed order: with FailOnStale and StdinPath both
// given, only "--fail-on-stale" is reported. Color and SuppressionSummary are not refused, so
// SuppressionSummary alone falls through to the default text format. The `json` flag wins over the
// format, so Sarif with `json` set yields "json", while Sarif or Markdown alone are refused.
TEST(ExplainOptions, RefusesOptionsInOrderThenPicksTheFormat) {
    struct Case {
        ExplainOptions options;
        std::string expected;  // the error message, or the format's name
    };
    // Builds options where only the given set is filled, so the format stays absent and the
    // refusals alone decide the result.
    const auto given = [](std::initializer_list<GivenOption> options) {
        ExplainOptions explain;
        explain.given = GivenOptions(options);
        return explain;
    };
    // Builds options with a chosen format and `json` flag and nothing given, so only the format
    // rule is exercised.
    const auto in = [](OutputFormat format, bool json = false) {
        ExplainOptions explain;
        explain.json = json;
        explain.format = format;
        return explain;
    };
    for (const Case& c : {
             Case{given({GivenOption::Color, GivenOption::Capabilities}),
                  "--capabilities is not valid with --explain-path"},
             Case{given({GivenOption::Baseline}), "--baseline is not valid with --explain-path"},
             Case{given({GivenOption::Focus}), "--focus is not valid with --explain-path"},
             Case{given({GivenOption::FailOnStale, GivenOption::StdinPath}),
                  "--fail-on-stale is not valid with --explain-path"},
             Case{given({GivenOption::SuppressionSummary}), "text"},
             Case{in(OutputFormat::Sarif), "--explain-path supports only text or JSON output"},
             Case{in(OutputFormat::Markdown), "--explain-path supports only text or JSON output"},
             Case{ExplainOptions{}, "text"},
             Case{in(OutputFormat::Json), "json"},
             Case{in(OutputFormat::Sarif, true), "json"},
         }) {
        // A single expected string serves both outcomes: success compares the format's name and
        // failure compares the message.
        auto format = check_explain_options(c.options);
        if (format) {
            EXPECT_EQ(format_name(*format), c.expected);
        } else {
            EXPECT_EQ(format.error().message(), c.expected);
            // Every refusal, whether of an option or of the format, must be a configuration error.
            EXPECT_EQ(format.error().kind, OperationalErrorKind::Configuration);
        }
    }
}

// A git repository with ignore files, hidden directories, links and a
// directory outside the usual scan root.
class ExplainTest : public ::testing::Test {
  protected:
    // The tree must be a git repository, or its .gitignore would not count as an ignore file. A
    // failed ASSERT here aborts the test before any case runs.
    void SetUp() override {
        const std::string init = "git init -q " + tree_.root().native();
        ASSERT_EQ(std::system(init.c_str()), 0);
        // The root .gitignore drops the build/ and .cache/ directories at any depth, while
        // src/.ignore drops one file name.
        tree_.add(".gitignore", "build/\n.cache/\n");
        tree_.add("src/.ignore", "skip_me.py\n");
        // Names ending in "/" become directories; "src/empty" is later expected to be explained
        // with kind "directory".
        for (const char* name : {"src/a.py", "src/b.pyi", "src/notes.txt", "src/skip_me.py",
                                 "src/.cache/gen.txt", "src/empty/", ".venv/lib.py", "build/out.py",
                                 "tests/t.py", "tests/keep.py", "other/c.py"}) {
            tree_.add(name);
        }
        // `dangling.py` points to a file that does not exist, which feeds the "does not exist"
        // error case.
        tree_.link("link_file.py", "src/a.py");
        tree_.link("link_dir", "src");
        tree_.link("dangling.py", "missing.py");
        // A named pipe is neither a file nor a directory; explaining it must fail with the
        // "neither a file nor directory" error.
        ASSERT_EQ(::mkfifo(tree_.path("pipe").c_str(), 0600), 0);
    }

    // Leaving `scan_paths` empty stands for the default ".". The project root and the working
    // directory are both the tree's root, so relative targets and scan paths resolve inside it.
    ExplainRequest request(std::vector<std::string> scan_paths, std::string target) const {
        ExplainRequest request;
        request.target = target;
        for (const std::string& path : scan_paths)
            request.scan_paths.push_back(path);
        request.loaded.project_root = tree_.root();
        request.working_directory.path = tree_.root();
        request.git_environment = GitEnvironment{};  // not this machine's global excludes
        return request;
    }

    // The text block, with the tree's path as "{root}".
    std::string explained_text(const ExplainRequest& request) const {
        auto explanation = explain_path(request);
        // An error becomes text too, so a case that unexpectedly fails shows its message in the
        // mismatch instead of crashing the test.
        if (!explanation) return "error: " + relative(explanation.error().message());
        return relative(render_path_explanation_text(*explanation));
    }

    std::string relative(std::string text) const {
        const std::string& root = tree_.root().native();
        // Replaces every occurrence, not only the first. The search resumes at the replaced spot,
        // and because "{root}" never contains the root path, the loop cannot match its own output.
        for (size_t at = text.find(root); at != std::string::npos; at = text.find(root, at)) {
            text.replace(at, root.size(), "{root}");
        }
        return text;
    }

    const TempTree tree_{"explain"};
};

// One row of the expected text block. `reasons` holds the reason codes already joined with ", ",
// as they appear in the rendered text.
struct Expected {
    std::string path;
    std::string kind;
    bool symlink;
    bool is_explicit;
    std::string decision;
    std::string reasons;
};

// Renders booleans as "true" or "false" and ends with a newline, matching the text renderer
// exactly so blocks can be compared as whole strings.
std::string block(const Expected& e) {
    return "Path explanation\nPath: " + e.path + "\nKind: " + e.kind +
           "\nSymlink: " + (e.symlink ? "true" : "false") +
           "\nExplicit: " + (e.is_explicit ? "true" : "false") + "\nDecision: " + e.decision +
           "\nReasons: " + e.reasons + "\n";
}

// Each case sets the scan paths, target, excludes, the hidden setting and the ignore-file mode,
// then expects the whole text block. Targets written with ".." are shown as absolute paths with
// ".." kept, while a plain absolute target inside the project is shown relative. Several excluding
// reasons are listed together in priority order, and an including reason always stands alone.
TEST_F(ExplainTest, ExplainsEachReason) {
    struct Case {
        const char* title;
        std::vector<std::string> scan_paths;
        std::string target;
        std::vector<std::string> exclude;
        bool hidden;
        IgnoreFiles ignore_files;
        Expected expected;
    };
    const IgnoreFiles respect = IgnoreFiles::Respect;
    const std::vector<std::string> none;
    // "gen.txt" excludes the file by name and "tests" prunes the directory. The negation tries to
    // bring back one file, which only works when that file is named as a scan path.
    const std::vector<std::string> gen_and_tests = {"gen.txt", "tests", "!tests/keep.py"};
    // In "every rule at once", src/.cache/gen.txt is matched by the "gen.txt" exclude, lies in a
    // hidden directory that .gitignore also drops, and is not a Python file, which gives four
    // reasons. Turning on `hidden` removes "hidden", and Disregard removes "ignore-file".
    const Case cases[] = {
        {"found by the default walk",
         {},
         "src/a.py",
         none,
         false,
         respect,
         {"src/a.py", "file", false, false, "include", "discovered"}},
        {"named as a scan path",
         {"src/a.py"},
         "src/a.py",
         none,
         false,
         respect,
         {"src/a.py", "file", false, true, "include", "explicit-file"}},
        {"a named text file",
         {"src/notes.txt"},
         "src/notes.txt",
         none,
         false,
         respect,
         {"src/notes.txt", "file", false, true, "exclude", "unsupported-source-type"}},
        {"a named directory",
         {"src"},
         "src",
         none,
         false,
         respect,
         {"src", "directory", false, true, "include", "explicit-directory"}},
        {"the default root, shown absolute",
         {},
         ".",
         none,
         false,
         respect,
         {"{root}", "directory", false, false, "include", "discovered"}},
        {"a directory found by the walk",
         {},
         "src/empty",
         none,
         false,
         respect,
         {"src/empty", "directory", false, false, "include", "discovered"}},
        {"outside the scan root",
         {"src"},
         "other/c.py",
         none,
         false,
         respect,
         {"other/c.py", "file", false, false, "exclude", "outside-scan-roots"}},
        {"a .gitignore of the repository",
         {},
         "build/out.py",
         none,
         false,
         respect,
         {"build/out.py", "file", false, false, "exclude", "ignore-file"}},
        {"an ignored directory",
         {},
         "build",
         none,
         false,
         respect,
         {"build", "directory", false, false, "exclude", "ignore-file"}},
        {"a .ignore file",
         {"src"},
         "src/skip_me.py",
         none,
         false,
         respect,
         {"src/skip_me.py", "file", false, false, "exclude", "ignore-file"}},
        {"a hidden directory",
         {},
         ".venv/lib.py",
         none,
         false,
         respect,
         {".venv/lib.py", "file", false, false, "exclude", "hidden"}},
        {"a hidden directory named as the root",
         {".venv"},
         ".venv/lib.py",
         none,
         false,
         respect,
         {".venv/lib.py", "file", false, false, "include", "discovered"}},
        {"every rule at once",
         {},
         "src/.cache/gen.txt",
         gen_and_tests,
         false,
         respect,
         {"src/.cache/gen.txt", "file", false, false, "exclude",
          "dovo-exclude, hidden, ignore-file, unsupported-source-type"}},
        {"hidden entries shown",
         {},
         "src/.cache/gen.txt",
         gen_and_tests,
         true,
         respect,
         {"src/.cache/gen.txt", "file", false, false, "exclude",
          "dovo-exclude, ignore-file, unsupported-source-type"}},
        {"ignore files disregarded",
         {},
         "src/.cache/gen.txt",
         gen_and_tests,
         false,
         IgnoreFiles::Disregard,
         {"src/.cache/gen.txt", "file", false, false, "exclude",
          "dovo-exclude, hidden, unsupported-source-type"}},
        {"an excluded directory",
         {},
         "tests/t.py",
         gen_and_tests,
         false,
         respect,
         {"tests/t.py", "file", false, false, "exclude", "dovo-exclude"}},
        {"re-included but below a pruned directory",
         {},
         "tests/keep.py",
         gen_and_tests,
         false,
         respect,
         {"tests/keep.py", "file", false, false, "exclude", "dovo-exclude"}},
        {"re-included and named",
         {"tests/keep.py"},
         "tests/keep.py",
         gen_and_tests,
         false,
         respect,
         {"tests/keep.py", "file", false, true, "include", "explicit-file"}},
        {"through a link to a directory",
         {},
         "link_dir/a.py",
         none,
         false,
         respect,
         {"link_dir/a.py", "file", false, false, "exclude", "symlink-traversal"}},
        {"a link to a directory",
         {},
         "link_dir",
         none,
         false,
         respect,
         {"link_dir", "directory", true, false, "exclude", "symlink-directory"}},
        {"a link to a directory named",
         {"link_dir"},
         "link_dir",
         none,
         false,
         respect,
         {"link_dir", "directory", true, true, "exclude", "symlink-directory"}},
        {"a link to a file met by the walk",
         {},
         "link_file.py",
         none,
         false,
         respect,
         {"link_file.py", "file", true, false, "exclude", "symlink-traversal"}},
        {"a link to a file named",
         {"link_file.py"},
         "link_file.py",
         none,
         false,
         respect,
         {"link_file.py", "file", true, true, "include", "explicit-file"}},
        {"a linked root skipped for an ordinary one",
         {"link_dir", "src"},
         "src/a.py",
         none,
         false,
         respect,
         {"src/a.py", "file", false, false, "include", "discovered"}},
        {"a linked root and a parent root",
         {"link_dir", "."},
         "link_dir/a.py",
         none,
         false,
         respect,
         {"link_dir/a.py", "file", false, false, "exclude", "symlink-traversal"}},
        {"two roots, reasons gathered from both",
         {"build", "."},
         "build/.x/out.txt",
         none,
         false,
         respect,
         {"build/.x/out.txt", "file", false, false, "exclude",
          "hidden, ignore-file, unsupported-source-type"}},
        {"through ..",
         {},
         "other/../src/a.py",
         none,
         false,
         respect,
         {"{root}/other/../src/a.py", "file", false, false, "include", "discovered"}},
        {"through .. into an ignored directory",
         {},
         "src/../build/out.py",
         none,
         false,
         respect,
         {"{root}/src/../build/out.py", "file", false, false, "exclude", "ignore-file"}},
        {".. out of the only root",
         {"src"},
         "src/../other/c.py",
         none,
         false,
         respect,
         {"{root}/src/../other/c.py", "file", false, false, "exclude", "outside-scan-roots"}},
        {".. out of the root and back in",
         {"src"},
         "src/../src/a.py",
         none,
         false,
         respect,
         {"{root}/src/../src/a.py", "file", false, false, "include", "discovered"}},
        {"a root written with .. and a plain target",
         {"other/../src"},
         "src/a.py",
         none,
         false,
         respect,
         {"src/a.py", "file", false, false, "include", "discovered"}},
        {"an absolute target",
         {},
         tree_.path("src/b.pyi").native(),
         none,
         false,
         respect,
         {"src/b.pyi", "file", false, false, "include", "discovered"}},
    };
    // The file must exist before the loop runs the "two roots" case. That case's reasons are
    // gathered from both roots: "build" as a root still hides ".x", and the "." root also finds
    // build/ ignored.
    tree_.add("build/.x/out.txt");
    for (const Case& c : cases) {
        ExplainRequest r = request(c.scan_paths, c.target);
        // Settings are overridden per case on top of the fixture's request, so no case leaks its
        // excludes or hidden setting into the next.
        r.loaded.settings.exclude = c.exclude;
        r.loaded.settings.hidden = c.hidden;
        r.ignore_files = c.ignore_files;
        EXPECT_EQ(explained_text(r), block(c.expected)) << c.title;
    }
}

// Every failure here is a discovery error, whether the cause is the target, a scan path, the file
// kind, an empty path or an exclude pattern that cannot be parsed.
TEST_F(ExplainTest, ReportsPathsItCannotExplain) {
    struct Case {
        std::vector<std::string> scan_paths;
        std::string target;
        std::vector<std::string> exclude;
        std::string expected;
    };
    // A missing scan path fails even when the target lies under another root that exists, and a
    // path through a regular file ("src/a.py/x") counts as nonexistent.
    for (const Case& c : {
             Case{{}, "src/missing.py", {}, "input path does not exist: {root}/src/missing.py"},
             Case{{}, "dangling.py", {}, "input path does not exist: {root}/dangling.py"},
             Case{{}, "src/a.py/x", {}, "input path does not exist: {root}/src/a.py/x"},
             Case{{"src", "nowhere"}, "src/a.py", {}, "input path does not exist: {root}/nowhere"},
             Case{{}, "pipe", {}, "path is neither a file nor directory: {root}/pipe"},
             Case{{}, "", {}, "failed to resolve path : cannot make an empty path absolute"},
             Case{{},
                  "src/a.py",
                  {"{a"},
                  "failed to evaluate Dovo excludes: invalid exclude pattern \"{a\": "
                  "unclosed alternation"},
             // Excludes are not evaluated for a path outside every root.
             Case{{"src"}, "other/c.py", {"{a"}, ""},
         }) {
        ExplainRequest r = request(c.scan_paths, c.target);
        r.loaded.settings.exclude = c.exclude;
        auto explanation = explain_path(r);
        // An empty expected message marks a case that must succeed. Here the invalid pattern "{a"
        // is never parsed because the target lies outside the only root.
        if (c.expected.empty()) {
            EXPECT_TRUE(explanation) << c.target;
            continue;
        }
        ASSERT_FALSE(explanation) << c.target;
        EXPECT_EQ(relative(explanation.error().message()), c.expected);
        EXPECT_EQ(explanation.error().kind, OperationalErrorKind::Discovery);
    }

    // With an unknown working directory, a relative target cannot be made absolute. The stored
    // error code then becomes the message, with no "{root}" part.
    ExplainRequest r = request({}, "src/a.py");
    r.working_directory =
        WorkingDirectory{{}, std::make_error_code(std::errc::no_such_file_or_directory)};
    auto explanation = explain_path(r);
    ASSERT_FALSE(explanation);
    EXPECT_EQ(explanation.error().message(),
              "failed to resolve path src/a.py: No such file or directory");
}

// The same request answered three ways. The text and JSON outputs must describe the same
// explanation, and the JSON document is produced for report files only when `json_reports` is
// true.
TEST_F(ExplainTest, AnswersInTextOrJson) {
    ExplainRequest r = request({}, "src/.cache/gen.txt");
    r.loaded.settings.exclude = {"gen.txt"};
    auto text = answer_path_explanation(r, OutputFormat::Text, false);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->output,
              "Path explanation\n"
              "Path: src/.cache/gen.txt\n"
              "Kind: file\n"
              "Symlink: false\n"
              "Explicit: false\n"
              "Decision: exclude\n"
              "Reasons: dovo-exclude, hidden, ignore-file, unsupported-source-type\n");
    // With `json_reports` false, no JSON document is rendered alongside the text.
    EXPECT_FALSE(text->json);

    // The JSON document lists the same members as the text block, in the same order, with the
    // reasons as an array in priority order and a trailing newline.
    const std::string document =
        "{\n"
        "  \"schema_version\": 1,\n"
        "  \"tool_version\": \"2.2.2\",\n"
        "  \"path\": \"src/.cache/gen.txt\",\n"
        "  \"kind\": \"file\",\n"
        "  \"symlink\": false,\n"
        "  \"explicit\": false,\n"
        "  \"decision\": \"exclude\",\n"
        "  \"reasons\": [\n"
        "    \"dovo-exclude\",\n"
        "    \"hidden\",\n"
        "    \"ignore-file\",\n"
        "    \"unsupported-source-type\"\n"
        "  ]\n"
        "}\n";
    auto json = answer_path_explanation(r, OutputFormat::Json, false);
    ASSERT_TRUE(json);
    EXPECT_EQ(json->output, document);
    // Report files get the JSON document whatever standard output shows.
    auto text_with_reports = answer_path_explanation(r, OutputFormat::Text, true);
    ASSERT_TRUE(text_with_reports);
    EXPECT_EQ(text_with_reports->json, document);
    EXPECT_EQ(text_with_reports->output, text->output);

    // A link to a file that is named as a scan path is included as an explicit file, while still
    // reporting `symlink` as true.
    auto named = answer_path_explanation(request({"link_file.py"}, "link_file.py"),
                                         OutputFormat::Json, false);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->output,
              "{\n"
              "  \"schema_version\": 1,\n"
              "  \"tool_version\": \"2.2.2\",\n"
              "  \"path\": \"link_file.py\",\n"
              "  \"kind\": \"file\",\n"
              "  \"symlink\": true,\n"
              "  \"explicit\": true,\n"
              "  \"decision\": \"include\",\n"
              "  \"reasons\": [\n"
              "    \"explicit-file\"\n"
              "  ]\n"
              "}\n");
}

// Ignore files at several depths (negations, a nested repository, an
// info/exclude), excludes with a re-include, hidden entries and links: every
// entry's explanation agrees with what discovery selects.
TEST(ExplainAgreement, EveryEntryOfARealisticTree) {
    // Builds a separate git repository whose ignore files cover negation ("!keep.log"), a pattern
    // anchored to the root ("/dist", so pkg/dist/d.py escapes it), info/exclude, rules in nested
    // .ignore files, and a nested repository under vendor/repo with its own .gitignore.
    const TempTree tree("agree");
    const std::string init = "git init -q " + tree.root().native();
    ASSERT_EQ(std::system(init.c_str()), 0);
    tree.add(".gitignore", "*.log\nbuild/\n/dist\n!keep.log\ngen_*.py\n");
    tree.add(".git/info/exclude", "local/\n");
    tree.add("pkg/.gitignore", "!gen_keep.py\n__pycache__/\n");
    tree.add("pkg/.ignore", "scratch*\n");
    tree.add("pkg/sub/.ignore", "!scratch_ok.py\n/deep/\n");
    tree.add("vendor/repo/.git/");
    tree.add("vendor/repo/.gitignore", "*.py\n!main.py\n");
    for (const char* name : {"main.py",
                             "setup.py",
                             "run.log",
                             "keep.log",
                             "build/b.py",
                             "dist/d.py",
                             "pkg/dist/d.py",
                             "local/l.py",
                             "pkg/__init__.py",
                             "pkg/gen_x.py",
                             "pkg/gen_keep.py",
                             "pkg/scratch.py",
                             "pkg/__pycache__/m.py",
                             "pkg/sub/scratch_ok.py",
                             "pkg/sub/deep/x.py",
                             "pkg/sub/other/deep/y.py",
                             "pkg/sub/mod.pyi",
                             "pkg/.hidden/h.py",
                             "pkg/.h.py",
                             "vendor/repo/main.py",
                             "vendor/repo/lib.py",
                             "vendor/x.py",
                             "tests/t.py",
                             "tests/keep_me.py",
                             "tests/data/f.py",
                             "docs/readme.txt",
                             "empty/"}) {
        tree.add(name);
    }
    // Link targets are relative to the link's own directory. `pkg/link.py` reaches a file and
    // `pkg/linked` reaches the `sub` directory, so both link cases appear among the entries.
    tree.link("pkg/link.py", "__init__.py");
    tree.link("pkg/linked", "sub");

    struct Scan {
        std::vector<std::string> scan_paths;
        bool hidden;
        IgnoreFiles ignore_files;
    };
    // Four scans: the defaults, hidden entries shown, ignore files disregarded, and explicit
    // roots. The explicit roots include a file re-included by the excludes, a nested repository
    // and a linked directory.
    for (const Scan& scan : {
             Scan{{}, false, IgnoreFiles::Respect},
             Scan{{}, true, IgnoreFiles::Respect},
             Scan{{}, false, IgnoreFiles::Disregard},
             Scan{{"pkg", "tests/keep_me.py", "vendor/repo", "pkg/linked"},
                  false,
                  IgnoreFiles::Respect},
         }) {
        ExplainRequest request;
        for (const std::string& path : scan.scan_paths)
            request.scan_paths.push_back(path);
        request.loaded.project_root = tree.root();
        request.loaded.settings.hidden = scan.hidden;
        // The same excludes apply in every scan, including a pruned directory with a re-include
        // and a pattern on extension.
        request.loaded.settings.exclude = {"tests", "!tests/keep_me.py", "*.txt"};
        request.ignore_files = scan.ignore_files;
        request.working_directory.path = tree.root();
        // Each mismatch names an entry whose selection by discovery and explained decision
        // disagree, and carries the rendered explanation for the failure message.
        auto report = check_explanation_agreement(tree.root(), request);
        ASSERT_TRUE(report) << report.error().message();
        for (const AgreementMismatch& mismatch : report->mismatches) {
            ADD_FAILURE() << mismatch.path << (mismatch.selected ? " selected" : " not selected")
                          << " but explained as\n"
                          << mismatch.explanation;
        }
        // Guard against a check that compares nothing.
        EXPECT_GT(report->included, 3u);
        // At least one entry must be excluded, so the check covers both decisions and not only
        // inclusions.
        EXPECT_GT(report->entries, report->included);
    }
}

}  // namespace
}  // namespace dovo
