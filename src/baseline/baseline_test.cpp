/*
 * Exercises the baseline module: fingerprinting a duplicate group, counting occurrences per
 * project-relative path, building a sorted baseline, writing and reading the JSON file, refusing
 * each malformed file with its exact message, and mapping a stage to an operational error.
 * Fixtures come from make_file and hand-built DuplicateGroup values, whose occurrences are {file
 * index, start line, length} followed by two counts. project() and ab_group() must get the same
 * lead so the occurrences land on the lines "a = 1" and "b". File tests run inside a TempTree, and
 * expected errors are compared verbatim, with paths quoted through quote_path or quote_text.
 */
#include "baseline/baseline.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "baseline/test_baselines.h"
#include "common/path_text.h"
#include "detection/test_files.h"
#include "support/temp_tree.h"

namespace dovo {
namespace {

namespace fs = std::filesystem;
using testing::make_file;

// Computed independently:
// printf 'dovo-baseline-group-v1\0\0\0\0\x02\0\0\0\x05a = 1\0\0\0\x01b' | sha256sum
const std::string kAB = "sha256:fb87d388178a518760db58bdde83414ba738bb7c3fa2ac691d43bea5f424c659";
// The same lines counted as one significant line.
const std::string kABOneLine =
    "sha256:a667352e5c6784e9447dafd197c4307ddb5f1c0cd5fc86aaefc4f5e629fb777e";
// A single line "x" with one significant line.
const std::string kX = "sha256:c562e2ba2e05055a7bb458e2f08275978237dbac3640cb3695565205d28ed9d8";

// Each search resumes after the text just inserted, so a replacement that contains `from` is not
// scanned again; replacing "a" with "aa" in "a" gives "aa" and stops.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A project under /p whose lines "a = 1", "b" occur once in a.py and twice in
// pkg/sub/b.py; `lead` lines of other code come first in each file.
std::vector<PreparedFile> project(const std::string& a_name = "a.py", size_t lead = 1) {
    // a.py holds `lead` lines of "zzz" before "a = 1", "b", so the pair starts at index lead.
    std::vector<std::string> a(lead, "zzz");
    a.insert(a.end(), {"a = 1", "b"});
    // b.py holds the pair at index lead and again at lead + 3, with one "q" line between them.
    std::vector<std::string> b(lead, "qqq");
    b.insert(b.end(), {"a = 1", "b", "q", "a = 1", "b"});
    // Position in this vector is the file index the groups refer to: a.py is 0 and pkg/sub/b.py is
    // 1.
    return {make_file("/p/" + a_name, a), make_file("/p/pkg/sub/b.py", b)};
}

// Matches project(lead): one two-line occurrence in file 0 and two in file 1, at lead and at lead
// + 3.
DuplicateGroup ab_group(size_t lead = 1) {
    const auto at = static_cast<uint32_t>(lead);
    return DuplicateGroup{{{0, at, 2}, {1, at, 2}, {1, at + 3, 2}}, 2, 2};
}

// These are the exact bytes written for ab_group with the default normalization (all four flags
// true) and root /p. The paths are relative to the root and in byte order, with one count per
// path, two-space indentation and no newline after the closing brace.
const std::string kWritten = R"({
  "version": 1,
  "normalization": {
    "ignore_comments": true,
    "ignore_docstrings": true,
    "ignore_imports": true,
    "ignore_signatures": true
  },
  "groups": [
    {
      "fingerprint": "sha256:fb87d388178a518760db58bdde83414ba738bb7c3fa2ac691d43bea5f424c659",
      "lines": 2,
      "occurrences": [
        {
          "path": "a.py",
          "count": 1
        },
        {
          "path": "pkg/sub/b.py",
          "count": 2
        }
      ]
    }
  ]
})";

TEST(BaselineFingerprint, HashesTheFirstOccurrencesLinesWithoutItsLength) {
    const auto files = project();
    struct Case {
        std::string name;
        DuplicateGroup group;
        std::string expected;
    };
    // The second case names the other copy, file 1 at index 4 with lead 1, and still gets kAB, so
    // neither file nor position is hashed. The third changes only the first count from 2 to 1 and
    // gets a different fingerprint.
    const Case cases[] = {
        {"first occurrence", ab_group(), kAB},
        {"same text elsewhere", {{{1, 4, 2}}, 2, 2}, kAB},
        {"significant-line count is hashed", {{{0, 1, 2}}, 1, 2}, kABOneLine},
    };
    for (const Case& c : cases) {
        auto fingerprint = group_fingerprint(files, c.group);
        ASSERT_TRUE(fingerprint) << c.name << ": " << fingerprint.error().message();
        EXPECT_EQ(*fingerprint, c.expected) << c.name;
        // 71 characters: the 7 of "sha256:" plus 64 hex digits.
        EXPECT_EQ(fingerprint->size(), 71u);
    }
}

TEST(BaselineFingerprint, RejectsInconsistentGroups) {
    // The apostrophe shows how paths are quoted in these messages, as it\'s with a backslash.
    std::vector<PreparedFile> files = {make_file("/p/it's.py", {"abc", "x", "y"})};
    // The first normalized line now starts after it ends, which is what the LineOutOfRange case
    // reaches through an occurrence at start 0.
    files[0].lines[0].start = 2;
    files[0].lines[0].end = 1;
    struct Case {
        DuplicateGroup group;
        BaselineErrorKind kind;
        std::string message;
    };
    // In order: an empty occurrence list, a file index beyond the single file, spans the check
    // refuses (zero length included, with start and length echoed as given), and a span over the
    // corrupted first line, whose bad range 2..1 appears in the message.
    const Case cases[] = {
        {{{}, 1, 1}, BaselineErrorKind::NoOccurrences, "duplicate group has no occurrences"},
        {{{{3, 0, 1}}, 1, 1},
         BaselineErrorKind::UnknownFile,
         "duplicate group references unknown file id 3"},
        {{{{0, 2, 1}}, 1, 2},
         BaselineErrorKind::OccurrenceOutOfRange,
         "\"/p/it\\'s.py\": duplicate occurrence start 2 with length 1 is outside normalized "
         "source lines"},
        {{{{0, 2, 0}}, 0, 0},
         BaselineErrorKind::OccurrenceOutOfRange,
         "\"/p/it\\'s.py\": duplicate occurrence start 2 with length 0 is outside normalized "
         "source lines"},
        {{{{0, 2, 2}}, 2, 2},
         BaselineErrorKind::OccurrenceOutOfRange,
         "\"/p/it\\'s.py\": duplicate occurrence start 2 with length 2 is outside normalized "
         "source lines"},
        {{{{0, 0, 1}}, 1, 1},
         BaselineErrorKind::LineOutOfRange,
         "\"/p/it\\'s.py\": normalized line range 2..1 is outside the normalized source buffer"},
    };
    for (const Case& c : cases) {
        auto fingerprint = group_fingerprint(files, c.group);
        ASSERT_FALSE(fingerprint) << c.message;
        // Both the kind and the message must match, through BaselineError equality.
        EXPECT_EQ(fingerprint.error(), (BaselineError{c.kind, c.message}));
    }
}

TEST(BaselinePathCounts, CountsOccurrencesPerProjectRelativePath) {
    struct Case {
        std::string name;
        std::vector<std::string> paths;  // one file each, holding the line "x"
        std::string root;
        // "path:count" entries, or the error message
        std::vector<std::string> expected;
    };
    // Each case lists source paths, the root, and the expected "path:count" entries or one error
    // message. "pkg.py" sorts before "pkg/a.py" because '.' is byte 0x2E and '/' is 0x2F. The byte
    // 0xFF is shown escaped as \xFF in the message.
    const Case cases[] = {
        {"nested names joined by slash, two in one file counted together",
         {"/p/a/b/c.py", "/p/a/b/c.py"},
         "/p",
         {"a/b/c.py:2"}},
        {"byte order, not path order",
         {"/p/pkg/a.py", "/p/pkg.py"},
         "/p",
         {"pkg.py:1", "pkg/a.py:1"}},
        {"root with a trailing slash", {"/p/a.py"}, "/p/", {"a.py:1"}},
        {"outside the root",
         {"/p/a.py", "/q/it's.py"},
         "/p",
         {"source path \"/q/it\\'s.py\" is outside project root \"/p\""}},
        {"the root itself",
         {"/p"},
         "/p",
         {"source path \"/p\" cannot be represented as a clean project-relative path"}},
        {"a parent component",
         {"/p/../a.py"},
         "/p",
         {"source path \"/p/../a.py\" cannot be represented as a clean project-relative path"}},
        {"not UTF-8", {"/p/\xff.py"}, "/p", {"source path \"/p/\\xFF.py\" is not valid UTF-8"}},
    };
    for (const Case& c : cases) {
        std::vector<PreparedFile> files;
        // Every occurrence added below covers one line, matching the group's counts of 1.
        DuplicateGroup group{{}, 1, 1};
        for (const std::string& path : c.paths) {
            // Repeated paths stand for two occurrences in one file.
            if (files.empty() || files.back().path != path)
                files.push_back(make_file(path, {"x", "x"}));
            const auto index = static_cast<uint32_t>(files.size() - 1);
            // A second occurrence in the same file takes its second "x" line, so the two spans
            // don't coincide.
            const uint32_t start =
                group.occurrences.empty() || group.occurrences.back().file != index ? 0 : 1;
            group.occurrences.push_back({index, start, 1});
        }
        auto counts = group_path_counts(files, group, c.root);
        std::vector<std::string> got;
        if (counts) {
            for (const BaselinePathCount& entry : *counts)
                got.push_back(entry.path + ":" + std::to_string(entry.count));
        } else {
            // On failure the message stands in for the entries, so one comparison covers both
            // outcomes.
            got.push_back(counts.error().message());
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(BuildBaseline, SortsGroupsByFingerprintAndKeepsTheRunsNormalization) {
    std::vector<PreparedFile> files = project();
    // x.py becomes file index 2, which x_group refers to.
    files.push_back(make_file("/p/x.py", {"x", "x"}));
    const DuplicateGroup x_group{{{2, 0, 1}, {2, 1, 1}}, 1, 1};
    // Mixed flags show that the normalization is copied into the baseline unchanged rather than
    // replaced by defaults.
    const BaselineNormalization normalization{.ignore_comments = false,
                                              .ignore_docstrings = true,
                                              .ignore_imports = false,
                                              .ignore_signatures = true};
    // kX sorts before kAB although its group comes last.
    auto baseline = build_baseline(files, std::vector{ab_group(), x_group}, normalization, "/p");
    ASSERT_TRUE(baseline) << baseline.error().message();
    // Groups sort by fingerprint text, putting kX's "sha256:c" prefix before kAB's "sha256:f".
    // x.py's two occurrences merge into one entry with count 2.
    const Baseline expected{
        .groups = {{kX, 1, {{"x.py", 2}}}, {kAB, 2, {{"a.py", 1}, {"pkg/sub/b.py", 2}}}},
        .normalization = normalization,
        .version = 1,
    };
    EXPECT_EQ(*baseline, expected);
}

TEST(BuildBaseline, FailsWholeOnAnyBadGroup) {
    const std::vector<PreparedFile> files = {make_file("/p/x.py", {"x", "x", "x"}),
                                             make_file("/q/y.py", {"y", "y"})};
    struct Case {
        std::string name;
        std::vector<DuplicateGroup> groups;
        std::string message;
    };
    // In the first case, the first occurrences of both groups cover a single "x" line with count
    // 1, so both hash to kX and the build stops. In the second, the first group is valid but the
    // later one lies under /q, and the whole build still fails.
    const Case cases[] = {
        {"two groups with one text",
         {{{{0, 0, 1}, {0, 1, 1}}, 1, 1}, {{{0, 2, 1}, {0, 0, 1}}, 1, 1}},
         "multiple detected groups have the same baseline fingerprint " + kX},
        {"a later group outside the root",
         {{{{0, 0, 1}, {0, 1, 1}}, 1, 1}, {{{1, 0, 1}, {1, 1, 1}}, 1, 1}},
         "source path \"/q/y.py\" is outside project root \"/p\""},
    };
    for (const Case& c : cases) {
        // {} is the default normalization; the root /p leaves /q/y.py outside.
        auto baseline = build_baseline(files, c.groups, {}, "/p");
        ASSERT_FALSE(baseline) << c.name;
        EXPECT_EQ(baseline.error().message(), c.message) << c.name;
    }
}

TEST(BaselineFile, WritesTheDocumentAndReadsItBackEqual) {
    TempTree tree("baseline");
    auto baseline = build_baseline(project(), std::vector{ab_group()}, {}, "/p");
    ASSERT_TRUE(baseline) << baseline.error().message();
    const fs::path path = tree.path("b.json");
    // The written file must equal kWritten byte for byte.
    auto written = write_baseline(path, *baseline);
    ASSERT_TRUE(written) << written.error().message();
    EXPECT_EQ(slurp(path), kWritten);

    // Reading back with the default normalization, the same one the build used, must return a
    // Baseline equal to the one written.
    auto read = read_baseline(path, {});
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(*read, *baseline);

    // A baseline with no groups still serializes, ending with an empty groups array and no final
    // newline.
    auto empty = serialize_baseline(Baseline{});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->ends_with("\n  },\n  \"groups\": []\n}")) << *empty;
}

TEST(BaselineFile, MovingCodeKeepsTheTextAndRenamingChangesOnlyPaths) {
    // Builds one group under root /p with the default normalization and returns its serialized
    // text.
    const auto text_of = [](const std::vector<PreparedFile>& files, const DuplicateGroup& group) {
        auto baseline = build_baseline(files, std::vector{group}, {}, "/p");
        EXPECT_TRUE(baseline) << baseline.error().message();
        auto text = serialize_baseline(*baseline);
        EXPECT_TRUE(text) << text.error().message();
        return *text;
    };
    EXPECT_EQ(text_of(project("a.py", 1), ab_group(1)), kWritten);
    // Seven leading lines instead of one move the code down but leave the text identical, since
    // positions are not stored.
    EXPECT_EQ(text_of(project("a.py", 7), ab_group(7)), kWritten);
    // Renaming a.py to c.py changes only that path string; "c.py" still sorts before
    // "pkg/sub/b.py", so the order holds.
    EXPECT_EQ(text_of(project("c.py", 1), ab_group(1)),
              replace_all(kWritten, "\"a.py\"", "\"c.py\""));
}

TEST(BaselineFile, NeverWritesWhatWouldNotReadBack) {
    TempTree tree("baseline");
    // The file already holds "old", so each failed write can be shown to leave it untouched.
    const fs::path path = tree.add("b.json", "old");
    Baseline wrong_version;
    wrong_version.version = 2;
    Baseline bad_path;
    bad_path.groups = {{kX, 1, {{"../x.py", 1}}}};
    struct Case {
        std::string name;
        Baseline baseline;
        fs::path target;
        std::string message;
    };
    // Each fault is refused: a version other than 1, a path with a parent component, and a target
    // whose directory doesn't exist, which surfaces the system's error text.
    const Case cases[] = {
        {"version", wrong_version, path,
         "unsupported baseline schema version 2; supported version is 1"},
        {"invalid group", bad_path, path, "invalid baseline path \"../x.py\""},
        {"missing directory", Baseline{}, tree.path("missing/b.json"),
         "failed to write baseline " + quote_path(tree.path("missing/b.json")) +
             ": No such file or directory"},
    };
    for (const Case& c : cases) {
        auto written = write_baseline(c.target, c.baseline);
        ASSERT_FALSE(written) << c.name;
        EXPECT_EQ(written.error().message(), c.message) << c.name;
    }
    // No failure replaced the existing file or created the missing directory.
    EXPECT_EQ(slurp(path), "old");
    EXPECT_FALSE(fs::exists(tree.path("missing")));
}

// A one-line document with the default normalization and these groups.
std::string document(const std::string& groups) {
    // The document is one line with a fixed prefix, so the column numbers in the expected parse
    // messages count from it.
    return R"({"version":1,"normalization":{"ignore_comments":true,"ignore_docstrings":true,)"
           R"("ignore_imports":true,"ignore_signatures":true},"groups":[)" +
           groups + "]}";
}

// One group whose text is `rest` after the fingerprint F (kX).
std::string group(const std::string& rest) {
    // The fingerprint is always kX, so tests can swap it with replace_all.
    return R"({"fingerprint":")" + kX + "\"," + rest + "}";
}

TEST(ReadBaseline, RefusesEveryFaultWithItsMessage) {
    const std::string f = kX;
    const std::string ok_entry = R"({"path":"a.py","count":1})";
    const std::string ok_group = group(R"("lines":1,"occurrences":[)" + ok_entry + "]");
    // Both normalizations are spelled out in full, the file's first and the current one second;
    // only ignore_comments differs.
    const std::string normalization_mismatch =
        "baseline normalization settings do not match current settings: baseline "
        "BaselineNormalization { ignore_comments: false, ignore_docstrings: true, "
        "ignore_imports: true, ignore_signatures: true }, current BaselineNormalization { "
        "ignore_comments: true, ignore_docstrings: true, ignore_imports: true, "
        "ignore_signatures: true }";
    struct Case {
        std::string name;
        std::optional<std::string> document;  // none: no file at all
        std::string message;                  // {P}: the file's path in quoted form
    };
    // Messages beginning "failed to parse baseline" come from parsing and end with a line and
    // column. Version, normalization and validation errors come after a successful parse and carry
    // no position. Version 256 fails while parsing because it doesn't fit the field, whereas
    // version 2 parses and is refused afterwards. The last case shows that validation reports the
    // first fault in file order: the zero-lines group comes before the group with the bad
    // fingerprint.
    std::vector<Case> cases = {
        // reading
        {"no file", std::nullopt, "failed to read baseline {P}: No such file or directory"},
        {"not UTF-8", document("") + "\xff",
         "failed to read baseline {P}: stream did not contain valid UTF-8"},
        // syntax
        {"empty", "",
         "failed to parse baseline {P}: syntax error while parsing value - unexpected end of "
         "input; expected '[', '{', or a literal at line 1, column 1"},
        {"truncated", kWritten.substr(0, 200),
         "failed to parse baseline {P}: syntax error while parsing object key - invalid string: "
         "missing closing quote; last read: '\"fingerprint'; expected string literal at line 11, "
         "column 19"},
        {"trailing text", document("") + " x",
         "failed to parse baseline {P}: syntax error while parsing value - invalid literal; last "
         "read: '\"groups\":[]} x'; expected end of input at line 1, column 140"},
        {"trailing comma", R"({"version":1,})",
         "failed to parse baseline {P}: syntax error while parsing object key - unexpected '}'; "
         "expected string literal at line 1, column 14"},
        // keys
        {"unknown key in the document", R"({"version":1,"extra":0})",
         "failed to parse baseline {P}: unknown field `extra`, expected one of `version`, "
         "`normalization`, `groups` at line 1, column 20"},
        {"unknown key with a line break", R"({"version":1,"a\nb\"":0})",
         "failed to parse baseline {P}: unknown field `a\\nb\\\"`, expected one of `version`, "
         "`normalization`, `groups` at line 1, column 21"},
        {"unknown key in the normalization",
         R"({"version":1,"normalization":{"ignore_case":true}})",
         "failed to parse baseline {P}: unknown field `ignore_case`, expected one of "
         "`ignore_comments`, "
         "`ignore_docstrings`, `ignore_imports`, `ignore_signatures` at line 1, column 43"},
        {"unknown key in a group", document(group(R"("lines":1,"note":"")")),
         "failed to parse baseline {P}: unknown field `note`, expected one of `fingerprint`, "
         "`lines`, `occurrences` at line 1, column 241"},
        {"unknown key in a path entry",
         document(group(R"("lines":1,"occurrences":[{"path":"a.py","line":3}])")),
         "failed to parse baseline {P}: unknown field `line`, expected one of `path`, `count` at "
         "line 1, column 271"},
        {"missing normalization", R"({"version":1,"groups":[]})",
         "failed to parse baseline {P}: missing field `normalization` at line 1, column 25"},
        {"missing count", document(group(R"("lines":1,"occurrences":[{"path":"a.py"}])")),
         "failed to parse baseline {P}: missing field `count` at line 1, column 265"},
        {"duplicate key", R"({"version":1,"version":1})",
         "failed to parse baseline {P}: duplicate field `version` at line 1, column 22"},
        {"duplicate key in a path entry",
         document(group(R"("lines":1,"occurrences":[{"path":"a.py","path":"b.py"}])")),
         "failed to parse baseline {P}: duplicate field `path` at line 1, column 271"},
        // numbers
        {"version 256", R"({"version":256})",
         "failed to parse baseline {P}: invalid value for field `version`: expected an integer "
         "from 0 to 255, found 256 at line 1, column 14"},
        {"count above 32 bits",
         document(group(R"("lines":1,"occurrences":[{"path":"a.py","count":4294967296}])")),
         "failed to parse baseline {P}: invalid value for field `count`: expected an integer from "
         "0 to 4294967295, found 4294967296 at line 1, column 283"},
        {"negative count",
         document(group(R"("lines":1,"occurrences":[{"path":"a.py","count":-1}])")),
         "failed to parse baseline {P}: invalid value for field `count`: expected an integer from "
         "0 to 4294967295, found -1 at line 1, column 275"},
        {"float lines", document(group(R"("lines":2.0)")),
         "failed to parse baseline {P}: invalid value for field `lines`: expected an integer from "
         "0 to 4294967295, found 2.0 at line 1, column 236"},
        {"integer beyond 64 bits", R"({"version":18446744073709551616})",
         "failed to parse baseline {P}: invalid value for field `version`: expected an integer "
         "from 0 to 255, found 18446744073709551616 at line 1, column 31"},
        // types
        {"string version", R"({"version":"1"})",
         "failed to parse baseline {P}: invalid type for field `version`: expected an integer from "
         "0 to 255, found a string at line 1, column 14"},
        {"number flag", R"({"version":1,"normalization":{"ignore_comments":1}})",
         "failed to parse baseline {P}: invalid type for field `ignore_comments`: expected a "
         "boolean, found a number at line 1, column 49"},
        {"groups an object", R"({"version":1,"groups":{}})",
         "failed to parse baseline {P}: invalid type for field `groups`: expected an array, found "
         "an object at line 1, column 23"},
        {"a group as an array", document(R"([")" + f + R"(",1,[]])"),
         "failed to parse baseline {P}: invalid type for an element of `groups`: expected an "
         "object, found an array at line 1, column 137"},
        {"null occurrences", document(group(R"("lines":1,"occurrences":null)")),
         "failed to parse baseline {P}: invalid type for field `occurrences`: expected an array, "
         "found null at line 1, column 253"},
        {"document an array", "[]",
         "failed to parse baseline {P}: invalid type for the baseline document: expected an "
         "object, found an array at line 1, column 1"},
        // version and normalization
        {"version 2", replace_all(document(""), "\"version\":1", "\"version\":2"),
         "unsupported baseline schema version 2; supported version is 1"},
        {"normalization mismatch",
         replace_all(document(ok_group), "\"ignore_comments\":true", "\"ignore_comments\":false"),
         normalization_mismatch},
        // validation
        {"upper-case fingerprint",
         replace_all(document(ok_group), f, "sha256:" + std::string(64, 'A')),
         "invalid baseline fingerprint \"sha256:" + std::string(64, 'A') + "\""},
        {"fingerprint with quotes", replace_all(document(ok_group), f, R"(it's \"x\")"),
         R"(invalid baseline fingerprint "it's \"x\"")"},
        {"no lines", document(group(R"("lines":0,"occurrences":[)" + ok_entry + "]")),
         "baseline group " + f + " must contain at least one duplicate line"},
        {"no paths", document(group(R"("lines":1,"occurrences":[])")),
         "baseline group " + f + " has no occurrence paths"},
        {"zero count", document(group(R"("lines":1,"occurrences":[{"path":"a.py","count":0}])")),
         "baseline occurrence count for \"a.py\" in group " + f + " must be at least 1"},
        {"same path twice with other counts",
         document(group(
             R"("lines":1,"occurrences":[{"path":"a.py","count":1},{"path":"a.py","count":2}])")),
         "baseline group " + f + " contains duplicate path entry \"a.py\""},
        {"same fingerprint twice", document(ok_group + "," + ok_group),
         "baseline contains duplicate group fingerprint " + f},
        {"first fault in file order",
         document(group(R"("lines":0,"occurrences":[])") + "," +
                  replace_all(ok_group, f, "sha256:0")),
         "baseline group " + f + " must contain at least one duplicate line"},
    };
    // Each of these paths must be refused: the empty path, doubled or trailing slashes, dot and
    // dot-dot parts, an absolute path, a backslash, a drive prefix, and a NUL byte. The NUL path
    // is built with an explicit length of 5 so the string keeps that byte.
    const std::string unclean_paths[] = {
        "",      "a//b.py", "./a.py",  "a/./b.py", "a/../b.py",
        "/a.py", "a/",      "a\\b.py", "c:/a.py",  std::string("a\0.py", 5),
    };
    for (const std::string& path : unclean_paths) {
        const std::string in_json =
            replace_all(replace_all(path, "\\", "\\\\"), std::string(1, '\0'), "\\u0000");
        cases.push_back({"unclean path " + quote_text(path),
                         document(group(R"("lines":1,"occurrences":[{"path":")" + in_json +
                                        R"(","count":1}])")),
                         "invalid baseline path " + quote_text(path)});
    }
    TempTree tree("baseline");
    for (const Case& c : cases) {
        const fs::path path = tree.path("b.json");
        // Removing first keeps the previous case's file from lingering, which the no-file case
        // depends on.
        fs::remove(path);
        if (c.document) tree.add("b.json", *c.document);
        // Every read uses the default normalization, so only the case that writes ignore_comments
        // false trips the normalization check.
        auto read = read_baseline(path, {});
        ASSERT_FALSE(read) << c.name;
        // {P} becomes the quoted temporary path, which is known only at run time.
        EXPECT_EQ(read.error().message(), replace_all(c.message, "{P}", quote_path(path)))
            << c.name;
    }
}

TEST(ReadBaseline, SortsGroupsAndPathsListedOutOfOrder) {
    TempTree tree("baseline");
    const std::string b_then_a =
        R"("lines":2,"occurrences":[{"path":"b.py","count":1},{"path":"a.py","count":3}])";
    // Two groups, kX then kAB, each listing b.py before a.py.
    tree.add("b.json", document(group(b_then_a) + "," + replace_all(group(b_then_a), kX, kAB)));
    auto read = read_baseline(tree.path("b.json"), {});
    ASSERT_TRUE(read) << read.error().message();
    const std::vector<BaselinePathCount> sorted = {{"a.py", 3}, {"b.py", 1}};
    // Reading sorts paths within each group; the groups were already in fingerprint order, so only
    // the path order changes.
    EXPECT_EQ(read->groups, (std::vector<BaselineGroup>{{kX, 2, sorted}, {kAB, 2, sorted}}));
}

TEST(BaselineStageError, PrefixesTheDetailAndNamesTheBaselineFile) {
    using Kind = OperationalErrorKind;
    struct Case {
        BaselineStage stage;
        fs::path file;
        fs::path root;
        OperationalError expected;
    };
    // With the current directory as root, the relative file "b.json" stays "b.json".
    const fs::path cwd = fs::current_path();
    // Each stage gives its own message prefix. The path part is the baseline file relative to the
    // root. It is left empty for Build, for a file outside the root, and for RenderStatusJson,
    // which is also the only stage of kind Output.
    const Case cases[] = {
        {BaselineStage::Build,
         "/p/b.json",
         "/p",
         {"failed to build baseline: x", {}, Kind::Baseline}},
        {BaselineStage::Write,
         "/p/base/b.json",
         "/p",
         {"failed to write baseline: x", "base/b.json", Kind::Baseline}},
        {BaselineStage::Load,
         "b.json",
         cwd,
         {"failed to load baseline: x", "b.json", Kind::Baseline}},
        {BaselineStage::Load,
         "/q/b.json",
         "/p",
         {"failed to load baseline: x", {}, Kind::Baseline}},
        {BaselineStage::Apply,
         "/p/b.json",
         "/p",
         {"failed to apply baseline: x", "b.json", Kind::Baseline}},
        {BaselineStage::Compare,
         "/p/b.json",
         "/p",
         {"failed to compare baseline: x", "b.json", Kind::Baseline}},
        {BaselineStage::SerializeBeforePruning,
         "/p/b.json",
         "/p",
         {"failed to serialize baseline before pruning: x", "b.json", Kind::Baseline}},
        {BaselineStage::SerializePruned,
         "/p/b.json",
         "/p",
         {"failed to serialize pruned baseline: x", "b.json", Kind::Baseline}},
        {BaselineStage::Prune,
         "/p/b.json",
         "/p",
         {"failed to prune baseline: x", "b.json", Kind::Baseline}},
        {BaselineStage::RenderStatusJson,
         "/p/b.json",
         "/p",
         {"failed to render baseline status JSON: x", {}, Kind::Output}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(baseline_stage_error(c.stage, "x", c.file, c.root), c.expected)
            << c.expected.message();
    }
}

}  // namespace
}  // namespace dovo
