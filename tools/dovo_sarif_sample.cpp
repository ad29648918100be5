// Developer tool: prints the SARIF log of a small hand-built report, so that
// the log can be checked by an outside validator without a scan.
//
//   dovo_sarif_sample clean|findings|source
//
// clean: a complete report without findings; findings: two findings, with
// paths that need percent-encoding; source: the same with source snippets.

#include <cstdio>
#include <string>
#include <string_view>

#include "reports/sarif.h"

namespace {

// Only the file and line totals are set, so the report carries no findings.
dovo::Report clean_report() {
    dovo::Report report;
    report.files = 3;
    report.source_lines = 90;
    report.analyzed_lines = 60;
    return report;
}

dovo::Report findings_report(bool show_source) {
    dovo::Report report = clean_report();
    // The totals match the findings below: two groups, and 6 duplicate lines out of the 60
    // analyzed lines from clean_report gives 10.0 percent.
    report.duplicate_groups = 2;
    report.duplicate_lines = 6;
    report.duplication_percent = 10.0;

    dovo::Finding spread;
    spread.fingerprint = "dovo-finding-v1:sha256:" + std::string(64, 'a');
    spread.lines = 4;
    spread.context = dovo::FindingContext::Executable;
    spread.scope = dovo::FindingScope::Function;
    spread.occurrences = 3;
    spread.files = 2;
    spread.distribution = dovo::FindingDistribution::Hybrid;
    // The snippet mixes a tab, double quotes, braces and backticks, which JSON strings or Markdown
    // treat specially.
    const std::string body =
        "total = 0\nfor item in items:\n\ttotal += item.price\nprint(f\"`{total}`\")";
    // Each location is path, first line, last line and source; 3 to 6 spans the finding's 4 lines.
    // Two locations share one path and the third uses another, so 3 occurrences span 2 files,
    // hence Hybrid. The paths hold spaces, non-ASCII bytes, a backslash, a percent sign and a
    // hash, which must be percent-encoded in a URI.
    spread.locations = {
        {"pkg/my mod/\xc3\xa4.py", 3, 6, body},
        {"pkg/my mod/\xc3\xa4.py", 20, 23, body},
        {"pkg\\win 100%#.py", 7, 10, body},
    };

    dovo::Finding single;
    single.fingerprint = "dovo-finding-v1:sha256:" + std::string(64, 'b');
    single.lines = 1;
    single.context = dovo::FindingContext::Declarative;
    single.scope = dovo::FindingScope::Module;
    single.occurrences = 2;
    single.files = 1;
    single.distribution = dovo::FindingDistribution::SameFile;
    // Both occurrences are in b.py, hence SameFile.
    single.locations = {{"b.py", 1, 1, "X = 1"}, {"b.py", 5, 5, "X = 1"}};

    report.findings = {spread, single};
    // Without source, every location's snippet is cleared, so the findings and source modes differ
    // only in snippets.
    if (!show_source) {
        for (dovo::Finding& finding : report.findings)
            for (dovo::Location& location : finding.locations)
                location.source.reset();
    }
    return report;
}

}  // namespace

int main(int argc, char** argv) {
    // Exactly one argument is accepted; any other count leaves mode empty and leads to the usage
    // message.
    const std::string_view mode = argc == 2 ? argv[1] : "";
    dovo::Report report;
    if (mode == "clean") {
        report = clean_report();
    } else if (mode == "findings" || mode == "source") {
        report = findings_report(mode == "source");
    } else {
        std::fputs("usage: dovo_sarif_sample clean|findings|source\n", stderr);
        return 2;
    }
    auto text = dovo::render_sarif(report);
    // A rendering failure exits with status 2, the same status as a usage error.
    if (!text) {
        std::fprintf(stderr, "error: %s\n", text.error().message().c_str());
        return 2;
    }
    std::fwrite(text->data(), 1, text->size(), stdout);
    std::fputc('\n', stdout);
    return 0;
}
