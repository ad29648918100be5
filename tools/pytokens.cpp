// Developer tool: prints the token dump of one Python file, or with --check
// tokenizes many files and prints only the errors and the total time; with
// --dump-all prints the dumps of many files, each after a "=== path" line,
// with an error's offset, rank and open bracket.
#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/filesystem.h"
#include "preparation/python.h"
#include "pyparse/string_literal.h"
#include "pyparse/tokenizer.h"

namespace {

// The first error of a string literal or f/t-string piece, as the parser
// would check them.
std::optional<dovo::py::SyntaxError> first_literal_error(
    std::string_view source, const std::vector<dovo::py::Token>& tokens) {
    using dovo::py::TokenKind;
    // A stack of open f- and t-string starts, since replacement fields can hold further f-strings.
    // Each middle piece is checked against the innermost start, which the matching end token pops.
    std::vector<dovo::py::Token> starts;
    for (const auto& t : tokens) {
        // error is reset for each token, so only the current token's check decides the early
        // return, and the first error in token order wins.
        std::optional<dovo::py::SyntaxError> error;
        if (t.kind == TokenKind::String) error = dovo::py::check_string_literal(source, t);
        if (t.kind == TokenKind::FStringStart || t.kind == TokenKind::TStringStart)
            starts.push_back(t);
        // A middle piece with no open start is not checked.
        if ((t.kind == TokenKind::FStringMiddle || t.kind == TokenKind::TStringMiddle) &&
            !starts.empty())
            error = dovo::py::check_fstring_middle(source, starts.back(), t);
        if ((t.kind == TokenKind::FStringEnd || t.kind == TokenKind::TStringEnd) && !starts.empty())
            starts.pop_back();
        if (error) return error;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr
            << "usage: pytokens FILE | pytokens --check FILE... | pytokens --dump-all FILE...\n";
        return 2;
    }
    std::string arg1 = argv[1];
    // --dump-all skips unreadable files without a message and returns 0 even when a file has a
    // tokenizer error.
    if (arg1 == "--dump-all") {
        for (int i = 2; i < argc; ++i) {
            auto read = dovo::read_file(argv[i]);
            if (!read) continue;
            const std::string& text = *read;
            auto result = dovo::py::tokenize(text);
            std::cout << "=== " << argv[i] << "\n" << dovo::py::dump_tokens(text, result.tokens);
            if (result.error) {
                std::cout << "error: " << dovo::syntax_error_message(text, *result.error)
                          << " [offset " << result.error->offset << ", rank "
                          << static_cast<int>(result.rank) << ", open bracket "
                          << (result.open_bracket ? std::to_string(*result.open_bracket) : "none")
                          << "]\n";
            }
        }
        return 0;
    }
    // Any first argument other than the two flags is the single file to dump; the tool exits with
    // 1 on a tokenizer error.
    if (arg1 != "--check") {
        auto read = dovo::read_file(argv[1]);
        if (!read) {
            std::cerr << "cannot read " << argv[1] << "\n";
            return 2;
        }
        const std::string& text = *read;
        auto result = dovo::py::tokenize(text);
        std::cout << dovo::py::dump_tokens(text, result.tokens);
        if (result.error) {
            std::cout << "error: " << dovo::syntax_error_message(text, *result.error) << "\n";
            return 1;
        }
        return 0;
    }
    size_t files = 0, bytes = 0, tokens = 0, failures = 0;
    std::chrono::nanoseconds spent{0};
    for (int i = 2; i < argc; ++i) {
        auto read = dovo::read_file(argv[i]);
        // Unreadable files are reported but not counted in files or failures, and they do not
        // change the exit status.
        if (!read) {
            std::cout << argv[i] << ": cannot read\n";
            continue;
        }
        const std::string& text = *read;
        // Only tokenize is timed; the literal checks run outside the timed span.
        auto begin = std::chrono::steady_clock::now();
        auto result = dovo::py::tokenize(text);
        spent += std::chrono::steady_clock::now() - begin;
        ++files;
        bytes += text.size();
        tokens += result.tokens.size();
        // Literal checks run only when the tokenizer itself found no error, so each file reports
        // at most one error.
        if (!result.error) result.error = first_literal_error(text, result.tokens);
        if (result.error) {
            ++failures;
            std::cout << argv[i] << ": " << dovo::syntax_error_message(text, *result.error) << "\n";
        }
    }
    std::cout << files << " files, " << bytes << " bytes, " << tokens << " tokens, " << failures
              << " with errors, "
              << std::chrono::duration_cast<std::chrono::milliseconds>(spent).count() << " ms\n";
    // With --check and no files, prints zero totals and exits with 0.
    return failures == 0 ? 0 : 1;
}
