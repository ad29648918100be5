/*
 * Implements ErrorChoice's out-of-line steps: failing on the line that the up-front source check
 * rejected, recording the first lexical error with its rank and bracket, and handing the result
 * on. Every failing path sets the error before end_stream, which marks the stream done and zeroes
 * the plain limit.
 */
#include "pyparse/lexer_errors.h"

#include <utility>

namespace dovo::py::lex {

void ErrorChoice::fail_line() {
    // Every caller has a failing line; an empty error guards against one
    // that has none.
    error_ = problem_ ? SyntaxError{problem_->message, problem_->offset} : SyntaxError{"", 0};
    end_stream();
}

void ErrorChoice::fail(SyntaxError error, LexErrorRank rank, size_t read_pos, bool inside_string,
                       std::optional<uint32_t> open_bracket) {
    if (done_) return;
    // With a failing line at offset 40 and the reader at 45, the reader has passed that line's
    // start, so its error replaces the one just found.
    if (problem_ && read_pos > problem_->line_start) {
        fail_line();
        return;
    }
    error_ = std::move(error);
    rank_ = inside_string && rank == LexErrorRank::Overrides ? LexErrorRank::Yields : rank;
    if (open_bracket) open_bracket_ = open_bracket;
    end_stream();
}

void ErrorChoice::move_into(TokenizeResult& result) {
    result.error = std::move(error_);
    result.rank = rank_;
    result.open_bracket = open_bracket_;
}

}  // namespace dovo::py::lex
