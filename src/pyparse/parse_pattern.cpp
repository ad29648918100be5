// Patterns of `case` clauses.

#include <string>

#include "pyparse/parser_detail.h"

namespace dovo::py::detail {
namespace {

// True when the literal ends in 'j' or 'J', so "3j" counts as imaginary and "3" does not; an empty
// view gives false.
bool is_imaginary(std::string_view number) {
    return !number.empty() && (number.back() == 'j' || number.back() == 'J');
}

}  // namespace

// The pattern list of one `case`: a single pattern or an open sequence.
void Parser::patterns() {
    // A lone star pattern with no comma after it is rejected, since `*x` may only appear inside a
    // sequence.
    bool star = maybe_star_pattern();
    if (at(TokenKind::Comma)) {
        while (accept(TokenKind::Comma)) {
            // A trailing comma is allowed: the open sequence also ends at ':' or at the `if` of a
            // guard, as in `case a, b,:`.
            if (at(TokenKind::Colon) || at(TokenKind::KwIf)) break;
            maybe_star_pattern();
        }
        return;
    }
    if (star) fail_here();
}

// A pattern or, inside a sequence, `*name`; true for the latter.
bool Parser::maybe_star_pattern() {
    if (!accept(TokenKind::Star)) {
        pattern();
        return false;
    }
    // The star must be followed by a name; `_` arrives here as an ordinary Name token and is
    // accepted.
    expect(TokenKind::Name, "invalid syntax");
    return true;
}

void Parser::pattern() {
    or_pattern();
    if (!accept(TokenKind::KwAs)) return;
    capture_name("invalid pattern target");
    // Only one `as` may follow an or-pattern: in `x as a as b` the parse fails at the second `as`.
    if (at(TokenKind::KwAs)) fail_here();
}

void Parser::capture_name(std::string_view what) {
    if (!at(TokenKind::Name)) fail_here(std::string(what));
    if (text(tok()) == "_") fail_here("cannot use '_' as a target");
    advance();
}

void Parser::or_pattern() {
    closed_pattern();
    while (accept(TokenKind::VBar))
        closed_pattern();
}

void Parser::signed_number() {
    // At most one leading sign is taken, minus first. A following '+' or '-' makes a complex
    // literal. Both parts are read before either is checked, so in `1j+2` the error is reported at
    // `1j`. `1+2` fails at `2`, and `1+2j` passes.
    if (!accept(TokenKind::Minus)) accept(TokenKind::Plus);
    const Token& real = expect(TokenKind::Number, "invalid syntax");
    if (!at(TokenKind::Plus) && !at(TokenKind::Minus)) return;
    advance();
    const Token& imaginary = expect(TokenKind::Number, "invalid syntax");
    if (is_imaginary(text(real))) fail_at(real.start, "real number required in complex literal");
    if (!is_imaginary(text(imaginary)))
        fail_at(imaginary.start, "imaginary number required in complex literal");
}

// Python's pattern rules never reach its level limit within the bracket
// limit; the count still bounds the descent.
void Parser::closed_pattern() {
    // Each closed pattern holds eight levels while it is read. Nested brackets recurse through
    // here, so deep nesting still meets the level limit.
    Frames frame(*this, 8);
    switch (kind()) {
        case TokenKind::Minus:
        case TokenKind::Plus:
        case TokenKind::Number:
            return signed_number();
        case TokenKind::String:
        case TokenKind::FStringStart:
        case TokenKind::TStringStart:
            strings();
            return;
        case TokenKind::KwNone:
        case TokenKind::KwTrue:
        case TokenKind::KwFalse:
            advance();
            return;
        case TokenKind::Name:
            advance();
            while (accept(TokenKind::Dot))
                expect(TokenKind::Name, "invalid syntax");
            // A dotted name is a value pattern, or a class pattern when '(' follows.
            if (at(TokenKind::LPar)) class_arguments();
            return;
        case TokenKind::LPar: {
            advance();
            // `()` is the empty sequence. One pattern without a comma is a group, and then a star
            // is rejected. A comma makes a sequence, which may end in a trailing comma.
            if (accept(TokenKind::RPar)) return;
            bool star = maybe_star_pattern();
            if (at(TokenKind::Comma)) {
                while (accept(TokenKind::Comma)) {
                    if (at(TokenKind::RPar)) break;
                    maybe_star_pattern();
                }
            } else if (star) {
                fail_here();
            }
            expect(TokenKind::RPar, "invalid syntax");
            return;
        }
        case TokenKind::LSqb:
            advance();
            // Brackets always form a sequence: `[]`, `[*a]` and a trailing comma are all accepted.
            while (!at(TokenKind::RSqb)) {
                maybe_star_pattern();
                if (!accept(TokenKind::Comma)) break;
            }
            expect(TokenKind::RSqb, "invalid syntax");
            return;
        case TokenKind::LBrace:
            return mapping_pattern();
        default:
            fail_here();
    }
}

void Parser::mapping_pattern() {
    advance();  // {
    while (!at(TokenKind::RBrace)) {
        if (at(TokenKind::DoubleStar)) {
            advance();
            // `**rest` needs a name other than `_`. Only a trailing comma may follow it before
            // '}', and the error points at the name.
            if (!at(TokenKind::Name) || text(tok()) == "_") fail_here();
            uint32_t rest = advance().start;
            if (accept(TokenKind::Comma) && !at(TokenKind::RBrace))
                fail_at(rest,
                        "double star pattern must be the last (right-most) subpattern in the "
                        "mapping pattern");
            break;
        }
        switch (kind()) {
            case TokenKind::Minus:
            case TokenKind::Plus:
            case TokenKind::Number:
                signed_number();
                break;
            case TokenKind::String:
            case TokenKind::FStringStart:
            case TokenKind::TStringStart:
                strings();
                break;
            case TokenKind::KwNone:
            case TokenKind::KwTrue:
            case TokenKind::KwFalse:
                advance();
                break;
            case TokenKind::Name:
                // Keys are literals or dotted value names, never captures.
                advance();
                // A bare name key fails here: `{x: 1}` is rejected and `{a.b: 1}` is accepted.
                expect(TokenKind::Dot, "invalid syntax");
                expect(TokenKind::Name, "invalid syntax");
                while (accept(TokenKind::Dot))
                    expect(TokenKind::Name, "invalid syntax");
                break;
            default:
                fail_here();
        }
        expect(TokenKind::Colon, "invalid syntax");
        pattern();
        // A comma that is directly followed by '}' leaves through the loop condition, so a
        // trailing comma is allowed.
        if (!accept(TokenKind::Comma)) break;
    }
    expect(TokenKind::RBrace, "invalid syntax");
}

void Parser::class_arguments() {
    advance();  // (
    bool keyword_seen = false;
    while (!at(TokenKind::RPar)) {
        // A keyword pattern is recognised by looking ahead one token for `name =`. After any
        // keyword pattern, a positional one fails at its own start: `Point(x=1, 2)` fails at `2`.
        if (at(TokenKind::Name) && peek().kind == TokenKind::Equal) {
            advance();
            advance();
            pattern();
            keyword_seen = true;
        } else {
            uint32_t start = tok().start;
            pattern();
            if (keyword_seen) fail_at(start, "positional patterns follow keyword patterns");
        }
        if (!accept(TokenKind::Comma)) break;
    }
    expect(TokenKind::RPar, "invalid syntax");
}

}  // namespace dovo::py::detail
