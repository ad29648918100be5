#pragma once

// Internal to the tokenizer: choosing the error that ends a token stream.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "pyparse/source_encoding.h"
#include "pyparse/tokenizer.h"

namespace dovo::py::lex {

// Picks which of the lexical errors met on the way ends the stream. The
// bytes are checked as a whole up front; a line they fail (a NUL byte, bad
// UTF-8, a bad encoding declaration) fails only when the lexer reaches it,
// as a line-by-line reader would fail it. Otherwise the first error wins,
// with the rank its finder gave it.
class ErrorChoice {
  public:
    explicit ErrorChoice(std::string_view source) : problem_(find_source_problem(source)) {
        if (problem_) failing_line_start_ = problem_->line_start;
        plain_limit_ = failing_line_start_ < source.size() ? failing_line_start_ : source.size();
    }

    // Whether the stream has ended, with or without an error.
    bool done() const { return done_; }
    // Ends the stream without an error, after its EndMarker.
    void finish() { end_stream(); }

    // A token that ends before this offset is appended as it is: the stream
    // goes on, the token stays before the failing line and within the text.
    // One compare per token then stands for all three tests.
    size_t plain_limit() const { return plain_limit_; }

    // Whether a token from `start` to `end` reaches the failing line; the
    // token is then not produced and the line's error ends the stream.
    bool reaches_failing_line(size_t start, size_t end) const {
        return end > failing_line_start_ || start >= failing_line_start_;
    }

    // Ends the stream with the failing line's error.
    void fail_line();

    // Ends the stream with `error`, found with the reader at `read_pos`,
    // unless it has ended already. When the reader has passed the start of
    // the failing line, that line's error wins. An error found inside an
    // f-string or t-string yields to an earlier parser error, whatever its
    // rank. `open_bracket` is the innermost bracket open at the error.
    void fail(SyntaxError error, LexErrorRank rank, size_t read_pos, bool inside_string,
              std::optional<uint32_t> open_bracket);

    // Moves the chosen error, if any, into `result`.
    void move_into(TokenizeResult& result);

  private:
    void end_stream() {
        done_ = true;
        plain_limit_ = 0;
    }

    std::optional<SourceProblem> problem_;
    // The failing line's start, or past any offset when no line fails: the
    // per-token test is then two compares.
    size_t failing_line_start_ = SIZE_MAX;
    size_t plain_limit_ = 0;
    bool done_ = false;
    std::optional<SyntaxError> error_;
    LexErrorRank rank_ = LexErrorRank::Overrides;
    std::optional<uint32_t> open_bracket_;
};

}  // namespace dovo::py::lex
