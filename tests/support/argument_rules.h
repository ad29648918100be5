#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace dovo {

// The rules of the command line as rows of arguments and what they lead to,
// shared by the unit tests of the option parser and of the mode rules and by
// the end-to-end tests, which run the same rows through the real binary.

enum class ArgumentOutcome : uint8_t {
    Exit,        // help or version: status 0, `text` on standard output
    UsageError,  // the option parser refuses: status 2, `text` is the message
    RuleError,   // the mode rules refuse: status 2, `text` is the message
    Accepted,    // both let it through: the run goes on to read its configuration
};

struct ArgumentRow {
    std::string name;  // a valid test name: letters, digits, underscores
    std::vector<std::string> args;
    ArgumentOutcome outcome = ArgumentOutcome::Accepted;
    std::string text = {};
    bool json = false;  // the run's output is JSON, so a run error is the JSON document
};

const std::vector<ArgumentRow>& argument_rows();

// The rows that the option parser accepts.
std::vector<ArgumentRow> rows_past_the_parser();

// Lets gtest print a row by name.
void PrintTo(const ArgumentRow& row, std::ostream* out);

}  // namespace dovo
