#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "selection/glob_graph.h"

namespace dovo {

// Whether a path handed to a matcher names a directory.
enum class IsDir : uint8_t { No, Yes };

// Why a pattern line cannot be compiled, in the compiler's words.
struct GlobError {
    std::string text;

    const std::string& message() const { return text; }
    bool operator==(const GlobError&) const = default;
};

enum class GlobTokenKind : uint8_t {
    Literal,       // `literal` bytes exactly
    AnyByte,       // "?": one byte other than "/"
    Star,          // "*": any run of bytes without "/"
    Class,         // "[...]": one byte in `set`, never "/"
    AnyDirs,       // leading "**/": zero or more whole directories
    SlashAnyDirs,  // middle "/**/": one "/", or "/" + directories + "/"
    SlashAnything  // trailing "/**": "/" followed by at least one byte
};

struct GlobToken {
    GlobTokenKind kind = GlobTokenKind::Literal;
    std::string literal;
    ByteSet set{};  // bit b set when byte b is in the class
};

// How a pattern is matched: simple shapes skip the general matcher.
enum class GlobShape : uint8_t {
    Literal,  // the whole subject equals `fixed`
    Suffix,   // "*" followed by literal `fixed`: the subject ends with it, no "/" before
    General
};

// One compiled line of the gitignore pattern format. A line without braces
// becomes a token list for a backtracking matcher, with a memo of failed
// states when it has several wildcards, which keeps every match polynomial.
// A line with braces becomes a graph of nodes over its text as written,
// matched by following all ways through it at once, so its size and the
// cost of a match grow with the text, not with the number of alternatives.
struct GlobPattern {
    std::string text;             // the line as given
    bool negated = false;         // a leading "!": re-includes
    bool directory_only = false;  // a trailing "/": matches directories only
    bool anchored = false;        // holds a "/" other than a trailing one: full relative path
    GlobShape shape = GlobShape::General;
    std::string fixed;              // the literal of the Literal and Suffix shapes
    std::vector<GlobToken> tokens;  // a line without braces
    std::vector<GlobNode> nodes;    // a line with braces; node 0 is the start
    std::vector<ByteSet> sets;      // the classes of `nodes`
};

// Compiles one line. Empty lines and "#" comments give no pattern; an
// unclosed class or brace, or a dangling "\", gives an error.
Result<std::optional<GlobPattern>, GlobError> compile_glob(std::string_view line);

// True when the pattern matches `relative_path` ("/"-separated, relative to
// the directory the pattern belongs to, no "." or empty segments). A
// directory-only pattern never matches a non-directory; negation is ignored
// here (see match_globs).
bool glob_matches(const GlobPattern& pattern, std::string_view relative_path, IsDir is_dir);

enum class GlobVerdict : uint8_t { None, Ignore, Include };

struct GlobMatch {
    GlobVerdict verdict = GlobVerdict::None;
    size_t index = 0;  // the deciding pattern, when verdict is not None
};

// The last pattern of the list that matches decides: Ignore for an ordinary
// pattern, Include for a "!" pattern.
GlobMatch match_globs(std::span<const GlobPattern> patterns, std::string_view relative_path,
                      IsDir is_dir);

}  // namespace dovo
