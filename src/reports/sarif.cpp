/*
 * Turns a finished duplicate-code report into a SARIF 2.1.0 JSON log. render_sarif refuses an
 * incomplete report. It then copies each finding into the plain Sarif* records through
 * build_result and build_location. The write_* helpers walk that tree from the top through one
 * JsonWriter, and each helper closes the objects it opens so the caller's nesting stays balanced.
 * sarif_uri percent-encodes report paths for the artifact URIs.
 */
#include "reports/sarif.h"

#include <utility>

#include "common/json_writer.h"
#include "reports/text.h"

namespace dovo {
namespace {

constexpr std::string_view kSarifVersion = "2.1.0";
constexpr std::string_view kSarifSchema =
    "https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/sarif-schema-2.1.0.json";
constexpr std::string_view kDriverName = "Dovo";
constexpr std::string_view kRuleDescription = "Duplicate code";
constexpr std::string_view kFingerprintKey = "dovoFindingFingerprint/v1";

// Letters, digits and "-._~" are the unreserved characters of RFC 3986; '/' is added so that path
// separators pass through unencoded.
bool is_unreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '/' || c == '_' || c == '~';
}

// Only a count of exactly 1 takes the singular, so 0 reads "0 files".
std::string_view plural(uint64_t count, std::string_view one, std::string_view many) {
    return count == 1 ? one : many;
}

std::string result_message(const Finding& finding) {
    std::string text;
    append_decimal(text, finding.lines);
    text += " duplicated ";
    text += plural(finding.lines, "line", "lines");
    text += " across ";
    append_decimal(text, finding.occurrences);
    text += " occurrences in ";
    append_decimal(text, finding.files);
    text += ' ';
    text += plural(finding.files, "file", "files");
    return text;
}

// A SARIF message is an object holding "text", not a bare string; the same shape serves result
// messages, snippets and rule descriptions.
void write_message(JsonWriter& writer, const SarifMessage& message) {
    writer.begin_object().key("text").string(message.text).end_object();
}

void write_location(JsonWriter& writer, const SarifLocation& location) {
    const SarifPhysicalLocation& physical = location.physical_location;
    writer.begin_object().key("physicalLocation").begin_object();
    writer.key("artifactLocation")
        .begin_object()
        .key("uri")
        .string(physical.artifact_location.uri)
        .end_object();
    writer.key("region").begin_object();
    writer.key("startLine").unsigned_integer(physical.region.start_line);
    writer.key("endLine").unsigned_integer(physical.region.end_line);
    // The region gets a snippet only when build_location found source on the location; otherwise
    // it has just its two line numbers.
    if (physical.region.snippet) {
        writer.key("snippet");
        write_message(writer, *physical.region.snippet);
    }
    // Closes the region, the physicalLocation object and the location object, in that order.
    writer.end_object().end_object().end_object();
}

void write_locations(JsonWriter& writer, std::string_view key,
                     const std::vector<SarifLocation>& locations) {
    writer.key(key).begin_array();
    for (const SarifLocation& location : locations)
        write_location(writer, location);
    writer.end_array();
}

void write_properties(JsonWriter& writer, const SarifProperties& properties) {
    writer.begin_object();
    writer.key("lines").unsigned_integer(properties.lines);
    writer.key("context").string(properties.context);
    writer.key("scope").string(properties.scope);
    writer.key("occurrences").unsigned_integer(properties.occurrences);
    writer.key("files").unsigned_integer(properties.files);
    writer.key("distribution").string(properties.distribution);
    writer.end_object();
}

void write_result(JsonWriter& writer, const SarifResult& result) {
    writer.begin_object();
    writer.key("ruleId").string(result.rule_id);
    writer.key("message");
    write_message(writer, result.message);
    writer.key("partialFingerprints")
        .begin_object()
        .key(kFingerprintKey)
        .string(result.partial_fingerprints.finding_fingerprint)
        .end_object();
    // "locations" is always written, as an empty array if the finding had no locations.
    write_locations(writer, "locations", result.locations);
    // An empty relatedLocations array is left out entirely, so a single-location finding carries
    // no such key.
    if (!result.related_locations.empty()) {
        write_locations(writer, "relatedLocations", result.related_locations);
    }
    writer.key("properties");
    write_properties(writer, result.properties);
    writer.end_object();
}

void write_driver(JsonWriter& writer, const SarifDriver& driver) {
    writer.begin_object();
    writer.key("name").string(driver.name);
    writer.key("version").string(driver.version);
    writer.key("rules").begin_array();
    for (const SarifRule& rule : driver.rules) {
        // The rule object stays open across the write_message call and is closed after it.
        writer.begin_object().key("id").string(rule.id).key("shortDescription");
        write_message(writer, rule.short_description);
        writer.end_object();
    }
    writer.end_array().end_object();
}

void write_run(JsonWriter& writer, const SarifRun& run) {
    writer.begin_object();
    writer.key("tool").begin_object().key("driver");
    write_driver(writer, run.tool.driver);
    writer.end_object();
    writer.key("results").begin_array();
    for (const SarifResult& result : run.results)
        write_result(writer, result);
    writer.end_array().end_object();
}

Result<std::string, JsonError> write_document(const SarifDocument& document) {
    JsonWriter writer;
    writer.begin_object();
    writer.key("version").string(document.version);
    writer.key("$schema").string(document.schema);
    writer.key("runs").begin_array();
    for (const SarifRun& run : document.runs)
        write_run(writer, run);
    writer.end_array().end_object();
    // finish consumes the writer and yields either the text or a JsonError, which render_sarif
    // wraps as a Serialization error.
    return std::move(writer).finish();
}

}  // namespace

std::string SarifError::message() const {
    switch (kind) {
        case SarifErrorKind::IncompleteReport:
            return "cannot render SARIF for an incomplete report";
        case SarifErrorKind::Serialization:
            return "failed to serialize SARIF report: " + detail;
    }
    // Reached only for a kind outside the declared values, and yields an empty message.
    return {};
}

std::string sarif_uri(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri;
    uri.reserve(path.size());
    for (const char c : path) {
        // Backslashes become slashes before the test, so Windows separators come out as "/" and
        // not as "%5C".
        const auto byte = static_cast<unsigned char>(c == '\\' ? '/' : c);
        if (is_unreserved(byte)) {
            uri += static_cast<char>(byte);
        } else {
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 0x0f];
        }
    }
    return uri;
}

SarifLocation build_location(const Location& location) {
    SarifRegion region{location.start_line, location.end_line, std::nullopt};
    if (location.source) region.snippet = SarifMessage{*location.source};
    return SarifLocation{
        SarifPhysicalLocation{SarifArtifactLocation{sarif_uri(location.path)}, std::move(region)}};
}

SarifResult build_result(const Finding& finding) {
    SarifResult result;
    result.rule_id = finding.code;
    result.message = SarifMessage{result_message(finding)};
    result.partial_fingerprints = SarifPartialFingerprints{finding.fingerprint};
    // Findings always have a location; the first is the result's own place.
    for (size_t i = 0; i < finding.locations.size(); ++i) {
        // Location 0 goes to the result's own locations and every later one to related_locations,
        // so a three-location finding yields one location and two related ones.
        auto& into = i == 0 ? result.locations : result.related_locations;
        into.push_back(build_location(finding.locations[i]));
    }
    // The enum fields are stored in their text forms from the reports/text.h helpers, e.g.
    // "executable" or "hybrid".
    result.properties = SarifProperties{
        .lines = finding.lines,
        .context = std::string(context_text(finding.context)),
        .scope = std::string(scope_text(finding.scope)),
        .occurrences = finding.occurrences,
        .files = finding.files,
        .distribution = std::string(distribution_text(finding.distribution)),
    };
    return result;
}

Result<std::string, SarifError> render_sarif(const Report& report) {
    // Checked before anything is built, so an incomplete report yields no partial log.
    if (!report.complete) return fail(SarifError{SarifErrorKind::IncompleteReport, {}});
    SarifRun run;
    // The driver lists a single rule whose id is kFindingCode, while each result takes its ruleId
    // from its own finding.code.
    run.tool.driver = SarifDriver{
        std::string(kDriverName),
        report.tool_version,
        {SarifRule{std::string(kFindingCode), SarifMessage{std::string(kRuleDescription)}}},
    };
    run.results.reserve(report.findings.size());
    for (const Finding& finding : report.findings)
        run.results.push_back(build_result(finding));
    const SarifDocument document{
        std::string(kSarifVersion), std::string(kSarifSchema), {std::move(run)}};
    auto text = write_document(document);
    // The writer's error message becomes the detail that SarifError::message appends after its
    // fixed prefix.
    if (!text) return fail(SarifError{SarifErrorKind::Serialization, text.error().message()});
    return std::move(*text);
}

}  // namespace dovo
