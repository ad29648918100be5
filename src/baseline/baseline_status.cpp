/*
 * Turns a BaselineComparison into a terminal report or a JSON document, and reduces its debt
 * totals to a process exit code. Both renderers walk the groups, and each group's paths, in the
 * order stored in the comparison. Neither sorts nor adds anything, so every total printed is a
 * summary already held by the comparison or by its group. The JSON side reuses write_counts for
 * path entries and for summaries, so the keys come in the order accepted, active, stale
 * everywhere. Text passes each path through terminal_text, while JSON hands the raw path to the
 * writer.
 */
#include "baseline/baseline_status.h"
#include "common/path_text.h"

#include <utility>

namespace dovo {
namespace {

// Writes three keys into an object the caller has already opened; it neither opens nor closes one.
void write_counts(JsonWriter& writer, uint64_t accepted, uint64_t active, uint64_t stale) {
    writer.key("accepted").unsigned_integer(accepted);
    writer.key("active").unsigned_integer(active);
    writer.key("stale").unsigned_integer(stale);
}

void write_summary(JsonWriter& writer, const DebtCounts& summary) {
    writer.key("summary").begin_object();
    write_counts(writer, summary.accepted, summary.active, summary.stale);
    writer.end_object();
}

}  // namespace

// Every line ends in a newline; with no groups the report is the header and the three totals, four
// lines in all.
std::string render_baseline_status_text(const BaselineComparison& comparison) {
    const DebtCounts& total = comparison.summary;
    std::string out = "Baseline status\n";
    out += "Accepted occurrences: " + std::to_string(total.accepted) + "\n";
    out += "Active occurrences: " + std::to_string(total.active) + "\n";
    out += "Stale occurrences: " + std::to_string(total.stale) + "\n";
    for (const BaselineStatusGroup& group : comparison.groups) {
        // Always "lines": the count is part of a fixed template.
        out += "\n" + group.fingerprint + " (" + std::to_string(group.lines) + " lines)\n";
        for (const BaselineStatusPath& path : group.paths) {
            out += "  " + terminal_text(path.path) + ": accepted " + std::to_string(path.accepted) +
                   ", active " + std::to_string(path.active) + ", stale " +
                   std::to_string(path.stale) + "\n";
        }
    }
    return out;
}

// Key order is schema_version, groups, then the overall summary; each group closes with its own
// summary after its paths array.
Result<std::string, JsonError> render_baseline_status_json(const BaselineComparison& comparison) {
    JsonWriter writer;
    writer.begin_object();
    writer.key("schema_version").unsigned_integer(comparison.schema_version);
    writer.key("groups").begin_array();
    for (const BaselineStatusGroup& group : comparison.groups) {
        writer.begin_object();
        writer.key("fingerprint").string(group.fingerprint);
        writer.key("lines").unsigned_integer(group.lines);
        writer.key("paths").begin_array();
        for (const BaselineStatusPath& path : group.paths) {
            writer.begin_object();
            writer.key("path").string(path.path);
            write_counts(writer, path.accepted, path.active, path.stale);
            writer.end_object();
        }
        writer.end_array();
        write_summary(writer, group.summary);
        writer.end_object();
    }
    writer.end_array();
    write_summary(writer, comparison.summary);
    writer.end_object();
    // finish consumes the writer and yields either the finished text or its JsonError, which is
    // returned unchanged.
    return std::move(writer).finish();
}

// Accepted debt never matters. Active debt fails in either mode, and stale debt fails only under
// StaleDebt::Fail, so counts {5, 0, 2} give 0 with Accept and 1 with Fail.
uint8_t baseline_status_exit_code(const DebtCounts& summary, StaleDebt stale) {
    if (summary.active > 0) return 1;
    if (stale == StaleDebt::Fail && summary.stale > 0) return 1;
    return 0;
}

}  // namespace dovo
