#include "reports/report.h"

#include <algorithm>
#include <cstring>

#include "common/json_writer.h"
#include "common/path_order.h"
#include "common/thread_pool.h"
#include "common/utf8.h"
#include "detection/metrics.h"
#include "preparation/physical_lines.h"
#include "reports/fingerprint.h"

namespace dovo {

std::string_view context_text(FindingContext context) {
    switch (context) {
        case FindingContext::Declarative:
            return "declarative";
        case FindingContext::Executable:
            return "executable";
        case FindingContext::Mixed:
            return "mixed";
    }
    return "mixed";
}

std::string_view scope_text(FindingScope scope) {
    switch (scope) {
        case FindingScope::Module:
            return "module";
        case FindingScope::Class:
            return "class";
        case FindingScope::Function:
            return "function";
        case FindingScope::Mixed:
            return "mixed";
    }
    return "mixed";
}

std::string_view distribution_text(FindingDistribution distribution) {
    switch (distribution) {
        case FindingDistribution::SameFile:
            return "same-file";
        case FindingDistribution::CrossFile:
            return "cross-file";
        case FindingDistribution::Hybrid:
            return "hybrid";
    }
    return "hybrid";
}

SharedPath::SharedPath(std::string text) : text_(new Text{{1}, std::move(text)}) {}

SharedPath::SharedPath(const SharedPath& other) noexcept : text_(other.text_) {
    if (text_) text_->holders.fetch_add(1, std::memory_order_relaxed);
}

SharedPath::~SharedPath() {
    if (text_ && text_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete text_;
}

namespace {

FindingContext finding_context(LineContext context) {
    switch (context) {
        case LineContext::Declarative:
            return FindingContext::Declarative;
        case LineContext::Executable:
            return FindingContext::Executable;
        case LineContext::Mixed:
            return FindingContext::Mixed;
    }
    return FindingContext::Mixed;
}

FindingScope finding_scope(LineScope scope) {
    switch (scope) {
        case LineScope::Module:
            return FindingScope::Module;
        case LineScope::Class:
            return FindingScope::Class;
        case LineScope::Function:
            return FindingScope::Function;
    }
    return FindingScope::Mixed;
}

// Where each line's run of one context, and of one scope, ends in its file,
// built on first use: a long occurrence is then classified in constant time,
// so that a long group repeated thousands of times does not read its lines
// thousands of times. A short one is read directly, which spares the files
// with only short ones their runs.
class LineClassRuns {
  public:
    explicit LineClassRuns(size_t files) : runs_(files) {}

    // The common value of the place's lines, else mixed; the place is
    // checked against its file.
    FindingContext context(std::span<const PreparedFile> files, const Occurrence& place) {
        const auto value = common_value(files, place, &NormalizedLine::context, &Runs::context_end);
        return value ? finding_context(*value) : FindingContext::Mixed;
    }

    FindingScope scope(std::span<const PreparedFile> files, const Occurrence& place) {
        const auto value = common_value(files, place, &NormalizedLine::scope, &Runs::scope_end);
        return value ? finding_scope(*value) : FindingScope::Mixed;
    }

  private:
    static constexpr uint32_t kReadDirectly = 32;

    struct Runs {
        std::vector<uint32_t> context_end;  // one past the last line of each line's run
        std::vector<uint32_t> scope_end;
    };

    const Runs& runs_of(std::span<const PreparedFile> files, uint32_t index) {
        std::optional<Runs>& runs = runs_[index];
        if (!runs) {
            const std::vector<NormalizedLine>& lines = files[index].lines;
            const auto count = static_cast<uint32_t>(lines.size());
            runs.emplace(Runs{std::vector<uint32_t>(count), std::vector<uint32_t>(count)});
            for (uint32_t i = count; i-- > 0;) {
                const bool last = i + 1 == count;
                runs->context_end[i] = !last && lines[i + 1].context == lines[i].context
                                           ? runs->context_end[i + 1]
                                           : i + 1;
                runs->scope_end[i] =
                    !last && lines[i + 1].scope == lines[i].scope ? runs->scope_end[i + 1] : i + 1;
            }
        }
        return *runs;
    }

    // The value of `member` that every line of the place shares, if any: read
    // from the lines when the place is short, else from the file's runs.
    template <typename Value>
    std::optional<Value> common_value(std::span<const PreparedFile> files, const Occurrence& place,
                                      Value NormalizedLine::*member,
                                      std::vector<uint32_t> Runs::*run_end) {
        const std::vector<NormalizedLine>& lines = files[place.file].lines;
        const Value first = lines[place.start].*member;
        if (place.length <= kReadDirectly) {
            for (const NormalizedLine& line : std::span(lines).subspan(place.start, place.length)) {
                if (line.*member != first) return std::nullopt;
            }
        } else if ((runs_of(files, place.file).*run_end)[place.start] <
                   place.start + place.length) {
            return std::nullopt;
        }
        return first;
    }

    std::vector<std::optional<Runs>> runs_;
};

// Folds one occurrence's value into the finding's: any disagreement is mixed.
template <typename Value>
void fold(std::optional<Value>& folded, Value value, Value mixed) {
    if (!folded) {
        folded = value;
    } else if (*folded != value) {
        folded = mixed;
    }
}

// Where each physical line of a file's source starts, built on first use so
// that source display reads each file once however many findings it holds.
class SourceLineIndex {
  public:
    explicit SourceLineIndex(size_t files) : starts_(files) {}

    // Physical lines `start_line` to `end_line` (one-based, inclusive) of
    // file `index` joined by "\n"; fewer when the text ends first.
    std::string excerpt(const PreparedFile& file, size_t index, uint64_t start_line,
                        uint64_t end_line) {
        const std::vector<size_t>& starts = line_starts(file, index);
        if (start_line == 0 || start_line > starts.size()) return std::string();
        std::string_view rest = std::string_view(file.source).substr(starts[start_line - 1]);
        std::string excerpt;
        std::string_view line;
        for (uint64_t taken = 0; taken <= end_line - start_line && next_line(rest, line); ++taken) {
            if (taken > 0) excerpt.push_back('\n');
            excerpt.append(line);
        }
        return excerpt;
    }

  private:
    const std::vector<size_t>& line_starts(const PreparedFile& file, size_t index) {
        std::optional<std::vector<size_t>>& starts = starts_[index];
        if (!starts) {
            starts.emplace();
            const std::string_view source = file.source;
            for (size_t at = 0; at < source.size(); at = physical_line_at(source, at).end) {
                starts->push_back(at);
            }
        }
        return *starts;
    }

    std::vector<std::optional<std::vector<size_t>>> starts_;
};

}  // namespace

std::string location_path(const std::filesystem::path& path,
                          const std::optional<std::filesystem::path>& root) {
    std::string_view text = path.native();
    if (!root) return to_utf8_lossy(text);
    // The names below the root joined by "/": a scan path written as "." or
    // with doubled separators leaves no "./" or "//" in the location.
    const auto below = components_below(text, root->native());
    // A path equal to the root has nothing below it; keep it whole then.
    if (!below || below->empty()) return to_utf8_lossy(text);
    std::string joined;
    for (const std::string_view name : *below) {
        if (!joined.empty()) joined += '/';
        joined += name;
    }
    return to_utf8_lossy(joined);
}

namespace {

// Each file's location path, worked out once and shared by all of the
// file's locations.
class LocationPaths {
  public:
    LocationPaths(std::span<const PreparedFile> files,
                  const std::optional<std::filesystem::path>& root)
        : files_(files), root_(root), paths_(files.size()) {}

    const SharedPath& of(size_t index) {
        std::optional<SharedPath>& path = paths_[index];
        if (!path) path = SharedPath(location_path(files_[index].path, root_));
        return *path;
    }

  private:
    std::span<const PreparedFile> files_;
    const std::optional<std::filesystem::path>& root_;
    std::vector<std::optional<SharedPath>> paths_;
};

ReportError invalid_range(const Occurrence& place) {
    return {ReportErrorKind::InvalidRange,
            "duplicate occurrence in file " + std::to_string(place.file) +
                " has invalid normalized range " + std::to_string(place.start) + ".." +
                std::to_string(uint64_t{place.start} + place.length)};
}

bool location_less(const Location& a, const Location& b) {
    if (const int order = a.path.compare(b.path); order != 0) return order < 0;
    if (a.start_line != b.start_line) return a.start_line < b.start_line;
    return a.end_line < b.end_line;
}

// Ordering of whole findings; see sort_findings.
bool finding_less(const Finding& a, const Finding& b) {
    // Built findings always have a location; a hand-made one without any
    // sorts first instead of being read past its end.
    if (a.locations.empty() || b.locations.empty()) {
        return a.locations.size() < b.locations.size();
    }
    const Location& first_a = a.locations.front();
    const Location& first_b = b.locations.front();
    if (const int order = first_a.path.compare(first_b.path); order != 0) return order < 0;
    if (first_a.start_line != first_b.start_line) return first_a.start_line < first_b.start_line;
    if (a.lines != b.lines) return a.lines > b.lines;
    const size_t common = std::min(a.locations.size(), b.locations.size());
    for (size_t i = 0; i < common; ++i) {
        if (location_less(a.locations[i], b.locations[i])) return true;
        if (location_less(b.locations[i], a.locations[i])) return false;
    }
    return a.locations.size() < b.locations.size();
}

// The group's places in order, each checked against its file.
Result<std::vector<Occurrence>, ReportError> checked_places(const DuplicateGroup& group,
                                                            std::span<const PreparedFile> files) {
    std::vector<Occurrence> places = group.occurrences;
    std::sort(places.begin(), places.end());
    for (const Occurrence& place : places) {
        if (place.file >= files.size()) {
            return fail(ReportError{
                ReportErrorKind::UnknownFile,
                "duplicate occurrence references unknown file " + std::to_string(place.file)});
        }
        if (place.length == 0 ||
            uint64_t{place.start} + place.length > files[place.file].lines.size()) {
            return fail(invalid_range(place));
        }
    }
    return places;
}

std::span<const NormalizedLine> place_lines(const Occurrence& place,
                                            std::span<const PreparedFile> files) {
    return std::span(files[place.file].lines).subspan(place.start, place.length);
}

// The traits of checked places in order.
FindingTraits traits_of(std::span<const Occurrence> places, std::span<const PreparedFile> files,
                        LineClassRuns& runs) {
    FindingTraits traits;
    traits.occurrences = static_cast<uint32_t>(places.size());
    bool file_repeats = false;
    for (size_t i = 0; i < places.size(); ++i) {
        if (i == 0 || places[i].file != places[i - 1].file) {
            ++traits.files;
        } else {
            file_repeats = true;
        }
    }
    traits.distribution = traits.files < 2 ? FindingDistribution::SameFile
                          : file_repeats   ? FindingDistribution::Hybrid
                                           : FindingDistribution::CrossFile;
    std::optional<FindingContext> context;
    std::optional<FindingScope> scope;
    for (const Occurrence& place : places) {
        fold(context, runs.context(files, place), FindingContext::Mixed);
        fold(scope, runs.scope(files, place), FindingScope::Mixed);
    }
    traits.context = context.value_or(FindingContext::Mixed);
    traits.scope = scope.value_or(FindingScope::Mixed);
    return traits;
}

// What building findings one after another keeps from one to the next.
struct FindingState {
    SourceLineIndex source_lines;
    LocationPaths paths;
    LineClassRuns runs;
    Sha256 hasher;

    FindingState(std::span<const PreparedFile> files, const ReportOptions& options)
        : source_lines(files.size()), paths(files, options.project_root), runs(files.size()) {}
};

// Builds the group's finding into `finding`, keeping the storage it holds
// for the locations.
Result<Ok, ReportError> fill_finding(const DuplicateGroup& group,
                                     std::span<const PreparedFile> files,
                                     const ReportOptions& options, FindingState& state,
                                     Finding& finding) {
    SourceLineIndex& source_lines = state.source_lines;
    LocationPaths& paths = state.paths;
    auto fingerprint = finding_fingerprint(files, group, state.hasher);
    if (!fingerprint) {
        return fail(ReportError{
            ReportErrorKind::Fingerprint,
            "failed to fingerprint duplicate finding: " + fingerprint.error().message()});
    }
    auto places = checked_places(group, files);
    if (!places) return fail(std::move(places).error());
    const FindingTraits traits = traits_of(*places, files, state.runs);

    finding.fingerprint = std::move(*fingerprint);
    finding.lines = group.lines;
    finding.context = traits.context;
    finding.scope = traits.scope;
    finding.occurrences = traits.occurrences;
    finding.files = traits.files;
    finding.distribution = traits.distribution;
    finding.locations.clear();
    finding.locations.reserve(places->size());
    for (const Occurrence& place : *places) {
        const auto lines = place_lines(place, files);
        Location location;
        location.path = paths.of(place.file);
        location.start_line = uint64_t{lines.front().source_line} + 1;
        location.end_line = uint64_t{lines.back().source_line} + 1;
        if (options.show_source) {
            // Lines out of order would break the invariants of preparation; show nothing then.
            location.source = location.end_line >= location.start_line
                                  ? source_lines.excerpt(files[place.file], place.file,
                                                         location.start_line, location.end_line)
                                  : std::string();
        }
        finding.locations.push_back(std::move(location));
    }
    std::stable_sort(finding.locations.begin(), finding.locations.end(), location_less);
    return Ok{};
}

}  // namespace

Result<Finding, ReportError> build_finding(const DuplicateGroup& group,
                                           std::span<const PreparedFile> files,
                                           const ReportOptions& options) {
    FindingState state(files, options);
    Finding finding;
    auto filled = fill_finding(group, files, options, state, finding);
    if (!filled) return fail(std::move(filled).error());
    return finding;
}

void sort_findings(std::vector<Finding>& findings) {
    // The order is found on indices and the findings moved once into it:
    // sorting the findings themselves moves each of them many times.
    std::vector<size_t> order(findings.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return finding_less(findings[a], findings[b]); });
    std::vector<Finding> sorted;
    sorted.reserve(findings.size());
    for (const size_t index : order)
        sorted.push_back(std::move(findings[index]));
    findings = std::move(sorted);
}

Result<std::vector<FindingTraits>, ReportError> finding_traits(
    std::span<const PreparedFile> files, std::span<const DuplicateGroup> groups) {
    std::vector<FindingTraits> traits;
    traits.reserve(groups.size());
    LineClassRuns runs(files.size());
    for (const DuplicateGroup& group : groups) {
        auto places = checked_places(group, files);
        if (!places) return fail(std::move(places).error());
        traits.push_back(traits_of(*places, files, runs));
    }
    return traits;
}

namespace {

// Fewer groups than this (a few milliseconds of work) are built on the
// calling thread: on a busy machine a thread can wait that long to start,
// and each one sets up its own caches.
constexpr size_t kParallelGroups = 2048;
// Stretches of groups per thread: enough for a thread held up by long
// groups to leave the rest to the others.
constexpr size_t kStretchesPerWorker = 8;

// The findings of `groups` into `out`, slot for slot; the first failing
// group's error.
std::optional<ReportError> fill_findings(std::span<const DuplicateGroup> groups,
                                         std::span<Finding> out,
                                         std::span<const PreparedFile> files,
                                         const ReportOptions& options, FindingState& state) {
    for (size_t i = 0; i < groups.size(); ++i) {
        auto filled = fill_finding(groups[i], files, options, state, out[i]);
        if (!filled) return std::move(filled).error();
    }
    return std::nullopt;
}

// One finding per group, in the groups' order. Each thread builds stretches
// of neighbouring groups with its own state (its file caches and paths: a
// file's findings built on two threads hold two copies of its path, equal in
// text), so the findings are those one thread makes.
Result<std::vector<Finding>, ReportError> findings_of(std::span<const PreparedFile> files,
                                                      std::span<const DuplicateGroup> groups,
                                                      const ReportOptions& options) {
    std::vector<Finding> findings(groups.size());
    const auto one_thread = [&]() -> Result<std::vector<Finding>, ReportError> {
        FindingState state(files, options);
        if (auto error = fill_findings(groups, findings, files, options, state)) {
            return fail(std::move(*error));
        }
        return std::move(findings);
    };
    if (options.workers < 2 || groups.size() < kParallelGroups) return one_thread();

    // The locations, most of a report's memory, go into storage reserved
    // here: made on the threads, they would sit in the threads' heaps among
    // the blocks of the corpus, and less of its memory would be handed back
    // when it goes before rendering.
    for (size_t i = 0; i < groups.size(); ++i)
        findings[i].locations.reserve(groups[i].occurrences.size());
    const size_t stretches = options.workers * kStretchesPerWorker;
    const size_t length = (groups.size() + stretches - 1) / stretches;
    auto errors = parallel_map_with_state<std::optional<ReportError>>(
        (groups.size() + length - 1) / length, options.workers,
        [&] { return FindingState(files, options); },
        [&](FindingState& state, size_t stretch) {
            const size_t begin = stretch * length;
            const size_t count = std::min(length, groups.size() - begin);
            return fill_findings(groups.subspan(begin, count),
                                 std::span(findings).subspan(begin, count), files, options, state);
        });
    // A thread that could not be started leaves the work to this one.
    if (!errors) return one_thread();
    for (std::optional<ReportError>& error : *errors) {
        if (error) return fail(std::move(*error));
    }
    return findings;
}

}  // namespace

Result<Report, ReportError> build_report(std::span<const PreparedFile> files,
                                         std::span<const DuplicateGroup> groups,
                                         const ReportOptions& options) {
    auto report = build_report_totals(files, groups, options);
    if (!report) return report;
    auto findings = findings_of(files, groups, options);
    if (!findings) return fail(std::move(findings).error());
    report->findings = std::move(*findings);
    sort_findings(report->findings);
    return report;
}

Result<Report, ReportError> build_report_totals(std::span<const PreparedFile> files,
                                                std::span<const DuplicateGroup> groups,
                                                const ReportOptions& options) {
    auto metrics = calculate_metrics(files, groups, options.source_lines, options.analyzed_lines);
    if (!metrics) return fail(ReportError{ReportErrorKind::Metrics, metrics.error().message()});

    Report report;
    report.complete = options.complete;
    report.analysis = options.analysis;
    report.errors = options.errors;
    report.files = metrics->files;
    report.source_lines = metrics->source_lines;
    report.analyzed_lines = metrics->analyzed_lines;
    report.duplicate_groups = metrics->duplicate_groups;
    report.duplicate_lines = metrics->duplicate_lines;
    report.duplication_percent = metrics->duplication_percent;
    return report;
}

namespace {

void write_strings(JsonWriter& writer, const std::vector<std::string>& items) {
    writer.begin_array();
    for (const std::string& item : items)
        writer.string(item);
    writer.end_array();
}

}  // namespace

void write_analysis_json(JsonWriter& writer, const AnalysisMetadata& analysis,
                         std::optional<bool> ignore_files) {
    writer.begin_object();
    writer.key("min_lines").unsigned_integer(analysis.min_lines);
    writer.key("ignore_comments").boolean(analysis.ignore_comments);
    writer.key("ignore_docstrings").boolean(analysis.ignore_docstrings);
    writer.key("ignore_imports").boolean(analysis.ignore_imports);
    writer.key("ignore_signatures").boolean(analysis.ignore_signatures);
    writer.key("same_file").boolean(analysis.same_file);
    writer.key("hidden").boolean(analysis.hidden);
    if (ignore_files) writer.key("ignore_files").boolean(*ignore_files);
    writer.key("exclude");
    write_strings(writer, analysis.exclude);
    writer.key("baseline_enabled").boolean(analysis.baseline_enabled);
    writer.key("focus");
    write_strings(writer, analysis.focus);
    writer.key("virtual_source");
    if (analysis.virtual_source) {
        writer.string(*analysis.virtual_source);
    } else {
        writer.null();
    }
    writer.key("keep_going").boolean(analysis.keep_going);
    writer.end_object();
}

namespace {

void write_finding(JsonWriter& writer, const Finding& finding) {
    writer.begin_object();
    writer.key("code").string(finding.code);
    writer.key("fingerprint").string(finding.fingerprint);
    writer.key("lines").unsigned_integer(finding.lines);
    writer.key("context").string(context_text(finding.context));
    writer.key("scope").string(scope_text(finding.scope));
    writer.key("occurrences").unsigned_integer(finding.occurrences);
    writer.key("files").unsigned_integer(finding.files);
    writer.key("distribution").string(distribution_text(finding.distribution));
    writer.key("locations").begin_array();
    for (const Location& location : finding.locations) {
        writer.begin_object();
        writer.key("path").string(location.path);
        writer.key("start_line").unsigned_integer(location.start_line);
        writer.key("end_line").unsigned_integer(location.end_line);
        if (location.source) writer.key("source").string(*location.source);
        writer.end_object();
    }
    writer.end_array();
    writer.end_object();
}

// At least the bytes write_finding writes for `finding` after an earlier
// one: the layout's fixed text with the widest numbers, and the strings'
// escaped sizes.
size_t finding_size_bound(const Finding& finding) {
    constexpr size_t kFixedPerFinding = 384;
    constexpr size_t kFixedPerLocation = 160;
    size_t size = kFixedPerFinding + json_string_size_bound(finding.code) +
                  json_string_size_bound(finding.fingerprint);
    for (const Location& location : finding.locations) {
        size += kFixedPerLocation + json_string_size_bound(location.path);
        if (location.source) size += json_string_size_bound(*location.source);
    }
    return size;
}

}  // namespace

Result<std::string, ReportError> render_json(const Report& report) {
    JsonWriter writer;
    writer.begin_object();
    writer.key("schema_version").unsigned_integer(report.schema_version);
    writer.key("tool_version").string(report.tool_version);
    writer.key("complete").boolean(report.complete);
    writer.key("analysis");
    write_analysis_json(writer, report.analysis);
    writer.key("errors").begin_array();
    for (const OperationalError& error : report.errors)
        write_error_json(writer, error);
    writer.end_array();
    writer.key("files").unsigned_integer(report.files);
    writer.key("source_lines").unsigned_integer(report.source_lines);
    writer.key("analyzed_lines").unsigned_integer(report.analyzed_lines);
    writer.key("duplicate_groups").unsigned_integer(report.duplicate_groups);
    writer.key("duplicate_lines").unsigned_integer(report.duplicate_lines);
    writer.key("duplication_percent").number(report.duplication_percent);
    writer.key("findings").begin_array();
    size_t findings_size = 16;  // the closing brackets
    for (const Finding& finding : report.findings)
        findings_size += finding_size_bound(finding);
    writer.reserve(findings_size);
    for (const Finding& finding : report.findings)
        write_finding(writer, finding);
    writer.end_array();
    writer.end_object();
    auto text = std::move(writer).finish();
    if (!text) {
        return fail(ReportError{ReportErrorKind::Json,
                                "failed to serialize JSON report: " + text.error().message()});
    }
    return std::move(*text);
}

}  // namespace dovo
