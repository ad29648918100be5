#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/json_writer.h"
#include "common/result.h"
#include "common/version.h"
#include "preparation/model.h"

namespace dovo {

enum class FindingContext : uint8_t { Declarative, Executable, Mixed };
enum class FindingScope : uint8_t { Module, Class, Function, Mixed };
enum class FindingDistribution : uint8_t { SameFile, CrossFile, Hybrid };

// The words every renderer shows for a classification value.
std::string_view context_text(FindingContext context);
std::string_view scope_text(FindingScope scope);
std::string_view distribution_text(FindingDistribution distribution);

// A location's path. Every location in one file shares one copy of the
// text, so a report of millions of locations holds each path once.
class SharedPath {
  public:
    SharedPath() = default;
    SharedPath(std::string text);
    SharedPath(const char* text) : SharedPath(std::string(text)) {}
    SharedPath(const SharedPath& other) noexcept;
    SharedPath(SharedPath&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
    SharedPath& operator=(SharedPath other) noexcept {
        std::swap(text_, other.text_);
        return *this;
    }
    ~SharedPath();

    std::string_view view() const { return text_ ? std::string_view(text_->text) : ""; }
    operator std::string_view() const { return view(); }
    // Whether both share one text, which makes comparing them trivial.
    bool same_text(const SharedPath& other) const { return text_ == other.text_; }
    // Equal for paths that share one text (and for two empty defaults).
    const void* identity() const { return text_; }
    int compare(const SharedPath& other) const {
        return same_text(other) ? 0 : view().compare(other.view());
    }

    friend bool operator==(const SharedPath& a, const SharedPath& b) { return a.compare(b) == 0; }

  private:
    // One pointer, not two as a shared_ptr: a report holds millions.
    struct Text {
        std::atomic<size_t> holders;
        std::string text;
    };
    Text* text_ = nullptr;
};

// A location's source lines when source display is on. One pointer wide:
// a report without source display holds millions of absent ones.
class ShownSource {
  public:
    ShownSource() = default;
    ShownSource(std::nullopt_t) {}
    ShownSource(std::string text) : text_(std::make_unique<std::string>(std::move(text))) {}
    ShownSource(const char* text) : ShownSource(std::string(text)) {}
    ShownSource(const std::optional<std::string>& text)
        : text_(text ? std::make_unique<std::string>(*text) : nullptr) {}
    ShownSource(const ShownSource& other) : ShownSource(other.copy()) {}
    ShownSource(ShownSource&&) noexcept = default;
    ShownSource& operator=(ShownSource other) noexcept {
        text_ = std::move(other.text_);
        return *this;
    }

    explicit operator bool() const { return text_ != nullptr; }
    const std::string& operator*() const { return *text_; }
    void reset() { text_.reset(); }

    friend bool operator==(const ShownSource& a, const ShownSource& b) {
        return a && b ? *a == *b : !a && !b;
    }

  private:
    std::optional<std::string> copy() const {
        return text_ ? std::optional<std::string>(*text_) : std::nullopt;
    }

    std::unique_ptr<std::string> text_;
};

// One occurrence as reported; lines are one-based and inclusive.
struct Location {
    SharedPath path;  // relative to the project root when under it, else as stored
    uint64_t start_line = 0;
    uint64_t end_line = 0;
    ShownSource source;  // the physical lines, when source display is on

    bool operator==(const Location&) const = default;
};

inline constexpr std::string_view kFindingCode = "DUP001";

// One duplicate group as the user sees it.
struct Finding {
    std::string code{kFindingCode};
    std::string fingerprint;
    uint32_t lines = 0;  // significant lines in one occurrence
    FindingContext context = FindingContext::Declarative;
    FindingScope scope = FindingScope::Module;
    uint32_t occurrences = 0;
    uint32_t files = 0;
    FindingDistribution distribution = FindingDistribution::SameFile;
    std::vector<Location> locations;  // sorted, never empty

    bool operator==(const Finding&) const = default;
};

// The settings a report echoes so a reader can tell how it was produced.
struct AnalysisMetadata {
    uint32_t min_lines = 4;
    bool ignore_comments = true;
    bool ignore_docstrings = true;
    bool ignore_imports = true;
    bool ignore_signatures = true;
    bool same_file = true;
    bool hidden = false;
    std::vector<std::string> exclude{};
    bool baseline_enabled = false;
    std::vector<std::string> focus{};
    std::optional<std::string> virtual_source{};
    bool keep_going = false;

    bool operator==(const AnalysisMetadata&) const = default;
};

struct ReportOptions {
    AnalysisMetadata analysis{};
    std::vector<OperationalError> errors{};  // per-file failures kept by --keep-going
    std::optional<std::filesystem::path> project_root{};
    bool show_source = false;
    bool complete = true;
    // Physical lines of all files when their sources were released after
    // counting; without it the report counts the sources itself.
    std::optional<uint64_t> source_lines{};
    // Significant lines of all files, when counted already; without it the
    // report counts them, reading every line once more.
    std::optional<uint64_t> analyzed_lines{};
    // Threads that may build the findings; the findings are the same for any.
    size_t workers = 1;
};

// The result of one scan as every renderer reads it. It owns copies of all
// paths and texts, so the prepared files may go once it exists.
struct Report {
    uint8_t schema_version = report_schema_version;
    std::string tool_version{dovo::tool_version};
    bool complete = true;
    AnalysisMetadata analysis{};
    std::vector<OperationalError> errors{};
    uint64_t files = 0;
    uint64_t source_lines = 0;
    uint64_t analyzed_lines = 0;
    uint64_t duplicate_groups = 0;
    uint64_t duplicate_lines = 0;
    double duplication_percent = 0.0;
    std::vector<Finding> findings{};

    bool operator==(const Report&) const = default;
};

enum class ReportErrorKind : uint8_t { Metrics, Fingerprint, UnknownFile, InvalidRange, Json };

struct ReportError {
    ReportErrorKind kind = ReportErrorKind::Metrics;
    std::string text;

    const std::string& message() const { return text; }
};

// `files` is the corpus's path-sorted list that the groups' indices refer to.
// Metrics first, then one finding per group (the first failing group in order
// decides the error), then the findings are sorted. Many groups are split
// among `options.workers` threads.
Result<Report, ReportError> build_report(std::span<const PreparedFile> files,
                                         std::span<const DuplicateGroup> groups,
                                         const ReportOptions& options);

Result<Finding, ReportError> build_finding(const DuplicateGroup& group,
                                           std::span<const PreparedFile> files,
                                           const ReportOptions& options);

// The report's settings, errors and totals without its findings, for a
// document that shows only those; the groups are checked as build_report
// checks them before their findings are made.
Result<Report, ReportError> build_report_totals(std::span<const PreparedFile> files,
                                                std::span<const DuplicateGroup> groups,
                                                const ReportOptions& options);

// What a group's finding says of it apart from its places.
struct FindingTraits {
    FindingContext context = FindingContext::Declarative;
    FindingScope scope = FindingScope::Module;
    FindingDistribution distribution = FindingDistribution::SameFile;
    uint32_t occurrences = 0;
    uint32_t files = 0;

    bool operator==(const FindingTraits&) const = default;
};

// The traits build_finding gives each group, in order, with its errors for
// a place outside the files.
Result<std::vector<FindingTraits>, ReportError> finding_traits(
    std::span<const PreparedFile> files, std::span<const DuplicateGroup> groups);

// A file's path as its locations show it: the names below `root` joined by
// "/" when the file is under it, else the path as stored.
std::string location_path(const std::filesystem::path& path,
                          const std::optional<std::filesystem::path>& root);

// Stable: by the first location's path and start line, longer duplicates
// first, then the whole location lists, then the number of locations.
void sort_findings(std::vector<Finding>& findings);

// The "analysis" object of the JSON documents; `ignore_files`, when given,
// follows "hidden" (the summary document carries it, the report does not).
void write_analysis_json(JsonWriter& writer, const AnalysisMetadata& analysis,
                         std::optional<bool> ignore_files = std::nullopt);

// The JSON report; no line end after the closing brace.
Result<std::string, ReportError> render_json(const Report& report);

}  // namespace dovo
