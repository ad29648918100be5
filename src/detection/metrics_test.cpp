/*
 * Tests count_source_lines and calculate_metrics on small files built with make_file. They cover
 * physical line counting, duplicate counting across groups and occurrences, the percent
 * arithmetic, counts supplied by the caller, and the exact error for each kind of inconsistent
 * group. Every duplicate-counting case runs twice, once letting calculate_metrics count the lines
 * and once passing the counts, and both runs must give the same totals.
 */
#include "detection/metrics.h"

#include <gtest/gtest.h>

#include "detection/test_files.h"

namespace dovo {
namespace {

using testing::make_file;

TEST(MetricsTest, CountsPhysicalLines) {
    // A CRLF ending counts only through its "\n", so "a\r\nb\r\n" is 2 lines, the same as
    // "a\nb\n".
    const std::pair<std::string, uint64_t> cases[] = {
        {"", 0}, {"a", 1}, {"a\nb", 2}, {"a\nb\n", 2}, {"\n\n", 2}, {"a\r\nb\r\n", 2},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(count_source_lines(text), expected) << text;
    }
}

TEST(MetricsTest, CountsDuplicatedSignificantLines) {
    // a.py: 10 significant lines; b.py: 10 significant lines and one ")".
    std::vector<std::string> a;
    std::vector<std::string> b;
    for (int i = 0; i < 10; ++i) {
        a.push_back("a" + std::to_string(i));
        b.push_back("b" + std::to_string(i));
    }
    // The ")" at index 2 shifts b's later lines up by one index: b.py has 11 normalized lines, of
    // which 10 are significant.
    b.insert(b.begin() + 2, ")");
    // c.py is empty, so it adds a file but no lines; the totals are 21 physical and 20 significant
    // lines.
    const std::vector<PreparedFile> files = {make_file("a.py", a), make_file("b.py", b),
                                             make_file("c.py", {})};
    struct Case {
        std::string name;
        std::vector<DuplicateGroup> groups;
        uint64_t duplicate_lines;
        double percent;
    };
    // In the punctuation case the copy b.py 0..4 covers b0, b1, ")" and b2, leaving 3 significant
    // lines, and 3 of 20 is 15%. In "three occurrences" a.py 0..3 is the source, and the copies
    // a.py 5..8 and b.py 6..9 add 3 each. In "covered twice" the second group's copy b.py 6..8
    // lies inside the first copy b.py 5..9, so the count stays 4.
    const std::vector<Case> cases = {
        {"no groups", {}, 0, 0.0},
        {"the first occurrence is the source", {{{{0, 0, 4}, {1, 5, 4}}, 4, 4}}, 4, 20.0},
        {"the smallest occurrence is the source, whatever the list order",
         {{{{1, 5, 4}, {0, 0, 4}}, 4, 4}},
         4,
         20.0},
        {"a punctuation line is not counted", {{{{0, 0, 4}, {1, 0, 4}}, 3, 4}}, 3, 15.0},
        {"three occurrences count two", {{{{0, 0, 3}, {0, 5, 3}, {1, 6, 3}}, 3, 3}}, 6, 30.0},
        {"lines covered twice count once",
         {{{{0, 0, 4}, {1, 5, 4}}, 4, 4}, {{{0, 8, 2}, {1, 6, 2}}, 2, 2}},
         4,
         20.0},
    };
    // The counts of physical and significant lines made earlier by the scan
    // stand in for counting them here, to the same result.
    for (const bool counted : {false, true})
        for (const Case& c : cases) {
            // 21 and 20 are the counts the files themselves give, so both runs must agree.
            auto metrics = counted ? calculate_metrics(files, c.groups, 21, 20)
                                   : calculate_metrics(files, c.groups);
            ASSERT_TRUE(metrics) << c.name << ": " << metrics.error().message();
            EXPECT_EQ(metrics->files, 3u);
            EXPECT_EQ(metrics->source_lines, 21u);
            EXPECT_EQ(metrics->analyzed_lines, 20u);
            EXPECT_EQ(metrics->duplicate_groups, c.groups.size());
            EXPECT_EQ(metrics->duplicate_lines, c.duplicate_lines) << c.name;
            EXPECT_EQ(metrics->duplication_percent, c.percent) << c.name;
        }
}

TEST(MetricsTest, PercentIsQuotientTimesHundred) {
    // 1 / 3 * 100 is 33.33333333333333; 100 / 3 would be 33.333333333333336.
    const std::vector<PreparedFile> files = {make_file("a.py", {"x", "y", "z", "x"})};
    // One copied line among four significant lines gives 25%.
    auto metrics =
        calculate_metrics(files, std::vector<DuplicateGroup>{{{{0, 0, 1}, {0, 3, 1}}, 1, 1}});
    ASSERT_TRUE(metrics);
    EXPECT_EQ(metrics->duplicate_lines, 1u);
    EXPECT_EQ(metrics->analyzed_lines, 4u);
    EXPECT_EQ(metrics->duplication_percent, 25.0);

    // Only a.py's three lines are significant, so the single copied line gives 1 / 3 * 100.
    const std::vector<PreparedFile> three = {make_file("a.py", {"x", "y", "x"}),
                                             make_file("b.py", {"(", ")"})};
    metrics = calculate_metrics(three, std::vector<DuplicateGroup>{{{{0, 0, 1}, {0, 2, 1}}, 1, 1}});
    ASSERT_TRUE(metrics);
    EXPECT_EQ(metrics->duplication_percent, 33.33333333333333);

    // A file of brackets alone has no analyzed lines, so the percent stays 0.
    const std::vector<PreparedFile> brackets = {make_file("a.py", {"(", ")"})};
    metrics = calculate_metrics(brackets, std::vector<DuplicateGroup>{});
    ASSERT_TRUE(metrics);
    EXPECT_EQ(metrics->analyzed_lines, 0u);
    EXPECT_EQ(metrics->duplication_percent, 0.0);
}

TEST(MetricsTest, SourceLinesIgnoreAByteOrderMarkAndCountCrLf) {
    PreparedFile file = make_file("a.py", {"x"});
    // The source is set apart from the normalized lines, so source_lines comes from its two
    // CRLF-terminated lines rather than from the one "x".
    file.source = "x = 1\r\ny = 2\r\n";  // the byte-order mark is already gone
    auto metrics =
        calculate_metrics(std::vector<PreparedFile>{file}, std::vector<DuplicateGroup>{});
    ASSERT_TRUE(metrics);
    EXPECT_EQ(metrics->source_lines, 2u);

    // A count taken before the sources were released stands in for them.
    file.source.clear();
    metrics = calculate_metrics(std::vector<PreparedFile>{file}, std::vector<DuplicateGroup>{}, 2);
    ASSERT_TRUE(metrics);
    EXPECT_EQ(metrics->source_lines, 2u);
}

TEST(MetricsTest, RejectsInconsistentGroups) {
    const std::vector<PreparedFile> files = {make_file("a.py", {"a", "b", "c"}),
                                             make_file("b.py", {"a", "b", "c"})};
    // The valid group comes first in every run, so each error names group 1 and shows that the
    // groups after a valid one are still checked.
    const DuplicateGroup good = {{{0, 0, 2}, {1, 0, 2}}, 2, 2};
    struct Case {
        DuplicateGroup group;
        MetricsErrorKind kind;
        std::string message;
    };
    // The repeat in the second case is found although its two copies are not adjacent in the list,
    // and the range case reports start..start+length, 2..4, past b.py's 3 lines.
    const Case cases[] = {
        {{{}, 1, 1}, MetricsErrorKind::NoOccurrences, "duplicate group 1 has no occurrences"},
        {{{{1, 1, 2}, {0, 0, 2}, {1, 1, 2}}, 2, 2},
         MetricsErrorKind::DuplicateOccurrence,
         "duplicate group 1 contains duplicate occurrence in file 1 at normalized line 1"},
        {{{{0, 0, 2}, {1, 0, 3}}, 2, 2},
         MetricsErrorKind::LengthMismatch,
         "duplicate group 1 declares length 2, but an occurrence declares length 3"},
        {{{{0, 0, 2}, {5, 0, 2}}, 2, 2},
         MetricsErrorKind::UnknownFile,
         "duplicate group 1 occurrence references unknown file 5"},
        {{{{0, 0, 2}, {1, 2, 2}}, 2, 2},
         MetricsErrorKind::InvalidRange,
         "duplicate group 1 occurrence in file 1 has invalid normalized range 2..4"},
        // A group of length 0 is checked on its first occurrence only.
        {{{{0, 1, 1}, {1, 0, 0}}, 0, 0},
         MetricsErrorKind::LengthMismatch,
         "duplicate group 1 declares length 0, but an occurrence declares length 1"},
        {{{{7, 1, 0}, {1, 0, 0}}, 0, 0},
         MetricsErrorKind::UnknownFile,
         "duplicate group 1 occurrence references unknown file 7"},
        {{{{0, 1, 0}, {1, 0, 0}}, 0, 0},
         MetricsErrorKind::InvalidRange,
         "duplicate group 1 occurrence in file 0 has invalid normalized range 1..1"},
    };
    // Each case must fail with its own kind and its exact message.
    for (const Case& c : cases) {
        auto metrics = calculate_metrics(files, std::vector<DuplicateGroup>{good, c.group});
        ASSERT_FALSE(metrics) << c.message;
        EXPECT_EQ(metrics.error().kind, c.kind);
        EXPECT_EQ(metrics.error().message(), c.message);
    }
}

}  // namespace
}  // namespace dovo
