/*
 * Pins the exact SARIF text render_sarif produces, byte for byte, including the two-space
 * indentation and the absence of a trailing newline. The cases are an empty report, two findings
 * with three locations and one location, snippets from source, refusal of an incomplete report,
 * and byte-wise percent-encoding of paths through sarif_uri and build_location.
 */
#include "reports/sarif.h"

#include <gtest/gtest.h>

#include <string>

namespace dovo {
namespace {

// The renderer treats the fingerprint as opaque and copies it as given into partialFingerprints.
const std::string kFingerprint = "dovo-finding-v1:sha256:" + std::string(64, 'a');

// The fixed part of every expected log up to the "results" key: version, schema, and a driver with
// tool version 2.2.2 and the single rule. Each test appends its own results and closing braces.
const char* const kHead =
    "{\n"
    "  \"version\": \"2.1.0\",\n"
    "  \"$schema\": "
    "\"https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/"
    "sarif-schema-2.1.0.json\",\n"
    "  \"runs\": [\n"
    "    {\n"
    "      \"tool\": {\n"
    "        \"driver\": {\n"
    "          \"name\": \"Dovo\",\n"
    "          \"version\": \"2.2.2\",\n"
    "          \"rules\": [\n"
    "            {\n"
    "              \"id\": \"DUP001\",\n"
    "              \"shortDescription\": {\n"
    "                \"text\": \"Duplicate code\"\n"
    "              }\n"
    "            }\n"
    "          ]\n"
    "        }\n"
    "      },\n";

// Three occurrences over two files, two of them in a.py, so the result gets one location and two
// relatedLocations. No location carries source, so no snippets appear.
Finding sample_finding() {
    Finding finding;
    finding.fingerprint = kFingerprint;
    finding.lines = 4;
    finding.context = FindingContext::Executable;
    finding.scope = FindingScope::Function;
    finding.occurrences = 3;
    finding.files = 2;
    finding.distribution = FindingDistribution::Hybrid;
    finding.locations = {
        {"a.py", 1, 4, std::nullopt}, {"a.py", 10, 13, std::nullopt}, {"b.py", 2, 5, std::nullopt}};
    return finding;
}

// A report with no findings still yields a full log: one run, the rule list and an empty results
// array. This relies on a default Report counting as complete, or render_sarif would refuse it.
TEST(SarifReport, CleanReportIsOneRunWithTheRuleAndNoResults) {
    Report report;
    report.tool_version = "2.2.2";
    auto text = render_sarif(report);
    // Printing the error on failure shows which SarifErrorKind stopped rendering.
    ASSERT_TRUE(text.ok()) << text.error().message();
    // The expected text ends at the closing brace with no newline after it.
    EXPECT_EQ(*text, std::string(kHead) +
                         "      \"results\": []\n"
                         "    }\n"
                         "  ]\n"
                         "}");
}

// Two findings must render in the report's order. The second counts 1 line and 1 file, so its
// message uses "line" and "file". With only one location, it has no relatedLocations key at all.
TEST(SarifReport, FindingsBecomeResultsWithFingerprintLocationsAndProperties) {
    Report report;
    report.tool_version = "2.2.2";
    Finding single = sample_finding();
    single.lines = 1;
    single.occurrences = 2;
    single.files = 1;
    single.context = FindingContext::Declarative;
    single.scope = FindingScope::Module;
    single.distribution = FindingDistribution::SameFile;
    // A single location fills locations and leaves related_locations empty.
    single.locations = {{"c.py", 7, 7, std::nullopt}};
    report.findings = {sample_finding(), single};
    auto text = render_sarif(report);
    ASSERT_TRUE(text.ok()) << text.error().message();
    // The properties appear in SarifProperties' member order, with the enum values in their text
    // forms.
    EXPECT_EQ(*text, std::string(kHead) +
                         "      \"results\": [\n"
                         "        {\n"
                         "          \"ruleId\": \"DUP001\",\n"
                         "          \"message\": {\n"
                         "            \"text\": \"4 duplicated lines across 3 occurrences in 2 "
                         "files\"\n"
                         "          },\n"
                         "          \"partialFingerprints\": {\n"
                         "            \"dovoFindingFingerprint/v1\": \"" +
                         kFingerprint +
                         "\"\n"
                         "          },\n"
                         "          \"locations\": [\n"
                         "            {\n"
                         "              \"physicalLocation\": {\n"
                         "                \"artifactLocation\": {\n"
                         "                  \"uri\": \"a.py\"\n"
                         "                },\n"
                         "                \"region\": {\n"
                         "                  \"startLine\": 1,\n"
                         "                  \"endLine\": 4\n"
                         "                }\n"
                         "              }\n"
                         "            }\n"
                         "          ],\n"
                         "          \"relatedLocations\": [\n"
                         "            {\n"
                         "              \"physicalLocation\": {\n"
                         "                \"artifactLocation\": {\n"
                         "                  \"uri\": \"a.py\"\n"
                         "                },\n"
                         "                \"region\": {\n"
                         "                  \"startLine\": 10,\n"
                         "                  \"endLine\": 13\n"
                         "                }\n"
                         "              }\n"
                         "            },\n"
                         "            {\n"
                         "              \"physicalLocation\": {\n"
                         "                \"artifactLocation\": {\n"
                         "                  \"uri\": \"b.py\"\n"
                         "                },\n"
                         "                \"region\": {\n"
                         "                  \"startLine\": 2,\n"
                         "                  \"endLine\": 5\n"
                         "                }\n"
                         "              }\n"
                         "            }\n"
                         "          ],\n"
                         "          \"properties\": {\n"
                         "            \"lines\": 4,\n"
                         "            \"context\": \"executable\",\n"
                         "            \"scope\": \"function\",\n"
                         "            \"occurrences\": 3,\n"
                         "            \"files\": 2,\n"
                         "            \"distribution\": \"hybrid\"\n"
                         "          }\n"
                         "        },\n"
                         "        {\n"
                         "          \"ruleId\": \"DUP001\",\n"
                         "          \"message\": {\n"
                         "            \"text\": \"1 duplicated line across 2 occurrences in 1 "
                         "file\"\n"
                         "          },\n"
                         "          \"partialFingerprints\": {\n"
                         "            \"dovoFindingFingerprint/v1\": \"" +
                         kFingerprint +
                         "\"\n"
                         "          },\n"
                         "          \"locations\": [\n"
                         "            {\n"
                         "              \"physicalLocation\": {\n"
                         "                \"artifactLocation\": {\n"
                         "                  \"uri\": \"c.py\"\n"
                         "                },\n"
                         "                \"region\": {\n"
                         "                  \"startLine\": 7,\n"
                         "                  \"endLine\": 7\n"
                         "                }\n"
                         "              }\n"
                         "            }\n"
                         "          ],\n"
                         "          \"properties\": {\n"
                         "            \"lines\": 1,\n"
                         "            \"context\": \"declarative\",\n"
                         "            \"scope\": \"module\",\n"
                         "            \"occurrences\": 2,\n"
                         "            \"files\": 1,\n"
                         "            \"distribution\": \"same-file\"\n"
                         "          }\n"
                         "        }\n"
                         "      ]\n"
                         "    }\n"
                         "  ]\n"
                         "}");
}

// build_location copies a location's source into the region's snippet only when source is present,
// and the rendered log must escape that source as JSON.
TEST(SarifReport, SnippetOnlyWhenTheLocationCarriesSource) {
    // The source mixes a newline, a tab and double quotes to exercise the writer's escaping.
    const Location with_source{"a.py", 3, 4, "if x:\n\treturn \"y\""};
    const SarifLocation built = build_location(with_source);
    ASSERT_TRUE(built.physical_location.region.snippet.has_value());
    EXPECT_EQ(built.physical_location.region.snippet->text, "if x:\n\treturn \"y\"");
    EXPECT_FALSE(build_location({"a.py", 3, 4, std::nullopt}).physical_location.region.snippet);

    // tool_version is left empty here, since only the region text is searched for and the head
    // need not match.
    Report report;
    Finding finding = sample_finding();
    finding.locations = {with_source};
    report.findings = {finding};
    auto text = render_sarif(report);
    ASSERT_TRUE(text.ok());
    // The search pins the indentation, the comma after endLine, and the escapes \n, \t and \" in
    // the snippet text.
    EXPECT_NE(text->find("                \"region\": {\n"
                         "                  \"startLine\": 3,\n"
                         "                  \"endLine\": 4,\n"
                         "                  \"snippet\": {\n"
                         "                    \"text\": \"if x:\\n\\treturn \\\"y\\\"\"\n"
                         "                  }\n"
                         "                }\n"),
              std::string::npos)
        << *text;

    // The sample's locations have no source, so the word snippet must not appear anywhere in the
    // log.
    report.findings = {sample_finding()};
    auto plain = render_sarif(report);
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(plain->find("snippet"), std::string::npos);
}

// An incomplete report is refused even with findings present, and its message is fixed text with
// no detail.
TEST(SarifReport, IncompleteReportIsRefused) {
    Report report;
    report.complete = false;
    report.findings = {sample_finding()};
    auto text = render_sarif(report);
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error().kind, SarifErrorKind::IncompleteReport);
    EXPECT_EQ(text.error().message(), "cannot render SARIF for an incomplete report");
}

// Each path is checked both through sarif_uri and through the uri build_location stores, and the
// two must agree.
TEST(SarifReport, UrisArePercentEncodedByteByByte) {
    struct Case {
        std::string path;
        std::string uri;
    };
    // Unreserved characters and '/' pass through. Backslashes become slashes, and a two-byte UTF-8
    // letter is encoded byte by byte. '%' itself, URI delimiters and quotes are encoded, as are
    // NUL, 0x7F and 0xFF. An empty path gives an empty URI. The NUL case is built with an explicit
    // length of 9, since the literal alone would end at the NUL.
    const Case cases[] = {
        {"pkg/mod_a-1.py~", "pkg/mod_a-1.py~"},
        {"src\\my mod\\\xc3\xa4.py", "src/my%20mod/%C3%A4.py"},
        {"100%#x:y.py", "100%25%23x%3Ay.py"},
        {"a+b(c)[d]&e=f;g,h'i\".py", "a%2Bb%28c%29%5Bd%5D%26e%3Df%3Bg%2Ch%27i%22.py"},
        {std::string("nul\0\x7f\xff.py", 9), "nul%00%7F%FF.py"},
        {"", ""},
    };
    // Streaming the path into the failure output names the failing case.
    for (const Case& c : cases) {
        EXPECT_EQ(sarif_uri(c.path), c.uri) << c.path;
        EXPECT_EQ(
            build_location({c.path, 1, 1, std::nullopt}).physical_location.artifact_location.uri,
            c.uri);
    }
}

}  // namespace
}  // namespace dovo
