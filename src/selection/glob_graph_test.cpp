#include "selection/glob_graph.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "selection/glob.h"

namespace dovo {
namespace {

// The plain texts the braces of `text` stand for, written out one by one
// (the patterns they are used on hold no classes).
std::vector<std::string> written_out(std::string_view text) {
    size_t open = 0;
    while (open < text.size() && text[open] != '{')
        open += text[open] == '\\' ? size_t{2} : size_t{1};
    if (open >= text.size()) return {std::string(text)};
    std::vector<std::string_view> choices;
    size_t depth = 0;
    size_t start = open + 1;
    size_t close = open + 1;
    for (;; ++close) {
        const char c = text[close];
        if (c == '\\') {
            ++close;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && depth > 0) {
            --depth;
        } else if ((c == '}' || c == ',') && depth == 0) {
            choices.push_back(text.substr(start, close - start));
            start = close + 1;
            if (c == '}') break;
        }
    }
    std::vector<std::string> texts;
    for (const std::string_view choice : choices) {
        for (const std::string& head : written_out(choice)) {
            for (const std::string& tail : written_out(text.substr(close + 1))) {
                texts.push_back(std::string(text.substr(0, open)) + head + tail);
            }
        }
    }
    return texts;
}

// A random pattern of pieces that meet at brace edges in every way: stars
// next to stars, slashes next to stars, escaped slashes, empty alternatives.
std::string random_pattern(std::mt19937& random, int depth) {
    static const char* const pieces[] = {"a", "b", "/", "/", "*", "*", "?", "\\/", "[ab]"};
    std::string text;
    for (int count = static_cast<int>(random() % 5); count > 0; --count) {
        if (depth < 3 && random() % 4 == 0) {
            text += '{';
            for (int choice = static_cast<int>(random() % 3); choice >= 0; --choice) {
                text += random_pattern(random, depth + 1);
                if (choice > 0) text += ',';
            }
            text += '}';
        } else {
            text += pieces[random() % std::size(pieces)];
        }
    }
    return text;
}

TEST(GlobBraces, MatchAsTheWrittenOutAlternativesDo) {
    std::mt19937 random(7);
    int compared = 0;
    for (int round = 0; round < 5000; ++round) {
        const std::string pattern = (random() % 4 == 0 ? "/{" : "{") + random_pattern(random, 1) +
                                    "}" + random_pattern(random, 1);
        auto compiled = compile_glob(pattern);
        // A line ending in "\\/" loses its "/" and is a dangling escape.
        if (!compiled || !compiled->has_value()) continue;
        // The rules for a whole line (a leading or trailing "/" and whether a
        // "/" anchors) come from the line as written; each alternative is
        // compared as a body under the same rules, where they leave it alone.
        const bool anchored = (**compiled).anchored;
        std::vector<GlobPattern> alternatives;
        for (const std::string& text : written_out(pattern.substr(pattern.front() == '/'))) {
            if (text.empty() || text.front() == '/' || text.back() == '/') break;
            auto plain = compile_glob(anchored ? "/" + text : text);
            ASSERT_TRUE(plain && plain->has_value()) << text;
            alternatives.push_back(std::move(**plain));
        }
        if (alternatives.size() != written_out(pattern.substr(pattern.front() == '/')).size()) {
            continue;
        }
        ++compared;
        for (int probe = 0; probe < 40; ++probe) {
            std::string subject;
            for (int length = static_cast<int>(random() % 9); length > 0; --length)
                subject += "ab//"[random() % 4];
            for (const IsDir is_dir : {IsDir::No, IsDir::Yes}) {
                bool expected = false;
                for (const GlobPattern& alternative : alternatives)
                    expected = expected || glob_matches(alternative, subject, is_dir);
                EXPECT_EQ(glob_matches(**compiled, subject, is_dir), expected)
                    << "pattern " << pattern << " path " << subject;
            }
        }
    }
    EXPECT_GT(compared, 2000);
}

}  // namespace
}  // namespace dovo
