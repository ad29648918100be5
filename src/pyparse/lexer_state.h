#pragma once

// Internal to the tokenizer: the state of one tokenization, shared by the
// parts of the lexer.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pyparse/lexer_cursor.h"
#include "pyparse/lexer_errors.h"
#include "pyparse/lexer_layout.h"
#include "pyparse/lexer_modes.h"
#include "pyparse/token.h"

namespace dovo::py::lex {

// One tokenization in progress: the read position, the state of each part
// of the lexer, the tokens so far and the error choice.
struct Lexer {
    explicit Lexer(std::string_view source) : cursor(source), errors(source) {
        line.start = cursor.pos();
        // Python code averages about one token per six bytes; reserving for
        // one per four spares the copies of a growing vector.
        tokens.reserve(source.size() / 4 + 16);
    }

    Cursor cursor;
    ErrorChoice errors;
    LineState line;
    IndentStack indents;
    BracketStack brackets;
    StringModes modes;
    std::vector<Token> tokens;

    // Appends a token, unless the stream has ended; a token that reaches the
    // line that fails as a whole ends it with that line's error instead.
    // Inline: it runs once per token, and a call would cost more than its
    // work; the rare tokens that need a check, and a full vector, go out of
    // line.
    [[gnu::always_inline]] void emit(TokenKind kind, size_t start, size_t end) {
        if (end < errors.plain_limit() && tokens.size() != tokens.capacity()) [[likely]] {
            tokens.push_back(Token{static_cast<uint32_t>(start), static_cast<uint32_t>(end), kind});
            return;
        }
        emit_checked(kind, start, end);
    }

    [[gnu::noinline]] void emit_checked(TokenKind kind, size_t start, size_t end) {
        if (errors.done()) return;
        if (errors.reaches_failing_line(start, end)) {
            errors.fail_line();
            return;
        }
        tokens.push_back(Token{cursor.clamp(start), cursor.clamp(end), kind});
    }

    // Ends the stream with an error at `offset`, as the error choice decides.
    void fail_at(size_t offset, std::string message, LexErrorRank rank = LexErrorRank::Overrides) {
        errors.fail(SyntaxError{std::move(message), cursor.clamp(offset)}, rank, cursor.pos(),
                    modes.inside_string(), brackets.innermost_offset());
    }

    // An error Python reports only when its parser reaches it.
    void fail_deferred(size_t offset, std::string message) {
        fail_at(offset, std::move(message), LexErrorRank::YieldsUnlessBracketOpen);
    }
};

}  // namespace dovo::py::lex
