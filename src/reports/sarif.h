#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "reports/report.h"

namespace dovo {

// The SARIF 2.1.0 log as a tree of records, in the members' serialization
// order; code-scanning services read the fingerprint to keep an alert stable
// across pushes.

struct SarifMessage {
    std::string text;
};

struct SarifArtifactLocation {
    std::string uri;
};

struct SarifRegion {
    uint64_t start_line = 0;
    uint64_t end_line = 0;
    std::optional<SarifMessage> snippet;  // only with source display
};

struct SarifPhysicalLocation {
    SarifArtifactLocation artifact_location;
    SarifRegion region;
};

struct SarifLocation {
    SarifPhysicalLocation physical_location;
};

struct SarifPartialFingerprints {
    std::string finding_fingerprint;
};

struct SarifProperties {
    uint32_t lines = 0;
    std::string context;
    std::string scope;
    uint32_t occurrences = 0;
    uint32_t files = 0;
    std::string distribution;
};

struct SarifResult {
    std::string rule_id;
    SarifMessage message;
    SarifPartialFingerprints partial_fingerprints;
    std::vector<SarifLocation> locations;          // the first location alone
    std::vector<SarifLocation> related_locations;  // the rest; left out when empty
    SarifProperties properties;
};

struct SarifRule {
    std::string id;
    SarifMessage short_description;
};

struct SarifDriver {
    std::string name;
    std::string version;
    std::vector<SarifRule> rules;
};

struct SarifTool {
    SarifDriver driver;
};

struct SarifRun {
    SarifTool tool;
    std::vector<SarifResult> results;
};

struct SarifDocument {
    std::string version;
    std::string schema;
    std::vector<SarifRun> runs;
};

enum class SarifErrorKind : uint8_t { IncompleteReport, Serialization };

struct SarifError {
    SarifErrorKind kind = SarifErrorKind::IncompleteReport;
    std::string detail;  // the JSON writer's message, for Serialization

    std::string message() const;
};

// The log of a complete report: one run, one rule, one result per finding in
// the report's order; no line end after the closing brace. An incomplete
// report is refused, since a consumer would take missing results as fixed.
Result<std::string, SarifError> render_sarif(const Report& report);

SarifResult build_result(const Finding& finding);
SarifLocation build_location(const Location& location);

// A report path as a relative URI reference: backslashes become slashes, then
// every byte but letters, digits and "-._~/" is percent-encoded.
std::string sarif_uri(std::string_view path);

}  // namespace dovo
