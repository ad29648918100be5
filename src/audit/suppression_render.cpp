/*
 * Turns a SuppressionStatus into its JSON document or its text listing, and a SuppressionSummary
 * into the boxed table a text scan ends with. The JSON side writes through one JsonWriter in a
 * fixed key order, with write_analysis and write_region nesting objects inside the top-level one.
 * The text side builds strings directly: line_range is shared by the region lines, while repeated
 * and right_aligned size the box.
 */
#include "audit/suppression_render.h"
#include "common/path_text.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace dovo {
namespace {

// Keys are written in the order the JSON test fixes; exclude patterns keep their stored order.
void write_analysis(JsonWriter& writer, const SuppressionAnalysis& analysis) {
    writer.begin_object();
    writer.key("min_lines").unsigned_integer(analysis.min_lines);
    writer.key("ignore_comments").boolean(analysis.ignore_comments);
    writer.key("ignore_docstrings").boolean(analysis.ignore_docstrings);
    writer.key("ignore_imports").boolean(analysis.ignore_imports);
    writer.key("ignore_signatures").boolean(analysis.ignore_signatures);
    writer.key("same_file").boolean(analysis.same_file);
    writer.key("hidden").boolean(analysis.hidden);
    writer.key("exclude").begin_array();
    for (const std::string& pattern : analysis.exclude)
        writer.string(pattern);
    writer.end_array();
    writer.key("ignore_files").boolean(analysis.ignore_files);
    writer.end_object();
}

void write_region(JsonWriter& writer, const SuppressionStatusRegion& region) {
    writer.begin_object();
    writer.key("path").string(region.path);
    writer.key("start_line").unsigned_integer(region.start_line);
    // The key is written before the branch, so either a number or null becomes its value; a region
    // running to the end of the file has no end line.
    writer.key("end_line");
    if (region.end_line) {
        writer.unsigned_integer(*region.end_line);
    } else {
        writer.null();
    }
    writer.key("termination").string(termination_name(region.termination));
    writer.key("status").string(status_kind_name(region.status));
    writer.end_object();
}

std::string line_range(const SuppressionStatusRegion& region) {
    std::string range = std::to_string(region.start_line) + "-";
    // A closed region reads as '3-7', an open one as '12-EOF'.
    range += region.end_line ? std::to_string(*region.end_line) : "EOF";
    return range;
}

// Counts pieces, not bytes, so repeating the multi-byte '─' three times gives three characters on
// screen.
std::string repeated(std::string_view piece, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

std::string right_aligned(uint64_t count, size_t width) {
    std::string digits = std::to_string(count);
    // Pads with spaces up to width. The min keeps the pad count from underflowing when the digits
    // are already wider, in which case they come back unpadded.
    return std::string(width - std::min(width, digits.size()), ' ') + digits;
}

}  // namespace

Result<std::string, JsonError> render_suppression_status_json(const SuppressionStatus& status) {
    JsonWriter writer;
    writer.begin_object();
    writer.key("schema_version").unsigned_integer(status.schema_version);
    writer.key("tool_version").string(status.tool_version);
    writer.key("files").unsigned_integer(status.files);
    writer.key("analysis");
    write_analysis(writer, status.analysis);
    writer.key("summary").begin_object();
    writer.key("total").unsigned_integer(status.summary.total);
    writer.key("active").unsigned_integer(status.summary.active);
    writer.key("stale").unsigned_integer(status.summary.stale);
    writer.end_object();
    writer.key("regions").begin_array();
    for (const SuppressionStatusRegion& region : status.regions)
        write_region(writer, region);
    writer.end_array();
    writer.end_object();
    // finish can fail; its JsonError is passed up unchanged, and only a successful document gets
    // the trailing newline.
    auto text = std::move(writer).finish();
    if (!text) return fail(std::move(text).error());
    text->push_back('\n');
    return std::move(*text);
}

std::string render_suppression_status_text(const SuppressionStatus& status) {
    std::string out = "Suppression status\n";
    out += "Files: " + std::to_string(status.files) + "\n";
    out += "Total suppressions: " + std::to_string(status.summary.total) + "\n";
    out += "Active suppressions: " + std::to_string(status.summary.active) + "\n";
    out += "Stale suppressions: " + std::to_string(status.summary.stale) + "\n";
    for (const SuppressionStatusRegion& region : status.regions) {
        out += status_kind_name(region.status);
        out += ": " + terminal_text(region.path) + ":" + line_range(region) + " (";
        out += termination_name(region.termination);
        out += ")\n";
    }
    return out;
}

std::string render_suppression_summary_text(const SuppressionSummary& summary) {
    // Labels are padded to six characters, so with the surrounding spaces the first column always
    // matches the fixed rule of eight '─'.
    const std::array<std::pair<std::string_view, uint64_t>, 3> rows = {{
        {"Total ", summary.total},
        {"Active", summary.active},
        {"Stale ", summary.stale},
    }};
    // width is the digit count of the largest count. For example, {12, 3, 9} gives 2, so 3 and 9
    // print as ' 3' and ' 9', and the rule has two '─' plus one on each side for the padding
    // spaces.
    size_t width = 0;
    for (const auto& [label, count] : rows)
        width = std::max(width, std::to_string(count).size());
    const std::string rule = repeated("─", width);
    std::string out = "Suppressions\n\n";
    out += "┌────────┬─" + rule + "─┐\n";
    for (const auto& [label, count] : rows) {
        out += "│ ";
        out += label;
        out += " │ " + right_aligned(count, width) + " │\n";
    }
    out += "└────────┴─" + rule + "─┘\n";
    return out;
}

}  // namespace dovo
