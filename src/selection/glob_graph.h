#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace dovo {

// A set of bytes: bit b of the 256 is set when byte b is in it.
using ByteSet = std::array<uint64_t, 4>;

inline bool has_byte(const ByteSet& set, unsigned char byte) {
    return (set[byte >> 6] >> (byte & 63)) & 1;
}

// One step of a pattern with braces, kept as written: the braces become
// forks between ways through the nodes instead of a list of expanded texts.
enum class GlobNodeKind : uint8_t {
    Byte,     // `byte` exactly
    AnyByte,  // "?": one byte other than "/"
    Class,    // "[...]": one byte in the pattern's class `set`
    Star,     // one "*"; what a run of them means depends on its neighbours
    Fork,     // no byte: goes on at `next` and, when set, at `other`
    End       // the end of the text
};

inline constexpr uint32_t no_glob_node = UINT32_MAX;

struct GlobNode {
    GlobNodeKind kind = GlobNodeKind::End;
    unsigned char byte = 0;
    bool escaped = false;  // a Byte written after "\": such a "/" makes no "**" before it recursive
    uint32_t next = no_glob_node;
    uint32_t other = no_glob_node;  // Fork: the second way
    uint32_t set = 0;               // Class: index into `GlobPattern::sets`
};

// Whether the graph of a pattern with braces, node 0 its start, matches the
// whole subject. All ways through the graph are followed at once, one
// subject byte at a time, so a match costs at most the graph's size per byte
// however many alternatives the braces stand for.
bool graph_matches(std::span<const GlobNode> nodes, std::span<const ByteSet> sets,
                   std::string_view subject);

}  // namespace dovo
