/*
 * PrintTo overloads that googletest uses to print the baseline records when an assertion fails. A
 * path count prints as path:count, a group as its fingerprint, its lines and its occurrences, and
 * a baseline as its version, normalization and groups, each nested record through its own
 * overload.
 */
#pragma once

// Readable failure output for the baseline records in tests.

#include <ostream>

#include "baseline/baseline.h"

namespace dovo {

inline void PrintTo(const BaselinePathCount& entry, std::ostream* out) {
    *out << entry.path << ":" << entry.count;
}

inline void PrintTo(const BaselineGroup& group, std::ostream* out) {
    *out << "{" << group.fingerprint << ", lines " << group.lines << ",";
    for (const BaselinePathCount& entry : group.occurrences) {
        *out << " ";
        PrintTo(entry, out);
    }
    *out << "}";
}

inline void PrintTo(const Baseline& baseline, std::ostream* out) {
    *out << "version " << int{baseline.version} << ", "
         << normalization_text(baseline.normalization) << ", groups [";
    for (const BaselineGroup& group : baseline.groups) {
        *out << " ";
        PrintTo(group, out);
    }
    *out << " ]";
}

}  // namespace dovo
