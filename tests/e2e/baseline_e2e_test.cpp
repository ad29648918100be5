// End-to-end checks of the baseline on a small shop project: the team
// accepts today's duplicate debt, later scans fail only on new copies, debt
// that has gone away is reported as stale and pruned, and the same file
// serves from any working directory. Then the errors that end a run when a
// baseline cannot be read, does not fit the run or cannot be written.
//
// The golden files live in tests/e2e/golden/baseline/. To regenerate them
// after an intended change of output, run
//   DOVO_UPDATE_GOLDEN=1 dovo_tests --gtest_filter='BaselineWorkflow*'
// and read the diff before committing.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/golden.h"
#include "e2e/harness.h"

namespace dovo::e2e {
namespace {

const FixtureFile project_file = {"pyproject.toml", "[tool.dovo]\nmin-lines = 4\n"};

// A price rule copied into a nested billing package, and a CSV writer twice
// in one file and once more in another.
std::vector<FixtureFile> shop_files() {
    return {
        project_file,
        {"shop/orders.py", R"py(def order_total(order, tax_rate):
    total = 0
    for item in order.items:
        total += item.price * item.quantity
    if order.discount:
        total -= order.discount
    return round(total * (1 + tax_rate), 2)
)py"},
        {"shop/billing/invoices.py", R"py(def invoice_amount(order, tax_rate):
    total = 0
    for item in order.items:
        total += item.price * item.quantity
    if order.discount:
        total -= order.discount
    return round(total * (1 + tax_rate), 2)
)py"},
        {"shop/report.py", R"py(import csv


def write_sales(path, rows):
    with open(path, "w", newline="") as handle:
        writer = csv.writer(handle)
        writer.writerow(["number", "customer", "total"])
        writer.writerows(rows)


SALES = "sales.csv"


def write_refunds(path, rows):
    with open(path, "w", newline="") as handle:
        writer = csv.writer(handle)
        writer.writerow(["number", "customer", "total"])
        writer.writerows(rows)
)py"},
        {"shop/export.py", R"py(import csv


def export_orders(path, rows):
    with open(path, "w", newline="") as handle:
        writer = csv.writer(handle)
        writer.writerow(["number", "customer", "total"])
        writer.writerows(rows)
)py"},
    };
}

// A third copy of the price rule.
const FixtureFile third_copy = {"shop/refunds.py", R"py(def refund_total(order, tax_rate):
    total = 0
    for item in order.items:
        total += item.price * item.quantity
    if order.discount:
        total -= order.discount
    return round(total * (1 + tax_rate), 2)
)py"};

// The export rewritten without its copy of the CSV writer.
const FixtureFile export_without_copy = {"shop/export.py", R"py(import json


def export_orders(path, rows):
    with open(path, "w") as handle:
        json.dump(rows, handle)
)py"};

// What tells a rewritten file from an untouched one: a replacement gets a
// new inode, a rewrite in place a new modification time.
struct FileStamp {
    ino_t inode = 0;
    timespec modified = {};
    off_t size = 0;
};

FileStamp stamp(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return {status.st_ino, status.st_mtim, status.st_size};
}

void expect_untouched(const FileStamp& after, const FileStamp& before) {
    EXPECT_EQ(after.inode, before.inode) << "the file was replaced";
    EXPECT_EQ(after.modified.tv_sec, before.modified.tv_sec) << "the file was rewritten";
    EXPECT_EQ(after.modified.tv_nsec, before.modified.tv_nsec) << "the file was rewritten";
    EXPECT_EQ(after.size, before.size);
}

// The names in a directory, sorted: shows that no temporary file was left.
std::vector<std::string> entries(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A text scan's output without its last line, "Total time: ...", which varies.
std::string without_total_time(const std::string& text) {
    const size_t at = text.rfind("\nTotal time: ");
    EXPECT_NE(at, std::string::npos) << text;
    return at == std::string::npos ? text : text.substr(0, at + 1);
}

class BaselineWorkflow : public ::testing::Test {
  protected:
    // Runs dovo in the folder `directory` of the project; "{root}" in an
    // argument stands for the project root.
    ProcessOutput dovo(const std::vector<std::string>& args, const std::string& directory = "") {
        RunOptions options;
        for (const auto& arg : args)
            options.args.push_back(with_root(arg, tree_.root()));
        options.working_directory = tree_.root() / directory;
        ProcessOutput output = run_dovo(options);
        EXPECT_FALSE(output.timed_out);
        return output;
    }

    // Accepts the project's current debt in debt.json.
    void accept_current_debt() {
        const ProcessOutput written = dovo({"--write-baseline", "debt.json"});
        ASSERT_EQ(written.exit_status, 0) << written.stderr_text;
    }

    const std::filesystem::path& root() const { return tree_.root(); }
    std::filesystem::path path(const std::string& relative) const { return root() / relative; }
    void write(const FixtureFile& file) const { tree_.write(file); }

  private:
    FixtureTree tree_{shop_files()};
};

TEST_F(BaselineWorkflow, AcceptsTodaysDebtAndFailsOnlyOnANewCopy) {
    // Writing prints nothing, succeeds although duplicates exist, and leaves
    // only the baseline beside the sources.
    const ProcessOutput written = dovo({"--write-baseline", "debt.json"});
    EXPECT_EQ(written.stdout_text, "");
    EXPECT_EQ(written.stderr_text, "");
    EXPECT_EQ(written.exit_status, 0);
    EXPECT_EQ(entries(root()), (std::vector<std::string>{"debt.json", "pyproject.toml", "shop"}));
    expect_golden(read_text(path("debt.json")), "baseline/debt.json");

    // Without the baseline the scan fails; with it the same scan is clean.
    EXPECT_EQ(dovo({}).exit_status, 1);
    const ProcessOutput clean = dovo({"--baseline", "debt.json"});
    EXPECT_EQ(clean.exit_status, 0);
    EXPECT_EQ(clean.stderr_text, "");
    expect_golden(without_total_time(clean.stdout_text), "baseline/clean.txt");

    // A third copy of an accepted group brings the group back with all three
    // occurrences; the other accepted group stays quiet.
    write(third_copy);
    const ProcessOutput new_copy = dovo({"--baseline", "debt.json"});
    EXPECT_EQ(new_copy.exit_status, 1);
    EXPECT_EQ(new_copy.stderr_text, "");
    expect_golden(without_total_time(new_copy.stdout_text), "baseline/new_copy.txt");
}

TEST_F(BaselineWorkflow, RemovedCopyIsStaleUntilPruned) {
    accept_current_debt();
    const std::string as_written = read_text(path("debt.json"));
    write(export_without_copy);

    // Stale debt is reported, and fails the run only when asked to.
    const ProcessOutput status = dovo({"--baseline-status", "debt.json"});
    EXPECT_EQ(status.exit_status, 0);
    EXPECT_EQ(status.stderr_text, "");
    expect_golden(status.stdout_text, "baseline/status_stale.txt");
    const ProcessOutput failing = dovo({"--baseline-status", "debt.json", "--fail-on-stale"});
    EXPECT_EQ(failing.exit_status, 1);
    EXPECT_EQ(failing.stdout_text, status.stdout_text);

    const ProcessOutput json = dovo({"--baseline-status", "debt.json", "--json"});
    EXPECT_EQ(json.exit_status, 0);
    expect_golden(json.stdout_text, "baseline/status_stale.json");
    const ProcessOutput json_failing =
        dovo({"--baseline-status", "debt.json", "--json", "--fail-on-stale"});
    EXPECT_EQ(json_failing.exit_status, 1);
    EXPECT_EQ(json_failing.stdout_text, json.stdout_text);

    // Pruning reports the debt as it was read and drops the vanished copy
    // from the file; the scan stays clean.
    const ProcessOutput pruned = dovo({"--prune-baseline", "debt.json"});
    EXPECT_EQ(pruned.exit_status, 0);
    EXPECT_EQ(pruned.stdout_text, status.stdout_text);
    const std::string pruned_text = read_text(path("debt.json"));
    EXPECT_LT(pruned_text.size(), as_written.size());
    expect_golden(pruned_text, "baseline/pruned.json");
    EXPECT_EQ(entries(root()), (std::vector<std::string>{"debt.json", "pyproject.toml", "shop"}));
    EXPECT_EQ(dovo({"--baseline", "debt.json"}).exit_status, 0);

    // Nothing left to prune: the file is not even rewritten.
    const FileStamp before = stamp(path("debt.json"));
    const ProcessOutput again = dovo({"--prune-baseline", "debt.json"});
    EXPECT_EQ(again.exit_status, 0);
    expect_golden(again.stdout_text, "baseline/status_pruned.txt");
    expect_untouched(stamp(path("debt.json")), before);
}

TEST_F(BaselineWorkflow, ConfiguredBaselineAppliesWhenNoneIsGiven) {
    accept_current_debt();
    write({"pyproject.toml", project_file.content + "baseline = \"debt.json\"\n"});

    // The configured path is anchored at the project root, whatever the
    // working directory.
    const ProcessOutput config = dovo({"--show-config"}, "shop");
    EXPECT_NE(config.stdout_text.find(with_root("\nBaseline: {root}/debt.json\n", root())),
              std::string::npos)
        << config.stdout_text;
    EXPECT_EQ(dovo({}).exit_status, 0);
    EXPECT_EQ(dovo({}, "shop").exit_status, 0);
    const ProcessOutput report = dovo({"--json"});
    EXPECT_EQ(report.exit_status, 0);
    EXPECT_NE(report.stdout_text.find("\"baseline_enabled\": true,"), std::string::npos);

    write(third_copy);
    EXPECT_EQ(dovo({}).exit_status, 1);

    // A baseline on the command line takes the configured one's place: the
    // configured file is not even read.
    write({"pyproject.toml", project_file.content + "baseline = \"missing.json\"\n"});
    std::filesystem::remove(path(third_copy.path));
    EXPECT_EQ(dovo({"--baseline", "debt.json"}).exit_status, 0);
}

TEST_F(BaselineWorkflow, OneFileWhicheverDirectoryWritesOrReadsIt) {
    struct Run {
        std::string directory;
        std::vector<std::string> args;
    };
    const Run writers[] = {
        {"", {"--write-baseline", "from_root.json"}},
        {"shop", {"--write-baseline", "../from_shop.json"}},
        {"shop/billing", {"--write-baseline", "{root}/from_billing.json", "{root}"}},
    };
    for (const Run& run : writers) {
        SCOPED_TRACE(run.args[1]);
        EXPECT_EQ(dovo(run.args, run.directory).exit_status, 0);
    }
    // Project-relative, "/"-separated paths: the same bytes from every folder.
    expect_golden(read_text(path("from_root.json")), "baseline/debt.json");
    EXPECT_EQ(read_text(path("from_shop.json")), read_text(path("from_root.json")));
    EXPECT_EQ(read_text(path("from_billing.json")), read_text(path("from_root.json")));

    const Run readers[] = {
        {"", {"--baseline-status", "from_billing.json"}},
        {"shop", {"--baseline-status", "../from_root.json"}},
        {"shop/billing", {"--baseline-status", "../../from_shop.json", "../.."}},
    };
    for (const Run& run : readers) {
        SCOPED_TRACE(run.args[1]);
        const ProcessOutput status = dovo(run.args, run.directory);
        EXPECT_EQ(status.exit_status, 0);
        expect_golden(status.stdout_text, "baseline/status_accepted.txt");
    }
    EXPECT_EQ(dovo({"--baseline", "../from_root.json"}, "shop").exit_status, 0);
}

// Errors that end a run: text on standard error, or the JSON error document
// with kind baseline and the baseline file's project-relative path.
const std::string missing_message =
    "failed to load baseline: failed to read baseline \"missing.json\": No such file or directory";
// A scan of "." keeps that "." in the project root it finds, and so in the
// configured baseline's path.
const std::string configured_missing_message =
    "failed to load baseline: failed to read baseline \"{root}/./debt/missing.json\": No such "
    "file or directory";
const std::string absolute_missing_message =
    "failed to load baseline: failed to read baseline \"{root}/missing.json\": No such file or "
    "directory";

const FixtureFile truncated_baseline = {"bad.json", R"json({
  "version": 1,
  "normalization": {
    "ignore_comments": true
  },
  "groups": []
})json"};
const std::string truncated_message =
    "failed to load baseline: failed to parse baseline \"bad.json\": missing field "
    "`ignore_docstrings` at line 5, column 3";

const FixtureFile escaping_baseline = {"bad.json", R"json({
  "version": 1,
  "normalization": {
    "ignore_comments": true,
    "ignore_docstrings": true,
    "ignore_imports": true,
    "ignore_signatures": true
  },
  "groups": [
    {
      "fingerprint": "sha256:6e5921bec90a74954d0f7b697ce4d6db3f96982cfba60c1185b4b1623572221f",
      "lines": 6,
      "occurrences": [
        {
          "path": "../outside.py",
          "count": 1
        }
      ]
    }
  ]
})json"};
const std::string escaping_message =
    "failed to load baseline: invalid baseline path \"../outside.py\"";

// An empty baseline made under the default switches.
const FixtureFile default_baseline = {"debt.json", R"json({
  "version": 1,
  "normalization": {
    "ignore_comments": true,
    "ignore_docstrings": true,
    "ignore_imports": true,
    "ignore_signatures": true
  },
  "groups": []
})json"};
const std::string mismatch_message =
    "failed to load baseline: baseline normalization settings do not match current settings: "
    "baseline BaselineNormalization { ignore_comments: true, ignore_docstrings: true, "
    "ignore_imports: true, ignore_signatures: true }, current BaselineNormalization { "
    "ignore_comments: false, ignore_docstrings: true, ignore_imports: true, ignore_signatures: "
    "true }";

std::vector<FixtureFile> shop_with(std::vector<FixtureFile> more) {
    std::vector<FixtureFile> files = shop_files();
    files.insert(files.end(), more.begin(), more.end());
    return files;
}

class BaselineErrorE2e : public ::testing::TestWithParam<E2eCase> {};

TEST_P(BaselineErrorE2e, Runs) {
    run_case(GetParam());
}

const E2eCase error_cases[] = {
    {.name = "missing_file_text",
     .files = shop_files(),
     .args = {"--baseline", "missing.json"},
     .expected_stderr = "error: " + missing_message + "\n",
     .expected_status = 2},
    {.name = "missing_file_json",
     .files = shop_files(),
     .args = {"--baseline", "missing.json", "--json"},
     .expected_stdout = error_document("baseline", missing_message, "missing.json"),
     .expected_status = 2},
    {.name = "missing_configured_file_json",
     .files = shop_with({{"pyproject.toml", "[tool.dovo]\nbaseline = \"debt/missing.json\"\n"}}),
     .args = {"--json"},
     .expected_stdout = error_document("baseline", configured_missing_message, "debt/missing.json"),
     .expected_status = 2},
    {.name = "missing_status_file_from_a_subfolder_json",
     .files = shop_files(),
     .args = {"--baseline-status", "{root}/missing.json", "--json"},
     .expected_stdout = error_document("baseline", absolute_missing_message, "missing.json"),
     .expected_status = 2,
     .working_directory = "shop"},
    {.name = "missing_prune_file_text",
     .files = shop_files(),
     .args = {"--prune-baseline", "missing.json"},
     .expected_stderr = "error: " + missing_message + "\n",
     .expected_status = 2},
    {.name = "invalid_document_text",
     .files = shop_with({truncated_baseline}),
     .args = {"--baseline", "bad.json"},
     .expected_stderr = "error: " + truncated_message + "\n",
     .expected_status = 2},
    {.name = "invalid_document_json",
     .files = shop_with({truncated_baseline}),
     .args = {"--baseline-status", "bad.json", "--json"},
     .expected_stdout = error_document("baseline", truncated_message, "bad.json"),
     .expected_status = 2},
    {.name = "path_leaving_the_project_json",
     .files = shop_with({escaping_baseline}),
     .args = {"--baseline", "bad.json", "--json"},
     .expected_stdout = error_document("baseline", escaping_message, "bad.json"),
     .expected_status = 2},
    {.name = "other_normalization_text",
     .files = shop_with({default_baseline}),
     .args = {"--baseline", "debt.json", "--no-ignore-comments"},
     .expected_stderr = "error: " + mismatch_message + "\n",
     .expected_status = 2},
    {.name = "other_normalization_json",
     .files = shop_with({default_baseline}),
     .args = {"--baseline-status", "debt.json", "--no-ignore-comments", "--json"},
     .expected_stdout = error_document("baseline", mismatch_message, "debt.json"),
     .expected_status = 2},
    {.name = "write_into_missing_folder",
     .files = shop_files(),
     .args = {"--write-baseline", "missing/debt.json"},
     .expected_stderr = "error: failed to write baseline: failed to write baseline "
                        "\"missing/debt.json\": No such file or directory\n",
     .expected_status = 2},
};

INSTANTIATE_TEST_SUITE_P(E2e, BaselineErrorE2e, ::testing::ValuesIn(error_cases), CaseName());

}  // namespace
}  // namespace dovo::e2e
