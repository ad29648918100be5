#pragma once

// Internal to the tokenizer: the state of one tokenization, shared by the
// parts of the lexer.

#include <algorithm>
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
    static constexpr size_t kFirstReserveLimit = size_t{1} << 16;

    // Takes over the storage of `result`'s vectors, emptied.
    Lexer(std::string_view source, Trivia trivia_placement, TokenizeResult& result)
        : cursor(source), errors(source), trivia(trivia_placement) {
        line.start = cursor.pos();
        tokens = std::move(result.tokens);
        comments = std::move(result.comments);
        tokens.clear();
        comments.clear();
        // Python code averages about one token per six bytes; reserving for
        // one per four spares the copies of a growing vector. A large text
        // starts smaller, so that the first growth comes early and foretells
        // the rest from what was read (see append_growing).
        tokens.reserve(std::min<size_t>(source.size() / 4 + 16, kFirstReserveLimit));
    }

    Cursor cursor;
    ErrorChoice errors;
    LineState line;
    IndentStack indents;
    BracketStack brackets;
    StringModes modes;
    Trivia trivia;
    std::vector<Token> tokens;
    std::vector<Token> comments;  // with Trivia::Apart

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
        Token token{cursor.clamp(start), cursor.clamp(end), kind};
        if (tokens.size() != tokens.capacity()) {
            tokens.push_back(token);
        } else {
            append_growing(token);
        }
    }

    // A comment or NL token, placed as `trivia` says.
    void emit_trivia(TokenKind kind, size_t start, size_t end) {
        if (trivia == Trivia::InStream) {
            emit(kind, start, end);
            return;
        }
        if (errors.done()) return;
        if (errors.reaches_failing_line(start, end)) {
            errors.fail_line();
            return;
        }
        if (kind == TokenKind::Comment)
            comments.push_back(Token{cursor.clamp(start), cursor.clamp(end), kind});
    }

    // A full vector grows to what the density of tokens so far foretells
    // for the whole text, an eighth more, and at least by half: a text of
    // one kind throughout (a table of a hundred megabytes on one line) then
    // grows once, not several times, each touching fresh memory.
    [[gnu::noinline]] void append_growing(const Token& token) {
        const double read = static_cast<double>(std::max<size_t>(cursor.pos(), 1));
        const double total = static_cast<double>(cursor.source().size()) + 1;
        const double foretold = static_cast<double>(tokens.size()) * (total / read) * 1.125;
        const size_t at_least = tokens.size() + tokens.size() / 2 + 16;
        tokens.reserve(std::max(at_least, static_cast<size_t>(foretold)));
        tokens.push_back(token);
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
