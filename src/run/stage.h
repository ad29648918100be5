#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

#include "common/error.h"
#include "common/result.h"
#include "reports/report.h"

namespace dovo {

// The steps of a run, in the order a scan takes them, then the documents of
// the modes that stop early.
enum class Stage : uint8_t {
    Configuration,
    VirtualSource,
    Discovery,
    ReportTargets,
    Focus,
    Preparation,
    Corpus,
    Detection,
    Baseline,
    Report,
    Summary,
    SuppressionAudit,
    Render,
    ReportFiles,
    Capabilities,
    ConfigDisplay,
    FileList,
};

// What a failing stage becomes: "{error_prefix}{the stage's own error text}"
// as an operational error of `kind`.
struct StageRow {
    Stage stage;
    std::string_view name;
    std::string_view error_prefix;
    OperationalErrorKind kind;
};

const StageRow& stage_row(Stage stage);

// A stage's error as the run's error, through the stage's row.
template <typename E>
OperationalError stage_failure(Stage stage, const E& error) {
    const StageRow& row = stage_row(stage);
    return stage_error(row.kind, row.error_prefix, error.message());
}

// Preparation's errors are already the run's (a file's read or parse failure
// with its path and kind); they pass unchanged.
inline OperationalError stage_failure(Stage, OperationalError error) {
    return error;
}

// Sees each stage start and finish, and the report once it is built. The
// product runs with this no-op base; the stage timer tool overrides it.
class StageObserver {
  public:
    virtual ~StageObserver() = default;
    virtual void stage_started(Stage) {}
    virtual void stage_finished(Stage) {}
    virtual void report_built(const Report&) {}
};

template <typename T>
struct StageOutcome {
    using Value = T;
    static constexpr bool can_fail = false;
};

template <typename T, typename E>
struct StageOutcome<Result<T, E>> {
    using Value = T;
    static constexpr bool can_fail = true;
};

// Runs `body` as `stage` between the observer's calls. A stage that can fail
// comes back as Result<value, OperationalError>, its error through the stage
// table; one that cannot comes back as its plain value.
template <typename F>
auto run_stage(StageObserver& observer, Stage stage, F&& body) {
    observer.stage_started(stage);
    auto outcome = std::forward<F>(body)();
    observer.stage_finished(stage);
    using Outcome = StageOutcome<decltype(outcome)>;
    if constexpr (Outcome::can_fail) {
        using Staged = Result<typename Outcome::Value, OperationalError>;
        if (!outcome) return Staged(fail(stage_failure(stage, std::move(outcome).error())));
        return Staged(std::move(outcome).value());
    } else {
        return outcome;
    }
}

}  // namespace dovo
