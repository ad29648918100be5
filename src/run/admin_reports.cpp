/*
 * Resolves the --report targets of an administrative mode, then writes the one document atomically
 * to each target, stopping at the first failed write.
 */
#include "run/admin_reports.h"

#include <utility>

#include "run/output.h"

namespace dovo {

Result<Ok, OperationalError> write_administrative_reports(
    const AdministrativeReports& reports, std::string_view document,
    const std::filesystem::path& project_root) {
    auto targets =
        resolve_administrative_json_targets(reports.values, reports.input_paths, reports.mode_name);
    // If resolution fails, nothing is written.
    if (!targets) return fail(std::move(targets).error());
    for (const ReportTarget& target : *targets) {
        auto written = write_atomic_output(target.path, document, project_root);
        if (!written) return written;
    }
    return Ok{};
}

}  // namespace dovo
