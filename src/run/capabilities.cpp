/*
 * Builds one fixed JSON object from the version constants and the lists of supported report
 * formats and features, then serialises it with write_json; nothing in it depends on the
 * arguments, the environment or the input of a run.
 */
#include "run/capabilities.h"

namespace dovo {

Result<std::string, JsonError> render_capabilities_json() {
    JsonValue document = JsonValue::object();
    // Keys come out in the order they are set here, not sorted, and the test compares the text
    // byte for byte, so adding, renaming or reordering a key also means changing that test.
    document.set("schema_version", capabilities_schema_version)
        .set("tool_version", tool_version)
        .set("report_schema_versions", JsonArray{report_schema_version})
        .set("baseline_schema_versions", JsonArray{baseline_file_version})
        .set("error_schema_versions", JsonArray{error_schema_version})
        .set("finding_fingerprint_versions", JsonArray{finding_fingerprint_version})
        .set("formats", JsonArray{"json", "markdown", "sarif", "text"})
        .set("features",
             JsonArray{"baseline-prune", "baseline-status", "focus", "keep-going", "multi-report",
                       "no-fail-on-findings", "stdin-path", "workers-auto"});
    // A JsonError from the writer is returned as it is, not turned into text.
    return write_json(document);
}

}  // namespace dovo
