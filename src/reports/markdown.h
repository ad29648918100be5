#pragma once

#include <string>
#include <string_view>

#include "reports/report.h"

namespace dovo {

// The report as a Markdown document for pull-request comments and CI step
// summaries. Incomplete reports render too, with a warning and the list of
// processing errors. Always ends with a line feed.
std::string render_markdown(const Report& report);

// Appends `text` as a code span: fenced by one backtick more than its longest
// backtick run, padded with a space on each side when it starts or ends with
// a backtick so the fence and the text stay apart.
void write_inline_code(std::string& out, std::string_view text);

}  // namespace dovo
