/*
 * Checks finding_fingerprint against fixed digests and against each kind of error it reports.
 * Every call uses the two-argument overload, so a fresh hasher keeps each case independent. The
 * second test bends one file's line ranges by hand so that the per-line check fails only after the
 * group checks pass.
 */
#include "reports/fingerprint.h"

#include <gtest/gtest.h>

#include "detection/test_files.h"

namespace dovo {
namespace {

using testing::make_file;

// Expected digests computed independently, e.g. for the first case:
// printf 'dovo-finding-v1\0\0\0\0\x02\0\0\0\x02\0\0\0\x05a = 1\0\0\0\x01b' | sha256sum
TEST(FingerprintTest, HashesTheFirstOccurrencesNormalizedLines) {
    const std::vector<PreparedFile> files = {
        make_file("a.py", {"zzz", "a = 1", "b", "a", "bc", "ab", "c"}),
        make_file("sub/b.py", {"a = 1", "b"}),
        make_file("u.py", {"s = \xc3\xa9\xc3\xa9\xc3\xa9"}),
    };
    const std::string kAB =
        "dovo-finding-v1:sha256:dce2250d83ccb6c8df151b4c08fe2500db8090f0f1a3659119584cdbd0b2fa61";
    struct Case {
        std::string name;
        DuplicateGroup group;
        std::string expected;
    };
    // Each group reads as {occurrences of {file, start, length}, significant lines, length}. Only
    // the first occurrence is checked or hashed, so the second case's occurrence in one-line u.py
    // raises no error. "a, bc" and "ab, c" join to the same bytes and differ only through each
    // line's byte-length prefix.
    const Case cases[] = {
        {"first occurrence inside a file", {{{0, 1, 2}, {1, 0, 2}}, 2, 2}, kAB},
        {"same text elsewhere, other places ignored", {{{1, 0, 2}, {2, 0, 2}}, 2, 2}, kAB},
        {"lines a, bc",
         {{{0, 3, 2}}, 2, 2},
         "dovo-finding-v1:sha256:c89b0b8e73ff738fa3e671a1fc584930af3565bcc89686a7a4141bf254cbe4c2"},
        {"lines ab, c",
         {{{0, 5, 2}}, 2, 2},
         "dovo-finding-v1:sha256:b8b0b462b4baf06703ec7b56b17d2319cc360fa7d852036c9c074f3cf4bcfeaf"},
        {"multi-byte text hashed by byte length",
         {{{2, 0, 1}}, 1, 1},
         "dovo-finding-v1:sha256:b3b6184036a2a6904b910c73395ef5d0800541e669dd23609ad65f107ef47672"},
    };
    for (const Case& c : cases) {
        auto fingerprint = finding_fingerprint(files, c.group);
        ASSERT_TRUE(fingerprint) << c.name << ": " << fingerprint.error().message();
        EXPECT_EQ(*fingerprint, c.expected) << c.name;
        // The 23 prefix characters plus 64 hex digits make 87.
        EXPECT_EQ(fingerprint->size(), 87u);
    }
    // The significant-line count is part of the hash.
    auto fewer_lines = finding_fingerprint(files, {{{0, 1, 2}}, 1, 2});
    ASSERT_TRUE(fewer_lines);
    EXPECT_NE(*fewer_lines, kAB);
}

TEST(FingerprintTest, RejectsInconsistentGroups) {
    std::vector<PreparedFile> files = {make_file("it's.py", {"abc", "\xc3\xa9t\xc3\xa9", "x"})};
    files[0].lines[0].start = 2;
    files[0].lines[0].end = 1;
    files[0].lines[1].start = 5;  // inside the second "é"
    struct Case {
        DuplicateGroup group;
        FingerprintErrorKind kind;
        std::string message;
    };
    // The checks run in code order. Length 1 against the group's 2 fails even though start 2 plus
    // 1 fits three lines, and start 2 plus length 2 reaches past three lines. The path is quoted
    // with its apostrophe escaped.
    const Case cases[] = {
        {{{}, 1, 1}, FingerprintErrorKind::NoOccurrences, "duplicate group has no occurrences"},
        {{{{3, 0, 1}}, 1, 1},
         FingerprintErrorKind::UnknownFile,
         "duplicate group references unknown file id 3"},
        {{{{0, 2, 1}}, 1, 2},
         FingerprintErrorKind::OccurrenceOutOfRange,
         "\"it\\'s.py\": duplicate occurrence start 2 with length 1 is outside normalized source "
         "lines"},
        {{{{0, 2, 0}}, 0, 0},
         FingerprintErrorKind::OccurrenceOutOfRange,
         "\"it\\'s.py\": duplicate occurrence start 2 with length 0 is outside normalized source "
         "lines"},
        {{{{0, 2, 2}}, 2, 2},
         FingerprintErrorKind::OccurrenceOutOfRange,
         "\"it\\'s.py\": duplicate occurrence start 2 with length 2 is outside normalized source "
         "lines"},
        {{{{0, 0, 1}}, 1, 1},
         FingerprintErrorKind::LineOutOfRange,
         "\"it\\'s.py\": normalized line range 2..1 is outside the normalized source buffer"},
        {{{{0, 1, 2}}, 2, 2},
         FingerprintErrorKind::LineOutOfRange,
         "\"it\\'s.py\": normalized line range 5..9 is outside the normalized source buffer"},
    };
    for (const Case& c : cases) {
        auto fingerprint = finding_fingerprint(files, c.group);
        ASSERT_FALSE(fingerprint) << c.message;
        EXPECT_EQ(fingerprint.error().kind, c.kind);
        EXPECT_EQ(fingerprint.error().message(), c.message);
    }
}

}  // namespace
}  // namespace dovo
