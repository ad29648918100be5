#pragma once

// Hand-built prepared files for the detection tests and benchmarks: a file
// is a list of line texts, where the text "|" starts a new segment (as a
// suppression region would). A line is significant when it holds a letter,
// digit or "_".

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "preparation/model.h"

namespace dovo {

// Readable failure output for group comparisons.
inline void PrintTo(const Occurrence& o, std::ostream* out) {
    *out << "(" << o.file << ", " << o.start << ", " << o.length << ")";
}

inline void PrintTo(const DuplicateGroup& g, std::ostream* out) {
    *out << "{lines " << g.lines << ", length " << g.length << ", at";
    for (const Occurrence& o : g.occurrences) {
        *out << " ";
        PrintTo(o, out);
    }
    *out << "}";
}

}  // namespace dovo

namespace dovo::testing {

inline bool has_word_character(const std::string& text) {
    for (const char c : text) {
        if (c == '_' || std::isalnum(static_cast<unsigned char>(c)) ||
            static_cast<unsigned char>(c) >= 0x80) {
            return true;
        }
    }
    return false;
}

inline PreparedFile make_file(const std::string& path, const std::vector<std::string>& texts) {
    PreparedFile file;
    file.path = path;
    uint32_t segment_start = 0;
    for (const std::string& text : texts) {
        if (text == "|") {
            const auto count = static_cast<uint32_t>(file.lines.size());
            if (count > segment_start) file.segments.push_back({segment_start, count});
            segment_start = count;
            continue;
        }
        NormalizedLine line;
        line.start = static_cast<uint32_t>(file.normalized.size());
        file.normalized += text;
        line.end = static_cast<uint32_t>(file.normalized.size());
        file.normalized += '\n';
        line.source_line = static_cast<uint32_t>(file.lines.size());
        line.significant = has_word_character(text);
        file.lines.push_back(line);
        file.source += text + "\n";
        ++file.source_lines;
    }
    const auto count = static_cast<uint32_t>(file.lines.size());
    if (count > segment_start) file.segments.push_back({segment_start, count});
    return file;
}

}  // namespace dovo::testing
