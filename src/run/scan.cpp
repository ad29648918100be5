#include "run/scan.h"

namespace dovo {

Result<RunResult, OperationalError> run_scan(ScanRequest request) {
    (void)request;
    // Preparation, detection and the reports are not linked into this build
    // yet; a run that gets this far fails plainly instead of reporting a
    // clean tree.
    return fail(make_operational_error(
        OperationalErrorKind::Internal,
        "failed to prepare Python sources: scanning is not available in this build yet"));
}

}  // namespace dovo
