/*
 * Checks the path explanation against discovery. selected_paths builds the set of clean absolute
 * paths that discovery selects: the files it lists, the directories named as scan roots and the
 * directories their walks yield. check_explanation_agreement then explains each entry of a tree in
 * turn and records each entry whose inclusion differs from its membership in that set.
 */
#include "selection/explain_agreement.h"

#include <algorithm>
#include <set>
#include <utility>

#include "common/path_order.h"
#include "selection/files.h"

namespace dovo {

namespace fs = std::filesystem;

namespace {

// Same prefix and kind as the Discovery row of the stage table.
OperationalError discovery_failure(const DiscoveryError& error) {
    return stage_error(OperationalErrorKind::Discovery,
                       "failed to discover Python files: ", error.message());
}

// The clean absolute paths discovery would select: the Python files it lists,
// the directories named as scan paths and every directory their walks yield.
Result<std::set<std::string>, OperationalError> selected_paths(const ExplainRequest& request) {
    std::vector<fs::path> scan_paths;
    // With no scan paths, "." is the only one, resolved against the working directory.
    for (const fs::path& path :
         request.scan_paths.empty() ? std::vector<fs::path>{"."} : request.scan_paths) {
        auto inspected = inspect_path(path, request.working_directory, KindRequirement::Any);
        if (!inspected) return fail(std::move(inspected).error());
        scan_paths.push_back(inspected->absolute);
    }
    const LoadedSettings& loaded = request.loaded;
    auto files = discover_python_files(scan_paths, loaded.settings, loaded.project_root,
                                       request.ignore_files);
    if (!files) return fail(discovery_failure(files.error()));
    std::set<std::string> selected;
    // Stored as clean text, since entries are looked up by their clean text later.
    for (const fs::path& file : *files)
        selected.insert(clean_path_text(file.native()));

    auto matcher = build_exclude_matcher(loaded.settings.exclude);
    if (!matcher) return fail(discovery_failure(matcher.error()));
    for (const fs::path& root : scan_paths) {
        std::error_code error;
        // symlink_status does not follow links, so a link to a directory is not walked. A status
        // error gives a non-directory type, so that root is skipped.
        if (fs::symlink_status(root, error).type() != fs::file_type::directory) continue;
        selected.insert(clean_path_text(root.native()));
        // Same walk settings as discovery, so the walk yields the same directories.
        WalkConfig config = discovery_walk_config(root, loaded.settings, *matcher,
                                                  loaded.project_root, request.ignore_files);
        if (request.git_environment) config.environment = *request.git_environment;
        auto walked = walk(config, [&](const WalkEntry& entry) {
            // Only directories are added; files come from the list above, which holds only Python
            // files.
            if (entry.type == EntryType::Directory) selected.emplace(entry.path);
        });
        if (!walked) {
            return fail(discovery_failure(
                DiscoveryError{DiscoveryErrorKind::WalkFailed, {}, walked.error().message()}));
        }
    }
    return selected;
}

}  // namespace

Result<AgreementReport, OperationalError> check_explanation_agreement(
    const fs::path& tree, const ExplainRequest& request) {
    auto selected = selected_paths(request);
    if (!selected) return fail(std::move(selected).error());

    // The tree itself counts as an entry. The iterator does not follow directory links.
    std::vector<fs::path> entries{tree};
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(tree, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        entries.push_back(it->path());
    }
    if (error) {
        return fail(
            make_operational_error(OperationalErrorKind::Discovery,
                                   "failed to list " + tree.native() + ": " + error.message()));
    }
    // Sorted with path_less, so entries, and so mismatches, come in component-wise order.
    std::sort(entries.begin(), entries.end(), path_less);

    AgreementReport report;
    report.selected = selected->size();
    ExplainRequest single = request;
    for (const fs::path& entry : entries) {
        ++report.entries;
        single.target = entry;
        auto explained = explain_path(single);
        // A failed explanation counts as not included.
        const bool include = explained && explained->decision == PathDecision::Include;
        report.included += include ? 1 : 0;
        const bool is_selected = selected->contains(clean_path_text(entry.native()));
        // Agreement means both true or both false.
        if (include == is_selected) continue;
        report.mismatches.push_back(AgreementMismatch{
            entry.native(), include, is_selected,
            explained ? render_path_explanation_text(*explained) : explained.error().message()});
    }
    return report;
}

}  // namespace dovo
