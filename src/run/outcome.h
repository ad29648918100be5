#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dovo {

// What every mode of a run returns: the texts `main` writes and the exit
// status it exits with. Nothing below `main` prints.
struct RunResult {
    std::string stdout_text;
    std::string stderr_text;
    uint8_t exit_code = 0;

    bool operator==(const RunResult&) const = default;
};

// Takes the standard-output text by value (reports can be large and are
// moved in) and copies the standard-error text, which is always short.
RunResult make_run_result(std::string stdout_text, std::string_view stderr_text, uint8_t exit_code);

}  // namespace dovo
