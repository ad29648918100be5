/*
 * Builds a RunResult by moving the standard-output text in and copying the standard-error view.
 */
#include "run/outcome.h"

#include <utility>

namespace dovo {

RunResult make_run_result(std::string stdout_text, std::string_view stderr_text,
                          uint8_t exit_code) {
    return RunResult{std::move(stdout_text), std::string(stderr_text), exit_code};
}

}  // namespace dovo
