/*
 * Checks derive_suppression_regions on small texts and checks the two termination names. Events
 * are found by a plain text search for the two comment spellings. Each case gives the regions
 * expected, with their 1-based physical lines.
 */
#include "preparation/suppression.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dovo {
namespace {

// Events at every "# dovo: disable" / "# dovo: enable" of the text, as the
// analysis would report them.
std::vector<SuppressionEvent> events_of(const std::string& text) {
    std::vector<SuppressionEvent> events;
    // Searching again from at + 1 finds each "# dovo: " once. The 15 and 14 are the lengths of the
    // disable and enable spellings. Each event's offset is its "#", which lies on the comment's
    // own line.
    for (size_t at = text.find("# dovo: "); at != text.npos; at = text.find("# dovo: ", at + 1)) {
        if (text.compare(at, 15, "# dovo: disable") == 0) events.push_back({uint32_t(at), false});
        if (text.compare(at, 14, "# dovo: enable") == 0) events.push_back({uint32_t(at), true});
    }
    return events;
}

// The `end` string follows every line, the last one included.
std::string lines_of(const std::vector<std::string>& lines, const std::string& end = "\n") {
    std::string text;
    for (const std::string& line : lines)
        text += line + end;
    return text;
}

struct RegionCase {
    const char* name;
    std::string text;
    std::vector<SuppressionRegion> expected;
};

const auto kEnable = SuppressionTermination::Enable;
const auto kEof = SuppressionTermination::Eof;

TEST(SuppressionRegions, StateMachineOverPhysicalLines) {
    const std::vector<RegionCase> cases = {
        {"no comments", "x = 1\ny = 2\n", {}},
        {"empty text", "", {}},
        {"disable 3 enable 7",
         lines_of({"a", "b", "# dovo: disable", "c", "d", "e", "# dovo: enable", "f"}),
         {{3, 7, kEnable}}},
        {"second disable inside a region is ignored",
         lines_of({"a", "b", "# dovo: disable", "c", "x  # dovo: disable", "d", "# dovo: enable"}),
         {{3, 7, kEnable}}},
        {"enable outside a region is ignored",
         lines_of({"a", "# dovo: enable", "b", "# dovo: disable", "c"}),
         {{4, std::nullopt, kEof}}},
        {"disable on a last line without final newline",
         "a\nb\nx = 1  # dovo: disable",
         {{3, std::nullopt, kEof}}},
        {"two regions in a row",
         lines_of({"# dovo: disable", "# dovo: enable", "# dovo: disable", "a", "# dovo: enable"}),
         {{1, 2, kEnable}, {3, 5, kEnable}}},
        {"CRLF and a lone CR count as in normalization",
         "a\r\nb\rc  # dovo: disable\r\nd\r\n# dovo: enable\r\n",
         {{2, 4, kEnable}}},
        {"blank lines are numbered too",
         "\n\n# dovo: disable\n\n# dovo: enable",
         {{3, 5, kEnable}}},
    };
    for (const RegionCase& c : cases) {
        auto events = events_of(c.text);
        auto regions = derive_suppression_regions(c.text, events);
        ASSERT_TRUE(regions.ok()) << c.name;
        EXPECT_EQ(*regions, c.expected) << c.name;
    }
}

TEST(SuppressionRegions, TerminationNames) {
    EXPECT_EQ(termination_name(kEnable), "enable");
    EXPECT_EQ(termination_name(kEof), "eof");
}

}  // namespace
}  // namespace dovo
