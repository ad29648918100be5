#include "run/stage.h"

#include <array>

namespace dovo {
namespace {

using Kind = OperationalErrorKind;

// Stages without a prefix fail with errors that are already the run's own
// (a file's read error, a bad --focus, a baseline step's words) or that name
// the document that failed (the renderers), so they pass unchanged.
constexpr std::array<StageRow, 17> stage_table = {{
    {Stage::Configuration, "configuration", "failed to load configuration: ", Kind::Configuration},
    {Stage::VirtualSource, "standard input", "", Kind::Configuration},
    {Stage::Discovery, "discovery", "failed to discover Python files: ", Kind::Discovery},
    {Stage::ReportTargets, "report targets", "", Kind::Configuration},
    {Stage::Focus, "focus", "", Kind::Configuration},
    {Stage::Preparation, "preparation", "", Kind::Internal},
    {Stage::Corpus, "corpus", "failed to build source corpus: ", Kind::Internal},
    {Stage::Detection, "detection", "failed to detect duplicates: ", Kind::Internal},
    {Stage::Baseline, "baseline", "", Kind::Baseline},
    {Stage::Report, "report", "failed to build report: ", Kind::Internal},
    {Stage::Summary, "summary", "", Kind::Internal},
    {Stage::SuppressionAudit, "suppression audit", "", Kind::Internal},
    {Stage::Render, "rendering", "", Kind::Output},
    {Stage::ReportFiles, "report files", "", Kind::Output},
    {Stage::Capabilities, "capabilities", "failed to render capabilities JSON: ", Kind::Internal},
    {Stage::ConfigDisplay, "configuration display",
     "failed to render configuration JSON: ", Kind::Output},
    {Stage::FileList, "file list", "failed to render discovered file list JSON: ", Kind::Output},
}};

constexpr bool table_in_enum_order() {
    for (size_t i = 0; i < stage_table.size(); ++i) {
        if (static_cast<size_t>(stage_table[i].stage) != i) return false;
    }
    return static_cast<size_t>(Stage::FileList) + 1 == stage_table.size();
}
static_assert(table_in_enum_order(), "one row per stage, in the enum's order");

}  // namespace

const StageRow& stage_row(Stage stage) {
    return stage_table[static_cast<size_t>(stage)];
}

}  // namespace dovo
