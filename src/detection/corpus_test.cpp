/*
 * Tests build_corpus and CorpusBuilder. Prepared files come out sorted by path component. Equal
 * line texts share one symbol, numbered by first appearance in that sorted order. Each segment
 * ends in its own separator symbol, numbered after all line symbols. Inconsistent segments or line
 * ranges are rejected with a fixed error kind and message. The corpus fields checked are tokens,
 * locations (empty at separators), significant_before prefix counts, distinct_lines and
 * source_lines.
 */
#include "detection/corpus.h"

#include <gtest/gtest.h>

#include "common/line_hash.h"
#include "detection/test_files.h"

namespace dovo {
namespace {

using testing::make_file;

TEST(CorpusTest, SortsFilesAndInternsLinesInOrderOfFirstAppearance) {
    std::vector<PreparedFile> files;
    files.push_back(make_file("b.py", {"x = 1", "y = 2"}));
    // One suppression region splits a.py into two segments; "x = 1" on both
    // sides of it must get the same symbol.
    files.push_back(make_file("a.py", {"y = 2", "x = 1", "|", "x = 1"}));
    // b.py is added first, yet a.py sorts ahead of it, so "y = 2" becomes symbol 0.
    auto corpus = build_corpus(std::move(files));
    ASSERT_TRUE(corpus) << corpus.error().message();

    ASSERT_EQ(corpus->files.size(), 2u);
    EXPECT_EQ(corpus->files[0].path, "a.py");
    EXPECT_EQ(corpus->files[1].path, "b.py");
    EXPECT_EQ(corpus->distinct_lines, 2u);
    // y=0, x=1; separators 2, 3, 4 (two segments in a.py, one in b.py).
    EXPECT_EQ(corpus->tokens, (std::vector<uint32_t>{0, 1, 2, 1, 3, 1, 0, 4}));
    using L = CorpusLocation;
    // Separator positions have no location, and a.py's line index runs on past the suppression
    // marker: 0, 1, then 2.
    const std::vector<std::optional<CorpusLocation>> expected = {
        L{0, 0}, L{0, 1}, std::nullopt, L{0, 2}, std::nullopt, L{1, 0}, L{1, 1}, std::nullopt};
    EXPECT_EQ(corpus->locations, expected);
    // "|" is a separator's place; every line here is significant.
    EXPECT_EQ(corpus->significant_before, (std::vector<uint32_t>{0, 1, 2, 2, 3, 3, 4, 5, 5}));
}

TEST(CorpusTest, EmptyInputsGiveAnEmptySequence) {
    // An empty file list and files with no lines both succeed; the empty files are still listed
    // but add no tokens, not even separators.
    auto none = build_corpus({});
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->tokens.empty());
    EXPECT_EQ(none->distinct_lines, 0u);

    std::vector<PreparedFile> files;
    files.push_back(make_file("a.py", {}));
    files.push_back(make_file("b.py", {}));
    auto empty_files = build_corpus(std::move(files));
    ASSERT_TRUE(empty_files);
    EXPECT_EQ(empty_files->files.size(), 2u);
    EXPECT_TRUE(empty_files->tokens.empty());
    EXPECT_TRUE(empty_files->locations.empty());
    EXPECT_EQ(empty_files->distinct_lines, 0u);
}

TEST(CorpusTest, OrdersPathsComponentByComponent) {
    std::vector<PreparedFile> files;
    for (const char* path : {"a.py", "B.py", "a/b.py", "a/c/d.py"}) {
        files.push_back(make_file(path, {"x"}));
    }
    auto corpus = build_corpus(std::move(files));
    ASSERT_TRUE(corpus);
    std::vector<std::string> order;
    for (const PreparedFile& file : corpus->files)
        order.push_back(file.path.string());
    // Plain string order would put "a.py" before "a/b.py", since '.' sorts before '/'. Comparing
    // whole components puts the directory "a" before the file "a.py", and uppercase "B.py" comes
    // before everything lowercase.
    EXPECT_EQ(order, (std::vector<std::string>{"B.py", "a/b.py", "a/c/d.py", "a.py"}));
}

TEST(CorpusTest, RejectsInconsistentFilesWithExactMessages) {
    auto gap = make_file("gap.py", {"a", "b", "c"});
    gap.segments = {{0, 1}, {2, 3}};
    auto overlap = make_file("overlap.py", {"a", "b", "c"});
    overlap.segments = {{0, 2}, {1, 3}};
    auto empty_segment = make_file("empty.py", {"a", "b"});
    empty_segment.segments = {{0, 0}, {0, 2}};
    auto short_cover = make_file("short.py", {"a", "b"});
    short_cover.segments = {{0, 1}};
    auto past_end = make_file("long.py", {"a", "b"});
    past_end.segments = {{0, 3}};
    auto no_segments = make_file("none.py", {"a", "b"});
    no_segments.segments.clear();
    auto no_lines = make_file("nolines.py", {});
    // A segment over zero lines fails the partition check too.
    no_lines.segments = {{0, 1}};
    auto reversed = make_file("rev.py", {"abc"});
    // Line ranges are byte offsets into the normalized source; a start after the end is reported
    // as outside the buffer.
    reversed.lines[0].start = 2;
    reversed.lines[0].end = 1;
    auto outside = make_file("out.py", {"abc"});
    outside.lines[0].end = 9;
    auto split_char = make_file("utf.py", {"\xc3\xa9t\xc3\xa9"});
    split_char.lines[0].end = 1;  // inside the two-byte "é"
    // Messages escape the quoted path: each ' and " in it gets a backslash.
    auto quoted = make_file("it's \"q\".py", {"a", "b"});
    quoted.segments.clear();

    struct Case {
        std::vector<PreparedFile> files;
        CorpusErrorKind kind;
        std::string message;
    };
    // "src/a.py" and "src//a.py" count as the same path; the message quotes "src//a.py".
    const std::vector<Case> cases = {
        {{make_file("src/a.py", {"a"}), make_file("src//a.py", {"b"})},
         CorpusErrorKind::DuplicatePath,
         "duplicate prepared file path: \"src//a.py\""},
        {{gap},
         CorpusErrorKind::SegmentPartition,
         "\"gap.py\": normalized segments do not form an exact partition of 3 normalized lines"},
        {{overlap},
         CorpusErrorKind::SegmentPartition,
         "\"overlap.py\": normalized segments do not form an exact partition of 3 normalized "
         "lines"},
        {{empty_segment},
         CorpusErrorKind::SegmentPartition,
         "\"empty.py\": normalized segments do not form an exact partition of 2 normalized lines"},
        {{short_cover},
         CorpusErrorKind::SegmentPartition,
         "\"short.py\": normalized segments do not form an exact partition of 2 normalized lines"},
        {{past_end},
         CorpusErrorKind::SegmentPartition,
         "\"long.py\": normalized segments do not form an exact partition of 2 normalized lines"},
        {{no_segments},
         CorpusErrorKind::SegmentPartition,
         "\"none.py\": normalized segments do not form an exact partition of 2 normalized lines"},
        {{no_lines},
         CorpusErrorKind::SegmentPartition,
         "\"nolines.py\": normalized segments do not form an exact partition of 0 normalized "
         "lines"},
        {{reversed},
         CorpusErrorKind::LineRange,
         "\"rev.py\": normalized line range 2..1 is outside the normalized source buffer"},
        {{outside},
         CorpusErrorKind::LineRange,
         "\"out.py\": normalized line range 0..9 is outside the normalized source buffer"},
        {{split_char},
         CorpusErrorKind::LineRange,
         "\"utf.py\": normalized line range 0..1 is outside the normalized source buffer"},
        // An inconsistent file is reported before a line range of an earlier one.
        {{[&] {
              // Copies of the bad files are renamed so that rev.py's line range error belongs to
              // the earlier file.
              auto file = reversed;
              file.path = "a.py";
              return file;
          }(),
          [&] {
              auto file = gap;
              file.path = "b.py";
              return file;
          }()},
         CorpusErrorKind::SegmentPartition,
         "\"b.py\": normalized segments do not form an exact partition of 3 normalized lines"},
        {{quoted},
         CorpusErrorKind::SegmentPartition,
         "\"it\\'s \\\"q\\\".py\": normalized segments do not form an exact partition of 2 "
         "normalized lines"},
    };
    for (const Case& c : cases) {
        // cases is const, so each call gets a copy of its files rather than moving them.
        auto corpus = build_corpus(c.files);
        ASSERT_FALSE(corpus) << c.message;
        EXPECT_EQ(corpus.error().kind, c.kind) << c.message;
        EXPECT_EQ(corpus.error().message(), c.message);
    }
}

// Preparation hands over each line's hash and each source's line count; a
// file without hashes (or with a stale count of them) is hashed here, and
// either way equal texts meet on one symbol.
TEST(CorpusTest, TakesHashesAndLineCountsFromPreparation) {
    std::vector<PreparedFile> files;
    files.push_back(make_file("a.py", {"x = 1", "y = 2"}));
    // a.py brings a hash for every line, while b.py brings one hash for two lines, so b.py's lines
    // are hashed here.
    files.back().line_hashes = {line_hash("x = 1"), line_hash("y = 2")};
    files.back().source_lines = 3;
    files.push_back(make_file("b.py", {"x = 1", "z = 3"}));
    files.back().line_hashes = {line_hash("x = 1")};
    files.back().source_lines = 1;
    files.push_back(make_file("c.py", {"y = 2"}));
    auto corpus = build_corpus(std::move(files));
    ASSERT_TRUE(corpus) << corpus.error().message();

    // 3 from a.py plus 1 from b.py leaves 1 counted for c.py.
    EXPECT_EQ(corpus->source_lines, 5u);
    // The three distinct texts take symbols 0 to 2, so the separators after a.py, b.py and c.py
    // are 3, 4 and 5.
    EXPECT_EQ(corpus->tokens, (std::vector<uint32_t>{0, 1, 3, 0, 2, 4, 1, 5}));
    for (const PreparedFile& file : corpus->files)
        EXPECT_TRUE(file.line_hashes.empty()) << file.path;
}

// Files handed over one at a time keep their texts where the line table
// can still read them, however many come and however short their texts,
// and whatever count of files the tables are told to expect.
TEST(CorpusBuilderTest, InternsFilesAsTheyComeAndSortsThemWhenOutOfOrder) {
    // The result must not change whatever count of files the builder is told to expect, from none
    // to far more than the 300 added.
    for (const size_t expected_files : {size_t{0}, size_t{1}, size_t{300}, size_t{100000}})
        for (const bool in_order : {true, false}) {
            SCOPED_TRACE(expected_files);
            CorpusBuilder builder(0, expected_files);
            for (int i = 0; i < 300; ++i) {
                // The reversed pass hands files over in descending path order, so finish must sort
                // them.
                const int n = in_order ? i : 299 - i;
                // 1000 + n keeps every name four digits long, so string order is numeric order.
                builder.add(make_file("f" + std::to_string(1000 + n) + ".py",
                                      {"x", "y" + std::to_string(n % 3)}));
            }
            // finish is called on an rvalue; the builder is not used afterwards.
            auto corpus = std::move(builder).finish();
            ASSERT_TRUE(corpus) << corpus.error().message();
            EXPECT_EQ(corpus->distinct_lines, 4u);
            ASSERT_EQ(corpus->tokens.size(), 900u);
            for (size_t f = 0; f < 300; ++f) {
                EXPECT_EQ(corpus->files[f].path, "f" + std::to_string(1000 + f) + ".py");
                // Each file adds three tokens. "x" is 0 everywhere and "y0" to "y2" are 1 to 3 in
                // sorted-file order, even when files arrive reversed. File f's separator is 4 + f,
                // after the four line symbols.
                EXPECT_EQ(corpus->tokens[3 * f], 0u) << f;
                EXPECT_EQ(corpus->tokens[3 * f + 1], f % 3 + 1) << f;
                EXPECT_EQ(corpus->tokens[3 * f + 2], 4 + f) << f;
            }
        }
}

}  // namespace
}  // namespace dovo
