#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/result.h"
#include "selection/path_explanation.h"

namespace dovo {

// A self-check of the path explanation against discovery: every entry of a
// tree is explained one by one and compared with what discovery selects.
// Used by the tests and by a tool that runs it over large trees.

struct AgreementMismatch {
    std::string path;  // absolute
    bool explained_include = false;
    bool selected = false;    // listed by discovery (files) or walked (directories)
    std::string explanation;  // the text block, or the error's message
};

struct AgreementReport {
    size_t entries = 0;   // every entry of the tree, the tree itself included
    size_t included = 0;  // entries the explanation includes
    size_t selected = 0;  // Python files discovery lists plus directories its walks yield
    std::vector<AgreementMismatch> mismatches;
};

// Explains every entry below `tree` (links are not followed) with the scan
// paths and settings of `request`, its target replaced each time. A file or
// link agrees when the explanation includes it exactly if discovery lists it;
// a directory when it is included exactly if it is a scan root or a walk of
// a scan root yields it. An entry the explanation fails on counts as not
// included. Errors of discovery itself end the check.
Result<AgreementReport, OperationalError> check_explanation_agreement(
    const std::filesystem::path& tree, const ExplainRequest& request);

}  // namespace dovo
