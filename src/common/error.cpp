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
    return "internal";
}

OperationalError make_operational_error(OperationalErrorKind kind, std::string message,
                                        std::optional<std::string> path) {
    return OperationalError{std::move(message), std::move(path), kind};
}

OperationalError stage_error(OperationalErrorKind kind, std::string_view prefix,
                             std::string_view detail) {
    std::string message(prefix);
    message += detail;
    return make_operational_error(kind, std::move(message));
}

JsonValue error_json(const OperationalError& error) {
    JsonValue object = JsonValue::object();
    object.set("kind", kind_name(error.kind)).set("message", error.message());
    if (error.path) object.set("path", *error.path);
    return object;
}

void write_error_json(JsonWriter& writer, const OperationalError& error) {
    writer.begin_object();
    writer.key("kind").string(kind_name(error.kind));
    writer.key("message").string(error.message());
    if (error.path) writer.key("path").string(*error.path);
    writer.end_object();
}

Result<std::string, JsonError> render_error_json(const OperationalError& error) {
    JsonValue document = JsonValue::object();
    document.set("schema_version", error_schema_version)
        .set("tool_version", tool_version)
        .set("error", error_json(error));
    return write_json(document);
}

}  // namespace dovo
