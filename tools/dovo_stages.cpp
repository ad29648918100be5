// Developer tool: wall time of each stage of a real scan.
//
//   dovo_stages [OPTION]... [PATH]...
//
// Runs the product's own scan as `dovo --json --keep-going [OPTION]...
// [PATH]...` (so --workers N, --min-lines N and every other option work as
// they do there) with an observer that times each stage: configuration,
// discovery, preparation, corpus, detection, report, summary and rendering.
// Prints the wall time of every stage, their total, and the headline numbers
// of the report. Exits 2 when the scan ends without a report.

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/heap.h"
#include "reports/report.h"
#include "run/app.h"
#include "run/cli.h"
#include "run/stage.h"

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration time) {
    return std::chrono::duration<double, std::milli>(time).count();
}

// One row per stage that ran, in the order they finished.
class StageTimer : public dovo::StageObserver {
  public:
    void stage_started(dovo::Stage) override { start_ = Clock::now(); }

    void stage_finished(dovo::Stage stage) override {
        rows_.push_back({stage, Clock::now() - start_});
    }

    void report_built(const dovo::Report& report) override { report_ = report; }

    const std::optional<dovo::Report>& report() const { return report_; }

    void print() const {
        Clock::duration total{};
        for (const Row& row : rows_) {
            std::printf("  %-22s %10.1f ms\n", std::string(dovo::stage_row(row.stage).name).c_str(),
                        milliseconds(row.time));
            total += row.time;
        }
        std::printf("  %-22s %10.1f ms\n", "total", milliseconds(total));
    }

  private:
    struct Row {
        dovo::Stage stage;
        Clock::duration time;
    };
    Clock::time_point start_;
    std::vector<Row> rows_;
    std::optional<dovo::Report> report_;
};

void print_headline(const dovo::Report& report, size_t json_bytes) {
    std::printf(
        "files %llu, failed %zu, source lines %llu, analyzed lines %llu, groups %llu, "
        "duplicate lines %llu (%.2f%%), JSON %zu bytes\n",
        static_cast<unsigned long long>(report.files), report.errors.size(),
        static_cast<unsigned long long>(report.source_lines),
        static_cast<unsigned long long>(report.analyzed_lines),
        static_cast<unsigned long long>(report.duplicate_groups),
        static_cast<unsigned long long>(report.duplicate_lines), report.duplication_percent,
        json_bytes);
}

}  // namespace

int main(int argc, char** argv) {
    dovo::configure_heap();
    std::vector<std::string_view> args{"--json", "--keep-going"};
    args.insert(args.end(), argv + (argc > 0 ? 1 : 0), argv + argc);
    auto cli = dovo::parse_cli(args);
    if (!cli) {
        std::fputs(cli.error().out.c_str(), stdout);
        std::fputs(cli.error().err.c_str(), stderr);
        return cli.error().status;
    }

    StageTimer timer;
    const dovo::RunResult result = dovo::run_with_context(*cli, dovo::RunContext{}, timer);
    if (!timer.report()) {
        std::fprintf(stderr, "dovo_stages: the scan ended without a report:\n%s%s\n",
                     result.stdout_text.c_str(), result.stderr_text.c_str());
        return 2;
    }
    std::printf("stages (%zu worker%s):\n", cli->workers, cli->workers == 1 ? "" : "s");
    timer.print();
    print_headline(*timer.report(), result.stdout_text.size());
    return 0;
}
