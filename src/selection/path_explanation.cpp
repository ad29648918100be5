/*
 * Answers why a given path would or would not be scanned, replaying discovery's decision for that
 * one path. explain_path inspects the target and each scan root, and judges a target that is
 * itself a root like a direct input. Otherwise it checks every directory root whose walk would
 * reach the target: first each link on the way, then the exclude, hidden and ignore-file verdicts
 * from incremental_ignored, then the file type. answer_path_explanation renders the resulting
 * decision and reason codes, ordered by reason_priority, as text or JSON, in the format that
 * check_explain_options has settled.
 */
#include "selection/path_explanation.h"

#include <algorithm>
#include <array>
#include <utility>

#include "common/filesystem.h"
#include "common/json_writer.h"
#include "common/path_order.h"
#include "common/path_text.h"
#include "common/version.h"
#include "selection/files.h"
#include "selection/project_path.h"

namespace dovo {

namespace fs = std::filesystem;

// These codes appear in both text and JSON output; the return after the switch covers values
// outside the enum.
std::string_view reason_code(PathReason reason) {
    switch (reason) {
        case PathReason::ExplicitFile:
            return "explicit-file";
        case PathReason::ExplicitDirectory:
            return "explicit-directory";
        case PathReason::Discovered:
            return "discovered";
        case PathReason::OutsideScanRoots:
            return "outside-scan-roots";
        case PathReason::DovoExclude:
            return "dovo-exclude";
        case PathReason::IgnoreFile:
            return "ignore-file";
        case PathReason::Hidden:
            return "hidden";
        case PathReason::UnsupportedSourceType:
            return "unsupported-source-type";
        case PathReason::SymlinkDirectory:
            return "symlink-directory";
        case PathReason::SymlinkTraversal:
            return "symlink-traversal";
    }
    return "discovered";
}

// Lower numbers are listed first, and the three inclusion reasons share the last place.
// sort_by_priority is stable, so reasons of equal priority, such as the two link reasons, keep
// their order.
uint8_t reason_priority(PathReason reason) {
    switch (reason) {
        case PathReason::OutsideScanRoots:
            return 0;
        case PathReason::SymlinkDirectory:
        case PathReason::SymlinkTraversal:
            return 1;
        case PathReason::DovoExclude:
            return 2;
        case PathReason::Hidden:
            return 3;
        case PathReason::IgnoreFile:
            return 4;
        case PathReason::UnsupportedSourceType:
            return 5;
        case PathReason::ExplicitFile:
        case PathReason::ExplicitDirectory:
        case PathReason::Discovered:
            return 6;
    }
    return 6;
}

std::string_view path_kind_name(PathKind kind) {
    switch (kind) {
        case PathKind::File:
            return "file";
        case PathKind::Directory:
            return "directory";
        case PathKind::Other:
            return "other";
    }
    return "other";
}

// Any decision other than Include is named "exclude".
std::string_view decision_name(PathDecision decision) {
    return decision == PathDecision::Include ? "include" : "exclude";
}

Result<OutputFormat, OperationalError> check_explain_options(const ExplainOptions& options) {
    // The first of these options that was given is reported by name.
    static constexpr GivenOption kRefused[] = {
        GivenOption::Capabilities,      GivenOption::ShowConfig,     GivenOption::ListFiles,
        GivenOption::SuppressionStatus, GivenOption::FailOnStale,    GivenOption::StdinPath,
        GivenOption::KeepGoing,         GivenOption::Focus,          GivenOption::NoFailOnFindings,
        GivenOption::Baseline,          GivenOption::BaselineStatus, GivenOption::PruneBaseline,
        GivenOption::WriteBaseline,     GivenOption::ShowSource,     GivenOption::Color,
    };
    if (const auto refused = first_given(options.given, kRefused)) {
        return fail(make_operational_error(
            OperationalErrorKind::Configuration,
            std::string(given_option_name(*refused)) + " is not valid with --explain-path"));
    }
    // --json sets the format before any --format is looked at, so a Markdown or SARIF format given
    // alongside it is not refused.
    if (options.json) return OutputFormat::Json;
    // No format means text; any format other than Markdown and SARIF passes through unchanged.
    const OutputFormat format = options.format.value_or(OutputFormat::Text);
    if (format == OutputFormat::Markdown || format == OutputFormat::Sarif) {
        return fail(make_operational_error(OperationalErrorKind::Configuration,
                                           "--explain-path supports only text or JSON output"));
    }
    return format;
}

WorkingDirectory WorkingDirectory::of_process() {
    WorkingDirectory directory;
    // The error_code overload keeps a failing current_path from throwing. The error is kept and
    // the path emptied, so lexical_absolute can report why a relative path cannot be resolved.
    directory.path = fs::current_path(directory.error);
    if (directory.error) directory.path.clear();
    return directory;
}

namespace {

OperationalError discovery_error(std::string message) {
    return make_operational_error(OperationalErrorKind::Discovery, std::move(message));
}

OperationalError internal_error(std::string message) {
    return make_operational_error(OperationalErrorKind::Internal, std::move(message));
}

// A path's metadata, following a final link or not; a missing path is the
// "no such file" error whatever the library says about it.
Result<fs::file_status, std::error_code> query(const fs::path& path, bool follow_links) {
    std::error_code error;
    const fs::file_status status =
        follow_links ? fs::status(path, error) : fs::symlink_status(path, error);
    // A missing path fails even if the library left the error code clear;
    // no_such_file_or_directory is then supplied, so a not_found status never comes back as
    // success.
    if (status.type() == fs::file_type::not_found) {
        return fail(error ? error : std::make_error_code(std::errc::no_such_file_or_directory));
    }
    if (error) return fail(error);
    return status;
}

// Only regular files and directories get their own kind; every other type, including an unfollowed
// link, is Other.
PathKind kind_of(const fs::file_status& status) {
    switch (status.type()) {
        case fs::file_type::regular:
            return PathKind::File;
        case fs::file_type::directory:
            return PathKind::Directory;
        default:
            return PathKind::Other;
    }
}

Result<fs::path, OperationalError> lexical_absolute(const fs::path& path,
                                                    const WorkingDirectory& working_directory) {
    const auto unresolved = [&](const std::string& reason) {
        return discovery_error("failed to resolve path " + display_path(path) + ": " + reason);
    };
    // Absolute input is only cleaned as text, never checked on disk. Relative input is joined to
    // the working directory first, and fails if that is unknown.
    if (path.empty()) return fail(unresolved("cannot make an empty path absolute"));
    if (path.is_absolute()) return fs::path(clean_path_text(path.native()));
    if (working_directory.path.empty()) return fail(unresolved(describe(working_directory.error)));
    return fs::path(clean_path_text((working_directory.path / path).native()));
}

// The names of `target` below `root` with ".." taken back lexically, or
// nothing when the root's components are not a prefix of the target's or a
// ".." climbs above the root.
std::optional<std::vector<std::string_view>> resolved_names_below(std::string_view target,
                                                                  std::string_view root) {
    // Lexical only: a ".." removes the previous name without looking at the disk. Example:
    // "/r/a/../b" below "/r" gives ["b"], while "/r/../x" gives nothing, because its ".." has no
    // name to remove.
    auto names = components_below(target, root);
    if (!names) return std::nullopt;
    std::vector<std::string_view> resolved;
    for (const std::string_view name : *names) {
        if (name != "..") {
            resolved.push_back(name);
        } else if (resolved.empty()) {
            return std::nullopt;
        } else {
            resolved.pop_back();
        }
    }
    return resolved;
}

// The absolute path with each "name/.." taken back where the name is a
// directory and not a link, so that the shorter path names the same entry
// on disk; nothing when a ".." follows a link, a file or "/".
std::optional<fs::path> without_dot_dots(const fs::path& absolute) {
    std::string path;
    std::vector<size_t> name_starts;  // where each kept name's "/" is in `path`
    const std::string_view text = absolute.native();
    // Starts after the leading "/" and reads name by name; empty names from repeated slashes are
    // skipped.
    for (size_t at = 1; at <= text.size();) {
        size_t end = text.find('/', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view name = text.substr(at, end - at);
        at = end + 1;
        if (name.empty()) continue;
        if (name != "..") {
            name_starts.push_back(path.size());
            path += '/';
            path += name;
            continue;
        }
        // Before a ".." is applied, the path built so far is examined without following a final
        // link. It must exist, be a real directory and not be "/", or the result is nothing.
        // Example: "/w/src/../src/a.py" becomes "/w/src/a.py" when /w/src is a directory.
        auto status = query(path.empty() ? "/" : path, false);
        if (name_starts.empty() || !status || status->type() != fs::file_type::directory) {
            return std::nullopt;
        }
        path.resize(name_starts.back());
        name_starts.pop_back();
    }
    // A path that loses every name becomes "/".
    return fs::path(path.empty() ? "/" : path);
}

// The root and target as the walk of that root would meet the target, or
// nothing when the root's walk never reaches it. A ".." below the root is
// taken back lexically; one that climbs above it and back in is taken back
// on disk, so "src/../src/a.py" is found below the root "src".
std::optional<std::pair<InspectedPath, InspectedPath>> walk_of_root(const InspectedPath& root,
                                                                    const InspectedPath& target) {
    // The lexical form is tried first; when it works, both paths are kept as given and the disk is
    // not read.
    if (resolved_names_below(target.absolute.native(), root.absolute.native())) {
        return std::pair{root, target};
    }
    // Otherwise both paths are resolved against the disk and compared again. The pair then carries
    // the shortened paths, so the traversal checks walk those.
    auto root_path = without_dot_dots(root.absolute);
    auto target_path = without_dot_dots(target.absolute);
    if (!root_path || !target_path ||
        !resolved_names_below(target_path->native(), root_path->native())) {
        return std::nullopt;
    }
    std::pair walk{root, target};
    walk.first.absolute = std::move(*root_path);
    walk.second.absolute = std::move(*target_path);
    return walk;
}

// Each name is appended after one "/", except right after the root "/". So "/" with ["a","b"]
// gives "/a/b", not "//a/b".
fs::path joined_below(const fs::path& root, const std::vector<std::string_view>& names) {
    std::string path = root.native();
    for (const std::string_view name : names) {
        if (path != "/") path += '/';
        path += name;
    }
    return fs::path(std::move(path));
}

void sort_by_priority(std::vector<PathReason>& reasons) {
    std::stable_sort(reasons.begin(), reasons.end(), [](PathReason a, PathReason b) {
        return reason_priority(a) < reason_priority(b);
    });
}

PathExplanation decided(PathExplanation explanation, PathDecision decision,
                        std::vector<PathReason> reasons) {
    explanation.decision = decision;
    explanation.reasons = std::move(reasons);
    return explanation;
}

// A target named as a scan path: a file is tested as discovery tests an
// explicit file; a directory is walked whatever the rules say about it.
Result<PathExplanation, OperationalError> explain_scan_root(PathExplanation explanation,
                                                            const InspectedPath& target,
                                                            const LoadedSettings& loaded) {
    // A directory root is walked as given, so its own exclude, hidden or ignore status never
    // excludes it; only a linked directory is excluded.
    if (target.kind == PathKind::Directory) {
        if (target.symlink) {
            return decided(std::move(explanation), PathDecision::Exclude,
                           {PathReason::SymlinkDirectory});
        }
        // is_explicit is false when the scan paths were defaulted to ".", and that root then
        // reports Discovered.
        const PathReason reason =
            explanation.is_explicit ? PathReason::ExplicitDirectory : PathReason::Discovered;
        return decided(std::move(explanation), PathDecision::Include, {reason});
    }
    // A file root is checked against the Dovo excludes and the file type, but against neither
    // hidden names nor ignore files, and a link to a file is accepted like a file. Both reasons
    // can apply at once, and they are pushed in priority order.
    auto excluded = is_excluded_path(target.absolute, loaded.settings.exclude, loaded.project_root);
    if (!excluded) {
        return fail(
            discovery_error("failed to evaluate Dovo excludes: " + excluded.error().message()));
    }
    std::vector<PathReason> reasons;
    if (*excluded) reasons.push_back(PathReason::DovoExclude);
    if (!is_python_file(target.absolute)) reasons.push_back(PathReason::UnsupportedSourceType);
    if (reasons.empty()) {
        const PathReason reason =
            explanation.is_explicit ? PathReason::ExplicitFile : PathReason::Discovered;
        return decided(std::move(explanation), PathDecision::Include, {reason});
    }
    return decided(std::move(explanation), PathDecision::Exclude, std::move(reasons));
}

// Why the walk of one candidate root would not yield the target; empty when
// it would.
Result<std::vector<PathReason>, OperationalError> traversal_exclusion_reasons(
    const InspectedPath& root, const InspectedPath& target, const ExplainRequest& request) {
    // A linked root is not walked at all.
    if (root.symlink) return std::vector<PathReason>{PathReason::SymlinkTraversal};
    const auto names = components_below(target.absolute.native(), root.absolute.native());
    if (!names) return fail(internal_error("targeted discovery root does not contain target"));
    // The walk reports links and never descends them.
    std::string path = root.absolute.native();
    // Each prefix from the root down to the target is examined without following its final link,
    // so the first link met decides alone.
    for (size_t i = 0; i < names->size(); ++i) {
        if (path != "/") path += '/';
        path += (*names)[i];
        auto status = query(path, false);
        // A prefix that cannot be examined fails the whole explanation rather than becoming a
        // reason.
        if (!status) return fail(metadata_error(path, status.error()));
        if (status->type() == fs::file_type::symlink) {
            // A link at the target itself that resolves to a directory gives SymlinkDirectory. A
            // link to a file, or any link above the target, gives SymlinkTraversal.
            const bool is_target = i + 1 == names->size();
            return std::vector<PathReason>{is_target && target.kind == PathKind::Directory
                                               ? PathReason::SymlinkDirectory
                                               : PathReason::SymlinkTraversal};
        }
    }
    // The walker's own verdicts apply only when no link lies on the way. They are independent
    // flags, so one path can collect several reasons.
    const IsDir is_dir = target.kind == PathKind::Directory ? IsDir::Yes : IsDir::No;
    auto verdict = incremental_ignored(root.absolute, target.absolute, is_dir,
                                       request.loaded.settings, request.loaded.project_root,
                                       request.ignore_files, request.git_environment);
    if (!verdict) return fail(std::move(verdict).error());
    std::vector<PathReason> reasons;
    if (verdict->excluded) reasons.push_back(PathReason::DovoExclude);
    if (verdict->hidden) reasons.push_back(PathReason::Hidden);
    if (verdict->ignored) reasons.push_back(PathReason::IgnoreFile);
    // Directories are never reported as an unsupported source type.
    if (is_dir == IsDir::No && !is_python_file(target.absolute)) {
        reasons.push_back(PathReason::UnsupportedSourceType);
    }
    sort_by_priority(reasons);
    return reasons;
}

// Appends the reasons not yet present and keeps first-seen order; explain_path sorts the union
// afterwards.
void add_new_reasons(std::vector<PathReason>& all, const std::vector<PathReason>& more) {
    for (const PathReason reason : more) {
        if (std::find(all.begin(), all.end(), reason) == all.end()) all.push_back(reason);
    }
}

}  // namespace

OperationalError metadata_error(const fs::path& path, const std::error_code& error) {
    // A missing path, or a file used as a directory on the way, is reported as a nonexistent
    // input. Other failures keep the system's description.
    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) {
        return discovery_error("input path does not exist: " + display_path(path));
    }
    return discovery_error("failed to inspect path " + display_path(path) + ": " + describe(error));
}

Result<InspectedPath, OperationalError> inspect_path(const fs::path& path,
                                                     const WorkingDirectory& working_directory,
                                                     KindRequirement requirement) {
    auto absolute = lexical_absolute(path, working_directory);
    if (!absolute) return fail(std::move(absolute).error());
    InspectedPath inspected;
    inspected.absolute = std::move(*absolute);
    // The path's own entry is read first without following it, so a link is recorded as one. The
    // link is then followed to find the kind of what it names, and a link whose target is missing
    // fails there as a nonexistent input.
    auto status = query(inspected.absolute, false);
    if (!status) return fail(metadata_error(inspected.absolute, status.error()));
    if (status->type() == fs::file_type::symlink) {
        inspected.symlink = true;
        status = query(inspected.absolute, true);
        if (!status) return fail(metadata_error(inspected.absolute, status.error()));
    }
    inspected.kind = kind_of(*status);
    // With KindRequirement::Any, a scan root may be anything that exists; only the explained
    // target must be a file or a directory.
    if (requirement == KindRequirement::FileOrDirectory && inspected.kind == PathKind::Other) {
        return fail(discovery_error("path is neither a file nor directory: " +
                                    display_path(inspected.absolute)));
    }
    return inspected;
}

Result<WalkerVerdict, OperationalError> incremental_ignored(
    const fs::path& root, const fs::path& target, IsDir is_dir, const Settings& settings,
    const fs::path& project_root, IgnoreFiles ignore_files,
    const std::optional<GitEnvironment>& git_environment) {
    // Two containment checks: the raw components must extend the root's, and their ".." steps must
    // stay below it. Failing either means an unrelated pair was passed in, which is reported as an
    // internal error.
    if (!components_below(target.native(), root.native())) {
        return fail(internal_error("targeted discovery root does not contain target"));
    }
    const auto names = resolved_names_below(target.native(), root.native());
    if (!names) {
        return fail(
            internal_error("targeted discovery matcher could not normalize a contained path"));
    }
    // A malformed exclude pattern in the settings is a discovery error, worded like the
    // is_excluded_path failure in explain_scan_root.
    auto matcher = build_exclude_matcher(settings.exclude);
    if (!matcher) {
        return fail(
            discovery_error("failed to evaluate Dovo excludes: " + matcher.error().message()));
    }
    WalkConfig config = discovery_walk_config(root, settings, *matcher, project_root, ignore_files);
    // A given environment replaces whatever environment the config holds, which decides where the
    // global excludes file is looked for.
    if (git_environment) config.environment = *git_environment;
    // skip_rules is asked about the lexically resolved path, so "a/../b" below the root is judged
    // as "b".
    auto rules = skip_rules(config, joined_below(root, *names), is_dir);
    if (!rules) {
        if (rules.error().kind == WalkErrorKind::NotUnderRoot) {
            return fail(
                internal_error("targeted discovery matcher could not normalize a contained path"));
        }
        return fail(discovery_error("failed to evaluate ignore files: " + rules.error().message()));
    }
    WalkerVerdict verdict;
    // Each flag is set when its rule family gives any skip reason; the three families are read
    // independently.
    verdict.excluded = rules->filter.reason != SkipReason::None;
    verdict.hidden = rules->hidden.reason != SkipReason::None;
    verdict.ignored = rules->ignore_rule.reason != SkipReason::None;
    return verdict;
}

Result<PathExplanation, OperationalError> explain_path(const ExplainRequest& request) {
    const WorkingDirectory& working_directory = request.working_directory;
    auto target = inspect_path(request.target, working_directory, KindRequirement::FileOrDirectory);
    if (!target) return fail(std::move(target).error());

    PathExplanation explanation;
    // The displayed path is relative to the project when the target lies inside it; otherwise the
    // absolute display form is used.
    auto relative = project_relative_path(target->absolute, request.loaded.project_root);
    explanation.path = relative ? std::move(*relative) : display_path(target->absolute);
    explanation.kind = target->kind;
    explanation.symlink = target->symlink;

    // No scan paths behaves like scanning the working directory.
    const std::vector<fs::path> default_roots{"."};
    const std::vector<fs::path>& scan_paths =
        request.scan_paths.empty() ? default_roots : request.scan_paths;
    std::vector<InspectedPath> roots;
    for (const fs::path& scan_path : scan_paths) {
        // Every root is inspected before any is used, so one missing or unreadable scan path fails
        // the whole explanation.
        auto root = inspect_path(scan_path, working_directory, KindRequirement::Any);
        if (!root) return fail(std::move(root).error());
        roots.push_back(std::move(*root));
    }

    for (const InspectedPath& root : roots) {
        // A target equal to a root is judged as a root, even if another root's walk would also
        // reach it.
        if (!same_path(root.absolute, target->absolute)) continue;
        explanation.is_explicit = !request.scan_paths.empty();
        return explain_scan_root(std::move(explanation), *target, request.loaded);
    }

    std::vector<PathReason> reasons;
    bool candidate = false;
    for (const InspectedPath& root : roots) {
        // Only directory roots are walked; a file root reaches nothing but itself, which is
        // handled above.
        if (root.kind != PathKind::Directory) continue;
        const auto walk = walk_of_root(root, *target);
        if (!walk) continue;
        candidate = true;
        auto found = traversal_exclusion_reasons(walk->first, walk->second, request);
        if (!found) return fail(std::move(found).error());
        // The first root whose walk yields the target settles inclusion, and reasons gathered from
        // earlier roots are dropped. Example: if the first root reports Hidden and the second
        // reports nothing, the answer is Include with Discovered only.
        if (found->empty()) {
            return decided(std::move(explanation), PathDecision::Include, {PathReason::Discovered});
        }
        add_new_reasons(reasons, *found);
    }
    // No directory root contains the target, either lexically or on disk.
    if (!candidate) {
        return decided(std::move(explanation), PathDecision::Exclude,
                       {PathReason::OutsideScanRoots});
    }
    // Each root's reasons were sorted, but their union follows first-seen order, so it is sorted
    // again.
    sort_by_priority(reasons);
    return decided(std::move(explanation), PathDecision::Exclude, std::move(reasons));
}

std::string render_path_explanation_text(const PathExplanation& explanation) {
    // One fixed line per field; the path goes through terminal_text before it is printed.
    std::string text = "Path explanation\n";
    text += "Path: " + terminal_text(explanation.path) + "\n";
    text += "Kind: " + std::string(path_kind_name(explanation.kind)) + "\n";
    text += "Symlink: " + std::string(explanation.symlink ? "true" : "false") + "\n";
    text += "Explicit: " + std::string(explanation.is_explicit ? "true" : "false") + "\n";
    text += "Decision: " + std::string(decision_name(explanation.decision)) + "\n";
    text += "Reasons: ";
    for (size_t i = 0; i < explanation.reasons.size(); ++i) {
        if (i > 0) text += ", ";
        text += reason_code(explanation.reasons[i]);
    }
    text += "\n";
    return text;
}

Result<std::string, OperationalError> render_path_explanation_json(
    const PathExplanation& explanation) {
    JsonValue reasons = JsonValue::array();
    for (const PathReason reason : explanation.reasons)
        reasons.push(reason_code(reason));
    JsonValue document = JsonValue::object();
    // The reason codes in this object are the same as in the text form.
    document.set("schema_version", path_explanation_schema_version)
        .set("tool_version", tool_version)
        .set("path", explanation.path)
        .set("kind", path_kind_name(explanation.kind))
        .set("symlink", explanation.symlink)
        .set("explicit", explanation.is_explicit)
        .set("decision", decision_name(explanation.decision))
        .set("reasons", std::move(reasons));
    auto written = write_json(document);
    if (!written) {
        return fail(
            stage_error(OperationalErrorKind::Output,
                        "failed to render path explanation JSON: ", written.error().message()));
    }
    // The JSON text ends with one newline, like the text form.
    return *written + "\n";
}

Result<ExplainAnswer, OperationalError> answer_path_explanation(const ExplainRequest& request,
                                                                OutputFormat format,
                                                                bool json_reports) {
    auto explanation = explain_path(request);
    if (!explanation) return fail(std::move(explanation).error());
    ExplainAnswer answer;
    answer.explanation = std::move(*explanation);
    // JSON is also rendered for text output when json_reports is set, so answer.json is filled
    // whenever JSON reports need it while output stays text.
    if (format == OutputFormat::Json || json_reports) {
        auto json = render_path_explanation_json(answer.explanation);
        if (!json) return fail(std::move(json).error());
        answer.json = std::move(*json);
    }
    answer.output = format == OutputFormat::Json ? *answer.json
                                                 : render_path_explanation_text(answer.explanation);
    return answer;
}

}  // namespace dovo
