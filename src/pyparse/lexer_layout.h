#pragma once

// Internal to the tokenizer: the state of the line layout. The indentation
// stack turns a line's leading whitespace into INDENT and DEDENT tokens; the
// bracket stack decides whether a line break ends a logical line.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "pyparse/token.h"

namespace dovo::py::lex {

constexpr size_t kMaxIndent = 100;    // indentation stack entries, the base level included
constexpr size_t kMaxBrackets = 200;  // open brackets at once

// The line being read.
struct LineState {
    size_t start = 0;    // where its indentation begins
    bool blank = false;  // only whitespace and perhaps a comment: its break is NL
};

// The indentation of the enclosing blocks, and the INDENT or DEDENT tokens
// still to emit. Each level is measured twice, with tabs to the next
// multiple of 8 and with tabs as one column; a line whose comparison with
// a level differs between the two mixes tabs and spaces ambiguously.
class IndentStack {
  public:
    enum class Step : uint8_t { Ok, Inconsistent, TooDeep, NoMatchingLevel };

    // Compares a logical line's indentation (`col`, and `altcol` with tabs
    // as one column) with the current level and queues the INDENT or the
    // DEDENTs it makes.
    Step step(int col, int altcol) {
        int current = cols_[depth_];
        int current_alt = alt_cols_[depth_];
        if (col == current) {
            if (altcol != current_alt) return Step::Inconsistent;
        } else if (col > current) {
            if (depth_ + 1 >= kMaxIndent) return Step::TooDeep;
            if (altcol <= current_alt) return Step::Inconsistent;
            ++pending_;
            ++depth_;
            cols_[depth_] = col;
            alt_cols_[depth_] = altcol;
        } else {
            while (depth_ > 0 && col < cols_[depth_]) {
                --pending_;
                --depth_;
            }
            if (col != cols_[depth_]) return Step::NoMatchingLevel;
            if (altcol != alt_cols_[depth_]) return Step::Inconsistent;
        }
        return Step::Ok;
    }

    bool has_pending() const { return pending_ != 0; }
    // Takes one queued token: Indent or Dedent.
    TokenKind take_pending() {
        if (pending_ < 0) {
            ++pending_;
            return TokenKind::Dedent;
        }
        --pending_;
        return TokenKind::Indent;
    }

  private:
    int pending_ = 0;  // INDENTs (> 0) or DEDENTs (< 0) still to emit
    size_t depth_ = 0;
    std::array<int, kMaxIndent> cols_{};
    std::array<int, kMaxIndent> alt_cols_{};
};

struct Bracket {
    char c;
    uint32_t offset;
};

// The brackets open at the read position, innermost last.
class BracketStack {
  public:
    bool empty() const { return level_ == 0; }
    bool full() const { return level_ >= kMaxBrackets; }
    void push(char c, uint32_t offset) { brackets_[level_++] = Bracket{c, offset}; }
    Bracket pop() { return brackets_[--level_]; }
    const Bracket& innermost() const { return brackets_[level_ - 1]; }
    std::optional<uint32_t> innermost_offset() const {
        if (level_ == 0) return std::nullopt;
        return brackets_[level_ - 1].offset;
    }

  private:
    size_t level_ = 0;
    std::array<Bracket, kMaxBrackets> brackets_{};
};

}  // namespace dovo::py::lex
