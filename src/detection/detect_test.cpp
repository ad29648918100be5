/*
 * Tests duplicate detection by checking detect_duplicates against hand-written expected groups on
 * small corpora, and against reference_detect on random, long-run and periodic corpora.
 * reference_detect applies the same rules directly: it enumerates LCP intervals of the corpus
 * tokens and turns each into candidate places. It then filters those places by overlap, file,
 * significant-line count and whether the run could extend left or right, and finally deduplicates,
 * drops contained groups and sorts into report order. The error results, remove_same_file_overlaps
 * and canonicalize_groups are also tested on their own. Expected groups are written as
 * {occurrences, lines, length}, each occurrence as {file, start line, length}.
 */
#include "detection/detect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "detection/suffix.h"
#include "detection/test_files.h"

namespace dovo {
namespace {

using testing::make_file;
using Files = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Files keep their order, so a file's position in `files` is the `file` index used in expected
// occurrences, as the table cases rely on (a.py is 0, b.py is 1).
Corpus corpus_of(const Files& files) {
    std::vector<PreparedFile> prepared;
    for (const auto& [path, lines] : files)
        prepared.push_back(make_file(path, lines));
    auto corpus = build_corpus(std::move(prepared));
    EXPECT_TRUE(corpus) << corpus.error().message();
    return std::move(corpus).value();
}

std::vector<std::string> repeat(const std::string& line, size_t count) {
    return std::vector<std::string>(count, line);
}

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

const std::vector<std::string> kBlock4 = {"a = 1", "b = 2", "c = 3", "d = 4"};
const std::vector<std::string> kBlock5 = {"a = 1", "b = 2", "c = 3", "d = 4", "e = 5"};

TEST(DetectTest, FindsMaximalGroups) {
    // Each case gives the files, the minimum of significant lines, the same-file setting and the
    // groups expected in report order.
    struct Case {
        std::string name;
        Files files;
        uint32_t min_lines;
        SameFile same_file;
        std::vector<DuplicateGroup> expected;
    };
    const std::vector<Case> cases = {
        {"two files share four lines",
         {{"a.py", kBlock4}, {"b.py", kBlock4}},
         4,
         SameFile::Include,
         {{{{0, 0, 4}, {1, 0, 4}}, 4, 4}}},
        {"five shared lines are one group, not also a group of four",
         {{"a.py", concat({{"x"}, kBlock5})},
          {"b.py", kBlock5},
          {"c.py", concat({kBlock5, {"y"}})}},
         4,
         SameFile::Include,
         {{{{0, 1, 5}, {1, 0, 5}, {2, 0, 5}}, 5, 5}}},
        {"eight equal lines split into two non-overlapping halves",
         {{"a.py", repeat("x += 1", 8)}},
         4,
         SameFile::Include,
         {{{{0, 0, 4}, {0, 4, 4}}, 4, 4}}},
        {"a punctuation-only line does not count toward the minimum",
         {{"a.py", {"f(", "a", "b", ")"}}, {"b.py", {"f(", "a", "b", ")"}}},
         4,
         SameFile::Include,
         {}},
        {"but is part of the run",
         {{"a.py", {"f(", "a", "b", ")"}}, {"b.py", {"f(", "a", "b", ")"}}},
         3,
         SameFile::Include,
         {{{{0, 0, 4}, {1, 0, 4}}, 3, 4}}},
        {"a block repeated in one file only is not reported without same-file",
         {{"a.py", concat({kBlock4, {"x"}, kBlock4})}},
         4,
         SameFile::Exclude,
         {}},
        {"and is reported with it",
         {{"a.py", concat({kBlock4, {"x"}, kBlock4})}},
         4,
         SameFile::Include,
         {{{{0, 0, 4}, {0, 5, 4}}, 4, 4}}},
        {"a second file brings all places in without same-file",
         {{"a.py", concat({kBlock4, {"x"}, kBlock4})}, {"b.py", kBlock4}},
         4,
         SameFile::Exclude,
         {{{{0, 0, 4}, {0, 5, 4}, {1, 0, 4}}, 4, 4}}},
        {"a suppression region stops a run",
         {{"a.py", {"a", "b", "|", "c", "d"}}, {"b.py", {"a", "b", "c", "d"}}},
         2,
         SameFile::Include,
         {{{{0, 0, 2}, {1, 0, 2}}, 2, 2}, {{{0, 2, 2}, {1, 2, 2}}, 2, 2}}},
        {"a run inside the places of a longer group is dropped",
         {{"a.py", {"X", "a", "b", "c", "a", "b", "Y"}},
          {"b.py", {"Z", "a", "b", "c", "a", "b", "W"}}},
         2,
         SameFile::Include,
         {{{{0, 1, 5}, {1, 1, 5}}, 5, 5}}},
        {"unless it also occurs elsewhere",
         {{"a.py", {"X", "a", "b", "c", "a", "b", "Y"}},
          {"b.py", {"Z", "a", "b", "c", "a", "b", "W"}},
          {"c.py", {"a", "b"}}},
         2,
         SameFile::Include,
         {{{{0, 1, 2}, {0, 4, 2}, {1, 1, 2}, {1, 4, 2}, {2, 0, 2}}, 2, 2},
          {{{0, 1, 5}, {1, 1, 5}}, 5, 5}}},
        {"seven equal lines: the last kept half-run still extends right",
         {{"a.py", repeat("x", 7)}},
         3,
         SameFile::Include,
         {}},
        {"groups come in order of first occurrence",
         {{"a.py", concat({{"p", "q", "r", "s"}, kBlock4})},
          {"b.py", concat({kBlock4, {"z"}, {"p", "q", "r", "s"}})}},
         4,
         SameFile::Include,
         {{{{0, 0, 4}, {1, 5, 4}}, 4, 4}, {{{0, 4, 4}, {1, 0, 4}}, 4, 4}}},
        {"no repeats", {{"a.py", {"a", "b", "c"}}, {"b.py", {"d"}}}, 1, SameFile::Include, {}},
        {"fewer than two symbols", {{"a.py", {}}}, 1, SameFile::Include, {}},
    };
    // Each case is run twice: once on the corpus as built, and once with its significant-line
    // counts cleared.
    for (const Case& c : cases) {
        Corpus corpus = corpus_of(c.files);
        auto groups = detect_duplicates(corpus, c.min_lines, c.same_file);
        ASSERT_TRUE(groups) << c.name << ": " << groups.error().message();
        EXPECT_EQ(*groups, c.expected) << c.name;
        // A corpus without the builder's count of significant lines is counted
        // by detection itself, to the same groups.
        corpus.significant_before.clear();
        auto counted = detect_duplicates(corpus, c.min_lines, c.same_file);
        ASSERT_TRUE(counted) << c.name << ": " << counted.error().message();
        EXPECT_EQ(*counted, c.expected) << c.name << ", counted by detection";
    }
}

// The detection rules applied literally: every interval expanded, every
// candidate sorted, containment checked against every kept group.
std::vector<DuplicateGroup> reference_detect(const Corpus& corpus, uint32_t min_lines,
                                             SameFile same_file) {
    const auto& t = corpus.tokens;
    const size_t n = t.size();
    // With fewer than two tokens no suffix can repeat.
    if (n < 2) return {};
    // The interval walk below reads lcp[i] as the shared prefix of the suffixes at ranks i-1 and i
    // of sa.
    const auto sa = build_suffix_array(t).value();
    const auto lcp = build_lcp_array(t, sa).value();
    std::vector<LcpInterval> intervals;
    std::vector<std::pair<uint32_t, uint32_t>> stack;
    // Walks the ranks once, keeping a stack of open (left rank, lcp) intervals; the extra step i
    // == n uses lcp 0, so every interval is closed. For lcp values [-,3,1] with n = 3: i=1 pushes
    // (0,3); i=2 pops it as ranks 0..1 and pushes (0,1) with the inherited left bound; i=3 pops
    // (0,1) as ranks 0..2.
    for (size_t i = 1; i <= n; ++i) {
        const uint32_t cur = i < n ? lcp[i] : 0;
        auto lb = static_cast<uint32_t>(i - 1);
        while (!stack.empty() && stack.back().second > cur) {
            const auto top = stack.back();
            stack.pop_back();
            // A place of length lcp has at most lcp significant lines, so intervals shorter than
            // min_lines could never pass the count below.
            if (top.second >= min_lines) {
                intervals.push_back({top.first, static_cast<uint32_t>(i - 1), top.second});
            }
            // The popped interval's left bound passes to the shallower interval that follows,
            // which covers its ranks.
            lb = top.first;
        }
        // An equal lcp joins the open interval instead of opening a nested one.
        if ((stack.empty() && cur != 0) || (!stack.empty() && stack.back().second < cur)) {
            stack.push_back({lb, cur});
        }
    }
    // Token values from distinct_lines upward are not line texts, so no run counts as extensible
    // across them.
    auto line_symbol = [&](size_t p) { return t[p] < corpus.distinct_lines; };
    std::vector<DuplicateGroup> groups;
    for (const LcpInterval& interval : intervals) {
        std::vector<CandidateOccurrence> all;
        // Every rank of the interval is one place of the run, mapped back to file and line through
        // corpus.locations.
        for (uint32_t r = interval.start; r <= interval.end; ++r) {
            const auto& loc = corpus.locations[sa[r]];
            all.push_back({sa[r], loc->file, loc->line, interval.lcp});
        }
        // Places are thinned first, so the count, same-file and extension tests below see only the
        // kept places.
        const auto kept = remove_same_file_overlaps(all);
        if (kept.size() < 2) continue;
        if (same_file == SameFile::Exclude &&
            std::all_of(kept.begin(), kept.end(),
                        [&](const auto& k) { return k.file == kept[0].file; })) {
            continue;
        }
        // The count is taken over the lines of the first kept place only.
        uint32_t significant = 0;
        for (uint32_t i = 0; i < interval.lcp; ++i) {
            significant += corpus.files[kept[0].file].lines[kept[0].line + i].significant;
        }
        if (significant < min_lines) continue;
        // The run is not left-maximal, and is dropped, when the symbol before the first kept place
        // is a line symbol and every other kept place is preceded by that same symbol. A place at
        // position 0 has nothing before it and ends the test.
        const uint32_t p0 = kept[0].position;
        if (p0 != 0 && line_symbol(p0 - 1) &&
            std::all_of(kept.begin() + 1, kept.end(), [&](const auto& k) {
                return k.position > 0 && t[k.position - 1] == t[p0 - 1];
            })) {
            continue;
        }
        // The same test to the right: a0 is just past the first kept place. With seven "x" lines
        // and minimum 3, the length-3 interval keeps places 0 and 3. Both are followed by "x", so
        // the run is dropped and nothing is reported.
        const size_t a0 = p0 + interval.lcp;
        if (a0 < n && line_symbol(a0) &&
            std::all_of(kept.begin() + 1, kept.end(), [&](const auto& k) {
                const size_t a = k.position + interval.lcp;
                return a < n && t[a] == t[a0];
            })) {
            continue;
        }
        DuplicateGroup group;
        for (const auto& k : kept)
            group.occurrences.push_back({k.file, k.line, interval.lcp});
        group.lines = significant;
        group.length = interval.lcp;
        groups.push_back(group);
    }
    // Longest first, so any group that could contain this one is already kept when it is checked;
    // equal groups become adjacent for unique.
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
        if (a.length != b.length) return a.length > b.length;
        if (a.lines != b.lines) return a.lines > b.lines;
        return a.occurrences < b.occurrences;
    });
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    std::vector<DuplicateGroup> kept;
    // Checking only kept groups suffices because containment is transitive: a group inside a
    // dropped group is also inside the longer group that dropped it.
    for (const auto& g : groups) {
        const bool contained = std::any_of(kept.begin(), kept.end(), [&](const auto& k) {
            return k.length > g.length &&
                   std::all_of(g.occurrences.begin(), g.occurrences.end(), [&](const auto& o) {
                       return std::any_of(k.occurrences.begin(), k.occurrences.end(),
                                          [&](const auto& ko) {
                                              return ko.file == o.file && ko.start <= o.start &&
                                                     ko.start + k.length >= o.start + g.length;
                                          });
                   });
        });
        if (!contained) kept.push_back(g);
    }
    // Groups tied on first occurrence, length and occurrences keep the earlier sort's order, which
    // put more significant lines first.
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
        if (a.occurrences[0] != b.occurrences[0]) return a.occurrences[0] < b.occurrences[0];
        if (a.length != b.length) return a.length > b.length;
        return a.occurrences < b.occurrences;
    });
    return kept;
}

// Random corpora over a few line texts, some of them long and repetitive so
// that intervals with many places take the successor-chaining path, and in
// every third round lines that occur once, which cut the repeated stretches
// short (some of them only once others are set aside).
TEST(DetectTest, MatchesLiteralRulesOnRandomCorpora) {
    // A fixed seed makes every run generate the same corpora, so a failing round can be
    // reproduced.
    std::mt19937 random(2024);
    const std::vector<std::string> texts = {"x", "y = 1", ")", "z", "]"};
    // Keeps counting across rounds, so each "u" line text occurs only once in the whole test.
    size_t unique = 0;
    for (int round = 0; round < 300; ++round) {
        Files files;
        const size_t file_count = 1 + random() % 4;
        // Most lines come from the first `alphabet` texts and one in nine from all five, so
        // corpora range from one repeated line to a mix with punctuation-only lines.
        const uint32_t alphabet = 1 + random() % 4;
        // Every fifth round allows up to 299 draws per file, the others up to 39; a draw may add a
        // "|" marker and a unique line before its text.
        const size_t max_lines = round % 5 == 0 ? 300 : 40;
        const bool with_unique = round % 3 == 1;
        for (size_t f = 0; f < file_count; ++f) {
            std::vector<std::string> lines;
            const size_t count = random() % max_lines;
            for (size_t i = 0; i < count; ++i) {
                if (random() % 23 == 0) lines.push_back("|");
                if (with_unique && random() % 4 == 0)
                    lines.push_back("u" + std::to_string(unique++));
                lines.push_back(random() % 9 == 0 ? texts[random() % texts.size()]
                                                  : texts[random() % alphabet]);
            }
            files.push_back({"f" + std::to_string(f) + ".py", lines});
        }
        const Corpus corpus = corpus_of(files);
        // Each corpus is checked for three minimums and both same-file settings.
        for (uint32_t min_lines : {1u, 2u, 4u}) {
            for (SameFile same_file : {SameFile::Include, SameFile::Exclude}) {
                auto groups = detect_duplicates(corpus, min_lines, same_file);
                ASSERT_TRUE(groups) << groups.error().message();
                ASSERT_EQ(*groups, reference_detect(corpus, min_lines, same_file))
                    << "round " << round << " min_lines " << min_lines;
            }
        }
    }
}

// Runs of one line long enough that places of a run length lie in many
// files and far apart: 601 lines (a prime, so most run lengths leave a
// remainder) in ten files, and 130 lines in an eleventh.
TEST(DetectTest, MatchesLiteralRulesOnLongRunsInManyFiles) {
    Files files;
    for (int f = 0; f < 10; ++f) {
        const std::string id = std::to_string(f);
        // The unique first and last lines of each file keep its stretch of "x" from extending into
        // other files' stretches.
        files.push_back({"f" + id + ".py", concat({{"a" + id}, repeat("x", 601), {"b" + id}})});
    }
    files.push_back({"g.py", concat({{"c"}, repeat("x", 130), {"d"}})});
    const Corpus corpus = corpus_of(files);
    auto groups = detect_duplicates(corpus, 4, SameFile::Include);
    ASSERT_TRUE(groups);
    ASSERT_EQ(*groups, reference_detect(corpus, 4, SameFile::Include));

    DuplicateGroup whole_runs{{}, 601, 601};
    DuplicateGroup short_run{{}, 130, 130};
    for (uint32_t f = 0; f < 10; ++f) {
        whole_runs.occurrences.push_back({f, 1, 601});
        for (uint32_t start : {1u, 131u, 261u, 391u})
            short_run.occurrences.push_back({f, start, 130});
    }
    // g.py's place is bounded by "c" and "d", so the run cannot extend, and it lies outside the
    // 601-line group, so the group is not contained.
    short_run.occurrences.push_back({10, 1, 130});
    EXPECT_NE(std::find(groups->begin(), groups->end(), whole_runs), groups->end());
    EXPECT_NE(std::find(groups->begin(), groups->end(), short_run), groups->end());
}

// A line pattern repeated to `count` lines: period 1, 2, 3 or 4 as the
// pattern is long.
std::vector<std::string> cycle(const std::vector<std::string>& pattern, size_t count) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < count; ++i)
        lines.push_back(pattern[i % pattern.size()]);
    return lines;
}

// Stretches of a short period long enough that their run lengths have more
// places than are sorted outright, so that their places are taken a stretch
// at a time: the period and the stretch ends decide which places are kept
// and whether the run extends.
TEST(DetectTest, MatchesLiteralRulesOnPeriodicStretches) {
    const std::vector<std::string> one = {"x"};
    const std::vector<std::string> two = {"x", "y"};
    const std::vector<std::string> three = {"x", "y", "z"};
    // Starts again with "x" one line into its period, as a place that only
    // just overlaps the stretch end can.
    const std::vector<std::string> three_xxy = {"x", "x", "y"};
    // "x" falls at two offsets of this period, so matches start twice per period.
    const std::vector<std::string> four = {"x", "y", "x", "z"};
    struct Case {
        std::string name;
        Files files;
    };
    std::vector<Case> cases = {
        {"one line alone", {{"a.py", repeat("x", 200)}}},
        {"one line between others", {{"a.py", concat({{"h"}, repeat("x", 201), {"t"}})}}},
        {"one line, a run on each side of another line",
         {{"a.py", concat({repeat("x", 150), {"m"}, repeat("x", 97)})}}},
        {"one line, a run on each side of a segment end",
         {{"a.py", concat({repeat("x", 150), {"|"}, repeat("x", 151)})}}},
        {"two lines alone", {{"a.py", cycle(two, 301)}}},
        {"two lines between others", {{"a.py", concat({{"y"}, cycle(two, 300), {"x"}})}}},
        {"two lines ending in a run of one",
         {{"a.py", concat({cycle(two, 201), repeat("x", 90)})}}},
        {"three lines", {{"a.py", concat({{"h"}, cycle(three, 400), {"x"}})}}},
        {"three lines that start twice within the period",
         {{"a.py", concat({cycle(three_xxy, 302), {"x", "x"}})}}},
        {"a stretch that starts one line before another ends",
         {{"a.py", concat({cycle(three_xxy, 61), cycle(three_xxy, 131)})},
          {"b.py", cycle(three_xxy, 71)}}},
        {"four lines, with runs as short as one period",
         {{"a.py", concat({{"z"}, cycle(four, 403), {"y"}})}}},
        {"runs of one line of several lengths in several files",
         {{"a.py", concat({{"a"}, repeat("x", 97), {"b"}})},
          {"b.py", repeat("x", 130)},
          {"c.py", concat({repeat("x", 131), {"c"}, cycle(two, 120)})},
          {"d.py", concat({{"y"}, repeat("x", 64)})}}},
        {"periods one to three, one per file",
         {{"a.py", cycle(three, 150)}, {"b.py", cycle(two, 151)}, {"c.py", cycle(one, 152)}}},
    };
    Files short_runs;  // stretches just longer than the shortest runs, in many files
    for (size_t f = 0; f < 40; ++f) {
        short_runs.push_back(
            {"s" + std::to_string(f) + ".py",
             concat(
                 {{"u" + std::to_string(f)}, repeat("x", 9 + f % 3), {"v" + std::to_string(f)}})});
    }
    cases.push_back({"runs just over the minimum in many files", short_runs});

    for (const Case& c : cases) {
        const Corpus corpus = corpus_of(c.files);
        // Each case is checked for five minimums and both same-file settings.
        for (uint32_t min_lines : {1u, 2u, 3u, 4u, 6u}) {
            for (SameFile same_file : {SameFile::Include, SameFile::Exclude}) {
                auto groups = detect_duplicates(corpus, min_lines, same_file);
                ASSERT_TRUE(groups) << groups.error().message();
                ASSERT_EQ(*groups, reference_detect(corpus, min_lines, same_file))
                    << c.name << ", min_lines " << min_lines << ", same-file "
                    << (same_file == SameFile::Include ? "on" : "off");
            }
        }
    }
}

TEST(DetectTest, Errors) {
    const Corpus corpus = corpus_of({{"a.py", kBlock4}, {"b.py", kBlock4}});
    // A minimum of zero fails with kind MinLines and this message.
    auto zero = detect_duplicates(corpus, 0, SameFile::Include);
    ASSERT_FALSE(zero);
    EXPECT_EQ(zero.error().kind, DetectErrorKind::MinLines);
    EXPECT_EQ(zero.error().message(), "min-lines must be at least 1");

    // A corpus whose positions do not map back to lines: the second file's
    // last location claims line 2 instead of 3.
    Corpus broken = corpus_of({{"a.py", kBlock4}, {"b.py", kBlock4}});
    broken.locations[8] = CorpusLocation{1, 2};
    auto mismatched = detect_duplicates(broken, 4, SameFile::Include);
    ASSERT_FALSE(mismatched);
    EXPECT_EQ(mismatched.error().kind, DetectErrorKind::NotContiguous);
    EXPECT_EQ(mismatched.error().message(),
              "corpus position 5 with length 4 does not map to a contiguous normalized source "
              "range");

    // A copy of a valid corpus with one location fewer than it has tokens; only the failure is
    // checked, not its kind.
    Corpus short_locations = corpus;
    short_locations.locations.pop_back();
    EXPECT_FALSE(detect_duplicates(short_locations, 4, SameFile::Include));
}

TEST(DetectTest, RemovesOverlapsInsideOneFileOnly) {
    using C = CandidateOccurrence;
    // Given out of order; file 0 has places at lines 0, 2 (overlaps 0), 4
    // (touches 0's end) and 5 (overlaps 4); file 1 at line 1.
    const std::vector<C> input = {
        {14, 1, 1, 4}, {4, 0, 4, 4}, {2, 0, 2, 4}, {5, 0, 5, 4}, {0, 0, 0, 4}};
    const std::vector<C> expected = {{0, 0, 0, 4}, {4, 0, 4, 4}, {14, 1, 1, 4}};
    EXPECT_EQ(remove_same_file_overlaps(input), expected);
}

TEST(DetectTest, CanonicalizationDropsContainedGroupsAndOrdersTheRest) {
    using G = DuplicateGroup;
    struct Case {
        std::string name;
        std::vector<G> input;
        std::vector<G> expected;
    };
    // In "contained", {0,2,2} lies in {0,1,4} (1 <= 2, 1 + 4 >= 2 + 2) and {1,3,2} in {1,2,4}. In
    // "sticking out", {0,4,2} would need 1 + 4 >= 4 + 2, which fails. "Equal lengths" keeps both
    // groups because containment needs a strictly longer group.
    const std::vector<Case> cases = {
        {"contained in a longer group",
         {{{{0, 2, 2}, {1, 3, 2}}, 2, 2}, {{{0, 1, 4}, {1, 2, 4}}, 4, 4}},
         {{{{0, 1, 4}, {1, 2, 4}}, 4, 4}}},
        {"one place outside keeps it",
         {{{{0, 2, 2}, {1, 3, 2}, {2, 0, 2}}, 2, 2}, {{{0, 1, 4}, {1, 2, 4}}, 4, 4}},
         {{{{0, 1, 4}, {1, 2, 4}}, 4, 4}, {{{0, 2, 2}, {1, 3, 2}, {2, 0, 2}}, 2, 2}}},
        {"a place sticking out past the longer group's end keeps it",
         {{{{0, 4, 2}, {1, 3, 2}}, 2, 2}, {{{0, 1, 4}, {1, 2, 4}}, 4, 4}},
         {{{{0, 1, 4}, {1, 2, 4}}, 4, 4}, {{{0, 4, 2}, {1, 3, 2}}, 2, 2}}},
        {"equal lengths never remove each other",
         {{{{0, 0, 3}, {1, 0, 3}}, 3, 3}, {{{0, 0, 3}, {1, 0, 3}}, 2, 3}},
         {{{{0, 0, 3}, {1, 0, 3}}, 3, 3}, {{{0, 0, 3}, {1, 0, 3}}, 2, 3}}},
        {"repeats are removed",
         {{{{0, 0, 3}, {1, 0, 3}}, 3, 3}, {{{0, 0, 3}, {1, 0, 3}}, 3, 3}},
         {{{{0, 0, 3}, {1, 0, 3}}, 3, 3}}},
        {"inside a group that is itself dropped",
         {{{{0, 3, 2}, {1, 3, 2}}, 2, 2},
          {{{0, 2, 4}, {1, 2, 4}}, 4, 4},
          {{{0, 0, 8}, {1, 0, 8}}, 8, 8}},
         {{{{0, 0, 8}, {1, 0, 8}}, 8, 8}}},
        // First occurrences compare as whole occurrences, length included.
        {"order: by first occurrence",
         {{{{1, 0, 4}, {2, 0, 4}}, 4, 4},
          {{{0, 5, 4}, {2, 9, 4}}, 4, 4},
          {{{0, 5, 6}, {3, 0, 6}}, 6, 6}},
         {{{{0, 5, 4}, {2, 9, 4}}, 4, 4},
          {{{0, 5, 6}, {3, 0, 6}}, 6, 6},
          {{{1, 0, 4}, {2, 0, 4}}, 4, 4}}},
        {"then by occurrences",
         {{{{0, 0, 3}, {2, 0, 3}}, 3, 3}, {{{0, 0, 3}, {1, 0, 3}}, 3, 3}},
         {{{{0, 0, 3}, {1, 0, 3}}, 3, 3}, {{{0, 0, 3}, {2, 0, 3}}, 3, 3}}},
    };
    // Each case is run alone, so contained groups can only be dropped by groups in the same input.
    for (const Case& c : cases) {
        EXPECT_EQ(canonicalize_groups(c.input), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace dovo
