#pragma once

// Internal to the tokenizer: the reading modes of f-strings and t-strings.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dovo::py::lex {

constexpr size_t kMaxStringModes = 150;  // nested f/t-strings, the base mode included
constexpr int kMaxExprNesting = 3;       // replacement fields nested in format specs

// How the lexer reads at the read position. The base mode reads regular
// tokens; each open f-string or t-string adds a mode that reads its literal
// text and turns regular while inside one of its replacement fields.
struct StringMode {
    bool regular = true;  // false while reading the literal part of an f/t-string
    bool tstring = false;
    bool raw = false;
    bool in_format_spec = false;
    int quote = 0;
    int quote_size = 0;
    uint32_t start = 0;   // start of the FStringStart token
    int curly_depth = 0;  // brackets open inside the string's replacement fields
    int expr_start_depth = -1;
};

// The stack of modes, the base mode at the bottom.
class StringModes {
  public:
    StringModes() { modes_.push_back(StringMode{}); }

    StringMode& current() { return modes_.back(); }
    const StringMode& current() const { return modes_.back(); }
    bool inside_string() const { return modes_.size() > 1; }
    // The letter that names the innermost string's kind in messages.
    char letter() const { return modes_.back().tstring ? 't' : 'f'; }
    bool full() const { return modes_.size() >= kMaxStringModes; }
    void push(const StringMode& mode) { modes_.push_back(mode); }
    void pop() { modes_.pop_back(); }

  private:
    std::vector<StringMode> modes_;
};

}  // namespace dovo::py::lex
