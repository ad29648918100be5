/*
 * Builds and renders OperationalError: kind_name gives each kind's JSON name, stage_error joins a
 * stage prefix and a detail into one message, and render_error_json wraps write_error_json in a
 * document that also carries the schema and tool versions.
 */
#include "common/error.h"

#include <utility>

#include "common/version.h"

namespace dovo {

std::string_view kind_name(OperationalErrorKind kind) {
    switch (kind) {
        case OperationalErrorKind::Configuration:
            return "configuration";
        case OperationalErrorKind::Discovery:
            return "discovery";
        case OperationalErrorKind::Read:
            return "read";
        case OperationalErrorKind::Parse:
            return "parse";
        case OperationalErrorKind::Normalization:
            return "normalization";
        case OperationalErrorKind::Baseline:
            return "baseline";
        case OperationalErrorKind::Output:
            return "output";
        case OperationalErrorKind::Internal:
            return "internal";
    }
    // Reached only for a value outside the enumerators, such as a cast byte, which falls back to
    // the internal name.
    return "internal";
}

OperationalError make_operational_error(OperationalErrorKind kind, std::string message,
                                        std::optional<std::string> path) {
    return OperationalError{std::move(message), std::move(path), kind};
}

OperationalError stage_error(OperationalErrorKind kind, std::string_view prefix,
                             std::string_view detail) {
    // Example: prefix "failed to load baseline: " and detail "bad quote" give "failed to load
    // baseline: bad quote"; the separator must come with the prefix, since nothing is added
    // between them.
    std::string message(prefix);
    message += detail;
    return make_operational_error(kind, std::move(message));
}

void write_error_json(JsonWriter& writer, const OperationalError& error) {
    writer.begin_object();
    writer.key("kind").string(kind_name(error.kind));
    writer.key("message").string(error.message());
    if (error.path) writer.key("path").string(*error.path);
    writer.end_object();
}

Result<std::string, JsonError> render_error_json(const OperationalError& error) {
    JsonWriter writer;
    writer.begin_object();
    writer.key("schema_version").unsigned_integer(error_schema_version);
    writer.key("tool_version").string(tool_version);
    // A bare key whose value is the nested object that write_error_json opens next.
    writer.key("error");
    write_error_json(writer, error);
    writer.end_object();
    return std::move(writer).finish();
}

}  // namespace dovo
