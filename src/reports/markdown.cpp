/*
 * Renders a Report as Markdown by appending to one string in a fixed order. The title comes first,
 * then, for incomplete reports, a warning and the processing errors. A no-duplicates verdict
 * follows when there are no findings; otherwise each finding renders with its classification and
 * location headings. The summary metrics come last. Code spans and source fences are sized from
 * the longest backtick run in their text, so embedded backticks cannot close them early.
 */
#include "reports/markdown.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "reports/text.h"

namespace dovo {
namespace {

size_t longest_backtick_run(std::string_view text) {
    size_t longest = 0;
    size_t run = 0;
    for (const char c : text) {
        // Any other character resets the run; for "x``y`z" the runs are 2 then 1, so the result is
        // 2.
        run = c == '`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

std::string_view plural(uint64_t count, std::string_view one, std::string_view many) {
    return count == 1 ? one : many;
}

void append_errors(std::string& out, const Report& report) {
    if (report.errors.empty()) return;
    out += "## Processing errors\n\n";
    for (const OperationalError& error : report.errors) {
        out += "- ";
        // An error without a path renders as the bare message.
        if (error.path) {
            write_inline_code(out, *error.path);
            out += ": ";
        }
        out += error.message();
        out += '\n';
    }
    out += '\n';
}

// A source fence must be longer than any backtick run inside the source, and
// at least the three backticks a fenced block needs.
void append_source_block(std::string& out, std::string_view source) {
    const std::string fence(std::max<size_t>(3, longest_backtick_run(source) + 1), '`');
    out += fence;
    out += "python\n";
    out += source;
    // The closing fence must start its own line.
    if (!source.ends_with('\n')) out += '\n';
    out += fence;
    out += "\n\n";
}

void append_location(std::string& out, const Location& location) {
    // The path and line range go into one code span, for example pkg/a.py:10-13.
    std::string range(location.path.view());
    range += ':';
    append_decimal(range, location.start_line);
    range += '-';
    append_decimal(range, location.end_line);
    out += "### ";
    write_inline_code(out, range);
    out += "\n\n";
    if (location.source) append_source_block(out, *location.source);
}

void append_finding(std::string& out, const Finding& finding) {
    out += "## `";
    out += finding.code;
    out += "` \u2014 ";
    append_decimal(out, finding.lines);
    out += " duplicated ";
    out += plural(finding.lines, "line", "lines");
    out += "\n\n";
    out += "**Context:** ";
    out += context_text(finding.context);
    // Two trailing spaces before each line feed make a Markdown hard break, so the three labels
    // show on separate lines within one paragraph.
    out += "  \n**Scope:** ";
    out += scope_text(finding.scope);
    out += "  \n**Occurrences:** ";
    append_decimal(out, finding.occurrences);
    out += " across ";
    append_decimal(out, finding.files);
    out += ' ';
    out += plural(finding.files, "file", "files");
    out += " _(";
    out += distribution_text(finding.distribution);
    out += ")_\n\n";
    for (const Location& location : finding.locations)
        append_location(out, location);
}

void append_metric(std::string& out, std::string_view label, uint64_t value) {
    out += "- **";
    out += label;
    out += ":** ";
    append_decimal(out, value);
    out += '\n';
}

void append_summary(std::string& out, const Report& report) {
    out += "## Summary\n\n";
    append_metric(out, "Files", report.files);
    append_metric(out, "Source lines", report.source_lines);
    append_metric(out, "Analyzed lines", report.analyzed_lines);
    append_metric(out, "Duplicate groups", report.duplicate_groups);
    append_metric(out, "Duplicate lines", report.duplicate_lines);
    out += "- **Duplication:** ";
    append_fixed2(out, report.duplication_percent);
    out += "%\n";
}

}  // namespace

void write_inline_code(std::string& out, std::string_view text) {
    // With no backticks the fence is one backtick, so empty text gives "``"; a lone "`" gets a
    // two-backtick fence plus padding.
    const std::string fence(longest_backtick_run(text) + 1, '`');
    const bool padded = !text.empty() && (text.front() == '`' || text.back() == '`');
    out += fence;
    if (padded) out += ' ';
    out += text;
    if (padded) out += ' ';
    out += fence;
}

std::string render_markdown(const Report& report) {
    std::string out = "# Dovo duplicate-code report\n\n";
    // The error list renders only for incomplete reports, and its heading is skipped when the list
    // is empty.
    if (!report.complete) {
        out +=
            "> **Warning:** Scan incomplete. Results include only successfully processed "
            "source.\n\n";
        append_errors(out, report);
    }
    if (report.findings.empty()) {
        out += report.complete ? "No duplicate code found.\n\n"
                               : "No duplicate code found in successfully processed source.\n\n";
    }
    for (const Finding& finding : report.findings)
        append_finding(out, finding);
    // The summary comes last, so the document ends with the percentage line and its line feed.
    append_summary(out, report);
    return out;
}

}  // namespace dovo
