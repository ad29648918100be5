#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/output_format.h"
#include "config/config.h"
#include "detection/detect.h"
#include "preparation/python.h"
#include "preparation/source.h"
#include "reports/render.h"
#include "reports/report.h"
#include "run/cli.h"
#include "selection/ignore_files.h"

namespace dovo {

// What a scan does with its findings once they are detected.
enum class ScanMode : uint8_t { Report, WriteBaseline, BaselineStatus, PruneBaseline };

// A scan resolved once from the command line, the settings and the
// environment; the scan's stages read this, never the raw command line.
struct ScanPlan {
    // The analysis.
    std::filesystem::path project_root;  // absolute
    IgnoreFiles ignore_files = IgnoreFiles::Respect;
    NormalizationMode normalization{};
    FailurePolicy failure_policy = FailurePolicy::StopAtFirst;
    size_t workers = 1;
    uint32_t min_lines = 4;
    SameFile same_file = SameFile::Include;
    Settings settings{};          // the resolved settings, for the baseline and the audit
    AnalysisMetadata analysis{};  // the settings the report echoes; focus and stdin added later

    // The primary output.
    OutputFormat format = OutputFormat::Text;
    RenderOptions render{};  // summary-only and colour
    bool show_source = false;
    bool fail_on_findings = true;

    // What happens around the report: the mode branch after detection, the
    // baseline and focus filters before the report, the report files after
    // the primary output, the suppression audit after the summary.
    ScanMode mode = ScanMode::Report;
    std::optional<std::filesystem::path> mode_baseline;  // the file a baseline mode uses
    std::optional<std::filesystem::path> baseline;       // the effective baseline
    std::vector<std::filesystem::path> focus;
    std::vector<std::string> report_targets;          // "FORMAT=PATH", as given
    std::optional<std::filesystem::path> stdin_path;  // standard input analysed as this file
    bool suppression_summary = false;
    bool fail_on_stale = false;
};

// `baseline` is the effective baseline: the command line's, else the
// configured one.
ScanPlan resolve_scan_plan(const Cli& cli, const RunContext& context, const LoadedSettings& loaded,
                           std::optional<std::filesystem::path> baseline);

// The settings a scan report echoes: the resolved settings, whether a
// baseline is in effect, the resolved focus selectors, the virtual source's
// project-relative path and the failure policy.
AnalysisMetadata analysis_metadata(const LoadedSettings& loaded,
                                   const std::optional<std::filesystem::path>& baseline,
                                   std::vector<std::string> focus,
                                   std::optional<std::string> virtual_source, FailurePolicy policy);

}  // namespace dovo
