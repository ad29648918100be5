// Developer tool: shows how one Python file is cut into normalized lines.
//
//   dovo_lines [--keep-comments] [--keep-docstrings] [--keep-imports]
//              [--keep-signatures] [--audit] FILE
//
// Prints one row per normalized line (source_line is zero-based), then the
// segments; with --audit nothing is suppressed and the suppression regions
// are listed as well.

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>

#include "preparation/normalize.h"
#include "preparation/source.h"

namespace {

// Indexes a name table by the enumerator's value. The static_assert fails the build if Mixed stops
// being the last enumerator, but it cannot catch enumerators being reordered.
std::string_view context_name(dovo::LineContext context) {
    static constexpr std::string_view kNames[] = {"declarative", "executable", "mixed"};
    static_assert(std::size(kNames) == static_cast<size_t>(dovo::LineContext::Mixed) + 1);
    return kNames[static_cast<size_t>(context)];
}

// Same scheme as context_name, with Function as the last enumerator the table must cover.
std::string_view scope_name(dovo::LineScope scope) {
    static constexpr std::string_view kNames[] = {"module", "class", "function"};
    static_assert(std::size(kNames) == static_cast<size_t>(dovo::LineScope::Function) + 1);
    return kNames[static_cast<size_t>(scope)];
}

// Returns 2, the status main also uses for an unreadable file, so main can return usage()
// directly.
int usage() {
    std::fputs(
        "usage: dovo_lines [--keep-comments] [--keep-docstrings] "
        "[--keep-imports] "
        "[--keep-signatures] [--audit] FILE\n",
        stderr);
    return 2;
}

void print_file(const dovo::PreparedWithRegions& prepared) {
    const dovo::PreparedFile& file = prepared.file;
    std::printf("source_line, context, scope, significant, text\n");
    for (const dovo::NormalizedLine& line : file.lines) {
        // Each line is a [start, end) byte range into the single normalized buffer. It is printed
        // with %.*s because the view carries no terminating NUL.
        std::string_view text(file.normalized.data() + line.start, line.end - line.start);
        // Passing .data() of the name views to %s works because those views point at string
        // literals, which end in NUL.
        std::printf("%u, %s, %s, %s, %.*s\n", line.source_line, context_name(line.context).data(),
                    scope_name(line.scope).data(), line.significant ? "true" : "false",
                    static_cast<int>(text.size()), text.data());
    }
    std::printf("segments:");
    for (const dovo::NormalizedSegment& segment : file.segments) {
        std::printf(" [%u, %u)", segment.start, segment.end);
    }
    std::printf("\n");
    for (const dovo::SuppressionRegion& region : prepared.regions) {
        // A region that has no end_line prints "-" in place of its end.
        std::string end = region.end_line ? std::to_string(*region.end_line) : "-";
        std::printf("suppression region: %u to %s (%s)\n", region.start_line, end.c_str(),
                    dovo::termination_name(region.termination).data());
    }
}

}  // namespace

int main(int argc, char** argv) {
    dovo::NormalizationMode mode;
    dovo::SuppressionMode suppression = dovo::SuppressionMode::Apply;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--keep-comments") {
            mode.ignore_comments = false;
        } else if (arg == "--keep-docstrings") {
            mode.ignore_docstrings = false;
        } else if (arg == "--keep-imports") {
            mode.ignore_imports = false;
        } else if (arg == "--keep-signatures") {
            mode.ignore_signatures = false;
        } else if (arg == "--audit") {
            suppression = dovo::SuppressionMode::Audit;
        } else if (arg.starts_with("--") || !path.empty()) {
            return usage();
        } else {
            path = arg;
        }
    }
    if (path.empty()) return usage();

    dovo::SourceInput input{std::filesystem::path(path)};
    auto text = dovo::read_source_text(input, std::filesystem::path("/"));
    if (!text) {
        std::fprintf(stderr, "error: %s\n", text.error().message().c_str());
        return 2;
    }
    // Read failures exit with 2 and preparation failures with 1, so a caller can tell an
    // unreadable file from one that cannot be prepared.
    auto prepared = dovo::prepare_file_with_mode(path, std::move(*text), mode, suppression);
    if (!prepared) {
        std::fprintf(stderr, "error: %s\n", prepared.error().message().c_str());
        return 1;
    }
    print_file(*prepared);
    return 0;
}
