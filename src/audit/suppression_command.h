#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "audit/suppression_status.h"
#include "common/error.h"
#include "common/given_options.h"
#include "common/output_format.h"
#include "common/result.h"
#include "config/config.h"
#include "preparation/source.h"
#include "selection/walk.h"

namespace dovo {

// What one audit works on: the run's source inputs (sorted by path) and the
// settings and discovery choices they were selected with.
struct SuppressionAuditRequest {
    std::span<const SourceInput> inputs;
    const Settings& settings;
    const std::filesystem::path& project_root;
    size_t workers = 1;  // 0 is refused, as in every preparation
    IgnoreFiles ignore_files = IgnoreFiles::Respect;
};

// Reads and prepares one input with nothing suppressed, returning its
// regions too; read and syntax failures are worded as in a normal run.
Result<AuditPreparedFile, OperationalError> prepare_source_for_audit(
    const SourceInput& input, NormalizationMode mode, const std::filesystem::path& project_root);

// Prepares every input for the audit under the usual pool rules; the first
// failure in input order ends it (there is no keep-going here).
Result<std::vector<AuditPreparedFile>, OperationalError> prepare_sources_for_audit(
    std::span<const SourceInput> inputs, NormalizationMode mode, size_t workers,
    const std::filesystem::path& project_root);

// Prepares the inputs and judges every region; a failure after preparation
// is "failed to audit suppressions: {}" of kind internal.
Result<SuppressionStatus, OperationalError> audit_suppressions(
    const SuppressionAuditRequest& request);

// The configuration error for the first refused option that is given, else
// for an effective format other than text or JSON; nothing when all is well.
std::optional<OperationalError> check_suppression_status_options(const GivenOptions& given,
                                                                 OutputFormat format);

struct SuppressionStatusOptions {
    OutputFormat format = OutputFormat::Text;  // the effective format
    bool fail_on_stale = false;
    bool report_targets = false;  // --report was given, so the JSON document is needed
};

struct SuppressionStatusOutput {
    std::string stdout_text;                   // the text report or the JSON document
    std::optional<std::string> json_document;  // for the report targets; set for JSON output too
    uint8_t exit_status = 0;                   // 1 for stale regions with --fail-on-stale
};

// The whole --suppression-status mode after its inputs are resolved: the
// audit, the rendering and the exit status. The caller writes the report
// targets and turns an error into the run's status-2 result.
Result<SuppressionStatusOutput, OperationalError> run_suppression_status(
    const SuppressionAuditRequest& request, const SuppressionStatusOptions& options);

// The audit a scan runs for --suppression-summary and --fail-on-stale;
// only the counts matter there.
Result<SuppressionSummary, OperationalError> audit_scan_suppressions(
    const SuppressionAuditRequest& request);

// A text scan's output with the suppression box after one blank line.
std::string append_suppression_summary(std::string scan_text, const SuppressionSummary& summary);

// The mode's status: 1 when stale regions fail the run, else 0.
uint8_t suppression_status_exit(const SuppressionSummary& summary, bool fail_on_stale);

// A scan's status after the audit: stale regions with --fail-on-stale turn
// any status but 2 into 1.
uint8_t scan_status_with_stale(uint8_t status, const SuppressionSummary& summary,
                               bool fail_on_stale);

}  // namespace dovo
