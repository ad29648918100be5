/*
 * Turns a Summary into the summary-only JSON document through one JsonWriter. Keys go out in a
 * fixed order: the version fields, the analysis object, errors, the totals, the three breakdown
 * objects, then hotspots. The whole-document test depends on that order. The analysis object comes
 * from the shared write_analysis_json helper, which also gets the ignore-files flag.
 * write_breakdown writes the context, scope and distribution counts as nested objects, one key per
 * struct member.
 */
#include "reports/summary_json.h"

#include "common/error.h"

namespace dovo {
namespace {

// Each begin_object is paired with an end_object so the writer's nesting stays balanced. The C++
// member class_ is written under the plain key "class".
void write_breakdown(JsonWriter& writer, const Summary& summary) {
    writer.key("context").begin_object();
    writer.key("executable").unsigned_integer(summary.context.executable);
    writer.key("declarative").unsigned_integer(summary.context.declarative);
    writer.key("mixed").unsigned_integer(summary.context.mixed);
    writer.end_object();
    writer.key("scope").begin_object();
    writer.key("function").unsigned_integer(summary.scope.function);
    writer.key("module").unsigned_integer(summary.scope.module);
    writer.key("class").unsigned_integer(summary.scope.class_);
    writer.key("mixed").unsigned_integer(summary.scope.mixed);
    writer.end_object();
    writer.key("distribution").begin_object();
    writer.key("cross_file").unsigned_integer(summary.distribution.cross_file);
    writer.key("same_file").unsigned_integer(summary.distribution.same_file);
    writer.key("hybrid").unsigned_integer(summary.distribution.hybrid);
    writer.end_object();
}

}  // namespace

// The errors and hotspots arrays are written even when their vectors are empty, so a clean scan
// still shows "errors": [] and "hotspots": []. Whatever finish reports, the string or a JsonError,
// is handed back unchanged.
Result<std::string, JsonError> render_summary_json(const Summary& summary) {
    JsonWriter writer;
    writer.begin_object();
    writer.key("schema_version").unsigned_integer(summary.schema_version);
    writer.key("tool_version").string(summary.tool_version);
    writer.key("complete").boolean(summary.complete);
    writer.key("analysis");
    // The "analysis" key is written first, so the object the helper opens becomes its value.
    write_analysis_json(writer, summary.analysis.settings, summary.analysis.ignore_files);
    writer.key("errors").begin_array();
    for (const OperationalError& error : summary.errors)
        write_error_json(writer, error);
    writer.end_array();
    writer.key("files").unsigned_integer(summary.files);
    writer.key("files_with_duplicates").unsigned_integer(summary.files_with_duplicates);
    writer.key("source_lines").unsigned_integer(summary.source_lines);
    writer.key("analyzed_lines").unsigned_integer(summary.analyzed_lines);
    writer.key("duplicate_groups").unsigned_integer(summary.duplicate_groups);
    writer.key("occurrences").unsigned_integer(summary.occurrences);
    writer.key("duplicate_lines").unsigned_integer(summary.duplicate_lines);
    // Written as a JSON number from the stored double, not recomputed here. The tests show 0.0 and
    // 33.33333333333333.
    writer.key("duplication_percent").number(summary.duplication_percent);
    write_breakdown(writer, summary);
    writer.key("hotspots").begin_array();
    for (const Hotspot& hotspot : summary.hotspots) {
        writer.begin_object();
        writer.key("path").string(hotspot.path);
        writer.key("groups").unsigned_integer(hotspot.groups);
        writer.key("occurrences").unsigned_integer(hotspot.occurrences);
        writer.end_object();
    }
    writer.end_array();
    writer.end_object();
    // finish is called on an rvalue, so the writer must not be used after this line.
    return std::move(writer).finish();
}

}  // namespace dovo
