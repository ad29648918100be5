/*
 * Turns --report FORMAT=PATH values into report targets and refuses any target that would
 * overwrite another target, a source input or the baseline, then writes the rendered reports
 * atomically. Overlap is judged on comparison paths: canonical where the file or its parent exists
 * and lexically normalized absolute paths otherwise, so a link, "./" or ".." spelling of the same
 * file is caught. Resolution checks the values in order and stops at the first bad one. Writing
 * renders every target before writing any of them. Write failures become Output errors whose
 * project path is derived from the destination's lexically resolved absolute form.
 */
#include "run/output.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "common/filesystem.h"
#include "common/path_text.h"
#include "reports/render.h"
#include "selection/project_path.h"

namespace dovo {
namespace {

namespace fs = std::filesystem;

// Every refusal during resolution is a Configuration error, while rendering and writing failures
// use Output.
OperationalError configuration_error(std::string message) {
    return make_operational_error(OperationalErrorKind::Configuration, std::move(message));
}

// Puts the filesystem error's description after the displayed path.
OperationalError resolve_error(const fs::path& path, const std::error_code& error) {
    return configuration_error("failed to resolve path " + display_path(path) + ": " +
                               describe(error));
}

// "." dropped, ".." removing the name before it (and staying at the root),
// empty names from repeated or trailing separators dropped.
fs::path lexically_resolved(const fs::path& absolute) {
    // Only the relative part is walked, so ".." can never pop the root: "/../../missing-at-root"
    // gives "/missing-at-root". For "/t/./missing/./x/../new.json" the names kept are t, missing
    // and x, and then ".." drops x, giving "/t/missing/new.json".
    std::vector<fs::path> names;
    for (const fs::path& name : absolute.relative_path()) {
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            if (!names.empty()) names.pop_back();
            continue;
        }
        names.push_back(name);
    }
    // Rebuilding from root_path leaves no trailing separator, so "missing//deeper/" ends as
    // ".../missing/deeper".
    fs::path resolved = absolute.root_path();
    for (const fs::path& name : names)
        resolved /= name;
    return resolved;
}

Result<fs::path, OperationalError> canonical_form(const fs::path& path) {
    std::error_code error;
    // fs::canonical follows symbolic links and needs the path to exist; the error_code overload
    // reports failure instead of throwing.
    fs::path resolved = fs::canonical(path, error);
    if (error) return fail(resolve_error(path, error));
    return resolved;
}

// Any error while asking counts as "does not exist", as a plain existence
// test would answer.
bool path_exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error) && !error;
}

// A path ending in ".", ".." or a separator has no real file name to append to its parent, so
// comparison_path falls back to the lexical form for it.
bool has_file_name(const fs::path& path) {
    const fs::path name = path.filename();
    return !name.empty() && name != "." && name != "..";
}

using ComparisonPaths = std::vector<fs::path>;

// Linear search; fs::path equality compares element by element and does not touch the filesystem.
bool contains(const ComparisonPaths& paths, const fs::path& path) {
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// Resolves each path in order and returns the first failure's error unchanged.
Result<ComparisonPaths, OperationalError> comparison_paths(std::span<const fs::path> paths) {
    ComparisonPaths resolved;
    resolved.reserve(paths.size());
    for (const fs::path& path : paths) {
        auto comparison = comparison_path(path);
        if (!comparison) return fail(std::move(comparison).error());
        resolved.push_back(std::move(*comparison));
    }
    return resolved;
}

// The destination's comparison path, refused when an earlier target has it.
Result<fs::path, OperationalError> new_destination(const ReportTarget& target,
                                                   const ComparisonPaths& earlier) {
    // Checks against destinations accepted so far only, so the later of two equal spellings is the
    // one named, as with "./out.json" after "out.json".
    auto comparison = comparison_path(target.path);
    if (!comparison) return comparison;
    if (contains(earlier, *comparison)) {
        return fail(
            configuration_error("duplicate --report destination: " + display_path(target.path)));
    }
    return comparison;
}

OperationalError destination_error(AtomicFileError error, const fs::path& path,
                                   const fs::path& project_root) {
    // "open" covers every step other than Write and Replace.
    std::string_view step = "open";
    if (error.step == AtomicFileStep::Write) step = "write";
    if (error.step == AtomicFileStep::Replace) step = "replace";
    OperationalError operational = make_operational_error(
        OperationalErrorKind::Output, "failed to " + std::string(step) + " report destination " +
                                          display_path(path) + ": " + error.message());
    // Without an absolute form the error carries no project path. Otherwise the lexically resolved
    // form is handed on, so "./out.json" is reported as "out.json".
    auto absolute = make_absolute(path);
    if (!absolute) return operational;
    return with_project_path(std::move(operational), lexically_resolved(*absolute), project_root);
}

}  // namespace

Result<ReportTarget, OperationalError> parse_report_target(std::string_view value) {
    // A value without "=" is refused before any format lookup. "=out.json" yields an empty name,
    // which is refused as format "".
    const size_t equals = value.find('=');
    if (equals == std::string_view::npos) {
        return fail(configuration_error("invalid --report " + quote_text(value) +
                                        "; expected FORMAT=PATH"));
    }
    const std::string_view name = value.substr(0, equals);
    const std::string_view path = value.substr(equals + 1);
    const std::optional<OutputFormat> format = format_from_name(name);
    if (!format) {
        return fail(configuration_error("invalid --report format " + quote_text(name) +
                                        "; expected text, json, markdown, or sarif"));
    }
    // The path is checked after the format, so "json=" gets the empty-path message.
    if (path.empty())
        return fail(configuration_error("--report destination path must not be empty"));
    return ReportTarget{fs::path(path), *format};
}

Result<fs::path, OperationalError> comparison_path(const fs::path& path) {
    // Preference order: existing path, then existing parent with a real file name. Through a link
    // "link" to "dir", "link/new.json" becomes canonical dir plus "new.json".
    if (path_exists(path)) return canonical_form(path);
    const fs::path parent = path.parent_path();
    if (!parent.empty() && has_file_name(path) && path_exists(parent)) {
        auto resolved = canonical_form(parent);
        if (!resolved) return resolved;
        return *resolved / path.filename();
    }
    // Neither the path nor its parent exists, so it is made absolute against the working directory
    // and normalized without following links.
    auto absolute = make_absolute(path);
    if (!absolute) {
        return fail(configuration_error("failed to resolve current directory: " +
                                        describe(absolute.error())));
    }
    return lexically_resolved(*absolute);
}

Result<std::vector<ReportTarget>, OperationalError> resolve_report_targets(
    std::span<const std::string> values, std::span<const SourceInput> inputs,
    const std::optional<fs::path>& baseline) {
    // Resolving every input costs a lookup per file; with no target there
    // is nothing to compare them with.
    if (values.empty()) return std::vector<ReportTarget>{};
    // Every input is compared by its path, virtual ones included, so a destination at the path a
    // typed source stands for is refused.
    std::vector<fs::path> input_paths;
    input_paths.reserve(inputs.size());
    for (const SourceInput& input : inputs)
        input_paths.push_back(input_path(input));
    auto sources = comparison_paths(input_paths);
    if (!sources) return fail(std::move(sources).error());
    // The baseline may not exist yet; comparison_path still resolves it, so a destination that
    // would become the baseline is caught.
    std::optional<fs::path> baseline_path;
    if (baseline) {
        auto resolved = comparison_path(*baseline);
        if (!resolved) return fail(std::move(resolved).error());
        baseline_path = std::move(*resolved);
    }

    std::vector<ReportTarget> targets;
    ComparisonPaths destinations;
    // The first bad value ends the call even after good ones, and nothing is written at this
    // stage.
    for (const std::string& value : values) {
        auto target = parse_report_target(value);
        if (!target) return fail(std::move(target).error());
        auto destination = new_destination(*target, destinations);
        if (!destination) return fail(std::move(destination).error());
        // Messages show the destination as the user wrote it, not its resolved form.
        const std::string written = display_path(target->path);
        if (contains(*sources, *destination)) {
            return fail(
                configuration_error("--report destination overlaps a source file: " + written));
        }
        if (baseline_path && *baseline_path == *destination) {
            return fail(configuration_error("--report destination overlaps the active baseline: " +
                                            written));
        }
        // Only destinations that passed every check join the list used for duplicate detection.
        destinations.push_back(std::move(*destination));
        targets.push_back(std::move(*target));
    }
    return targets;
}

Result<std::vector<ReportTarget>, OperationalError> resolve_administrative_json_targets(
    std::span<const std::string> values, std::span<const fs::path> input_paths,
    std::string_view mode_name) {
    // Unlike resolve_report_targets there is no early return for zero values. Inputs may be
    // directories, and "pkg/" resolves equal to an input "pkg".
    auto inputs = comparison_paths(input_paths);
    if (!inputs) return fail(std::move(inputs).error());

    std::vector<ReportTarget> targets;
    ComparisonPaths destinations;
    for (const std::string& value : values) {
        auto target = parse_report_target(value);
        if (!target) return fail(std::move(target).error());
        // The format is checked before duplicates and overlap, so any non-json value fails with
        // the mode's message, even after valid ones.
        if (target->format != OutputFormat::Json) {
            return fail(configuration_error(std::string(mode_name) +
                                            " supports only json=PATH supplemental reports"));
        }
        auto destination = new_destination(*target, destinations);
        if (!destination) return fail(std::move(destination).error());
        if (contains(*inputs, *destination)) {
            return fail(configuration_error("--report destination overlaps an input path: " +
                                            display_path(target->path)));
        }
        destinations.push_back(std::move(*destination));
        targets.push_back(std::move(*target));
    }
    return targets;
}

Result<Ok, OperationalError> write_report_targets(std::span<const ReportTarget> targets,
                                                  const Report& report, const Summary& summary,
                                                  const fs::path& project_root) {
    // Rendering all targets before writing any means a render failure leaves every destination
    // untouched.
    std::vector<RenderedTarget> rendered;
    rendered.reserve(targets.size());
    for (const ReportTarget& target : targets) {
        auto content = render_document(target.format, RenderTarget::File, report, summary, {});
        if (!content) {
            return fail(
                make_operational_error(OperationalErrorKind::Output, content.error().message()));
        }
        // A successful render may hold no content, as for SARIF of an incomplete report; such a
        // target is skipped, not written empty.
        if (*content) rendered.push_back(RenderedTarget{target.path, std::move(**content)});
    }
    for (const RenderedTarget& target : rendered) {
        // Writes in target order and returns at the first failure, so earlier files keep their new
        // content and later ones are never created.
        auto written = write_atomic_output(target.path, target.content, project_root);
        if (!written) return written;
    }
    return Ok{};
}

Result<Ok, OperationalError> write_atomic_output(const fs::path& path, std::string_view content,
                                                 const fs::path& project_root,
                                                 WriteFunction write_function) {
    // write_function is handed straight to write_file_atomically; any failure there is rewrapped
    // with its step, path and project path.
    auto written = write_file_atomically(path, content, write_function);
    if (!written) return fail(destination_error(std::move(written).error(), path, project_root));
    return Ok{};
}

}  // namespace dovo
