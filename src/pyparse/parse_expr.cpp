// Expressions, argument and parameter lists, strings and f-strings. The
// descent validates and returns a summary per expression; no tree is built.

#include <array>
#include <iterator>
#include <string>

#include "pyparse/parser_detail.h"
#include "pyparse/string_literal.h"

namespace dovo::py::detail {
namespace {

Expr make(uint32_t start, ExprKind kind) {
    Expr e;
    e.start = start;
    e.kind = kind;
    return e;
}

// The part of `e` that makes it invalid as an element of a target list.
BadPart element_bad_target(const Expr& e) {
    if (is_target_kind(e.kind)) return {};
    if (e.kind == ExprKind::Tuple || e.kind == ExprKind::List || e.kind == ExprKind::Starred)
        return e.bad_target();
    return BadPart{true, e.kind, e.start};
}

BadPart element_bad_delete(const Expr& e) {
    if (is_target_kind(e.kind)) return {};
    if (e.kind == ExprKind::Tuple || e.kind == ExprKind::List) return e.bad_delete();
    return BadPart{true, e.kind, e.start};
}

// Adds one element to a tuple or list summary.
void absorb(Expr& seq, const Expr& element) {
    if (seq.bad_target_kind == ExprKind::Name) seq.set_bad_target(element_bad_target(element));
    if (seq.bad_delete_kind == ExprKind::Name) seq.set_bad_delete(element_bad_delete(element));
}

Expr make_starred(uint32_t start, const Expr& inner) {
    Expr e = make(start, ExprKind::Starred);
    if (inner.kind == ExprKind::Starred)
        e.set_bad_target(BadPart{true, ExprKind::Starred, inner.start});
    else
        e.set_bad_target(element_bad_target(inner));
    e.set_bad_delete(BadPart{true, ExprKind::Starred, start});
    return e;
}

// Kinds whose invalid assignment Python words as a mistaken '=' for '=='.
bool suggests_equality(ExprKind k) {
    switch (k) {
        case ExprKind::Compare:
        case ExprKind::Lambda:
        case ExprKind::IfExp:
        case ExprKind::GenExp:
        case ExprKind::True:
        case ExprKind::False:
        case ExprKind::None:
        case ExprKind::Tuple:
        case ExprKind::List:
        case ExprKind::Starred:
            return false;
        default:
            return true;
    }
}

}  // namespace

std::string_view expr_name(ExprKind kind) {
    static constexpr std::string_view kNames[] = {
        "name",                    // Name
        "attribute",               // Attribute
        "subscript",               // Subscript
        "starred",                 // Starred
        "tuple",                   // Tuple
        "list",                    // List
        "function call",           // Call
        "literal",                 // Literal
        "True",                    // True
        "False",                   // False
        "None",                    // None
        "ellipsis",                // Ellipsis
        "f-string expression",     // FString
        "t-string expression",     // TString
        "expression",              // Operator
        "comparison",              // Compare
        "lambda",                  // Lambda
        "conditional expression",  // IfExp
        "named expression",        // Named
        "await expression",        // Await
        "yield expression",        // Yield
        "list comprehension",      // ListComp
        "set comprehension",       // SetComp
        "dict comprehension",      // DictComp
        "generator expression",    // GenExp
        "dict literal",            // Dict
        "set display",             // Set
    };
    static_assert(std::size(kNames) == static_cast<size_t>(ExprKind::Set) + 1);
    return kNames[static_cast<size_t>(kind)];
}

void Parser::check_target(const Expr& e, TargetUse use) {
    BadPart bad;
    if (e.kind == ExprKind::Tuple || e.kind == ExprKind::List || e.kind == ExprKind::Starred)
        bad = e.bad_target();
    else if (!is_target_kind(e.kind))
        bad = BadPart{true, e.kind, e.start};
    if (!bad.present) return;
    std::string message = "cannot assign to " + std::string(expr_name(bad.kind));
    bool whole_or_unbracketed =
        bad.start == e.start || (e.kind == ExprKind::Tuple && !e.parenthesized);
    if (use == TargetUse::FirstAssignment && whole_or_unbracketed && suggests_equality(bad.kind))
        message += " here. Maybe you meant '==' instead of '='?";
    fail_at(bad.start, std::move(message));
}

void Parser::check_delete(const Expr& e) {
    BadPart bad;
    if (e.kind == ExprKind::Tuple || e.kind == ExprKind::List)
        bad = e.bad_delete();
    else if (!is_target_kind(e.kind))
        bad = BadPart{true, e.kind, e.start};
    if (bad.present) fail_at(bad.start, "cannot delete " + std::string(expr_name(bad.kind)));
}

Expr Parser::star_or_yield() {
    return at(TokenKind::KwYield) ? yield_expr() : star_expressions();
}

Expr Parser::yield_expr() {
    Frames frame(*this, 1);
    uint32_t start = advance().start;
    if (accept(TokenKind::KwFrom))
        expression();
    else if (starts_expression(kind()))
        star_expressions();
    else
        probe_expression(3);
    return make(start, ExprKind::Yield);
}

// Elements after the first sit two rules deeper, in the loop of the list.
Expr Parser::star_expressions(Walrus walrus) {
    Frames frame(*this, 1);
    // One result object throughout, so that it is built in place.
    Expr e = star_expression(walrus);
    if (!at(TokenKind::Comma)) return e;
    Expr first = e;
    e = make(first.start, ExprKind::Tuple);
    absorb(e, first);
    Frames rest(*this, 2);
    while (accept(TokenKind::Comma)) {
        if (!starts_expression(kind())) {
            probe_expression(2);
            break;
        }
        absorb(e, star_expression(walrus));
    }
    return e;
}

// The operand of '*' is a bitwise_or right below the starred rule: as if
// reached from an `expression` rule four levels higher.
Expr Parser::starred_operand(uint32_t star) {
    Frames operand(*this, -4);
    return make_starred(star, bitwise_or());
}

inline Expr Parser::star_expression(Walrus walrus) {
    Frames frame(*this, 1);
    if (at(TokenKind::Star)) return starred_operand(advance().start);
    return walrus == Walrus::Allowed ? named_expression() : expression();
}

Expr Parser::star_named_expression(BareStar bare) {
    Frames frame(*this, 1);
    if (at(TokenKind::Star)) {
        uint32_t start = advance().start;
        if (!starts_expression(kind()))
            fail_here(bare == BareStar::Hint ? "Invalid star expression" : "invalid syntax");
        return starred_operand(start);
    }
    return named_expression();
}

// `name := expression`, at the name.
Expr Parser::assignment_expression() {
    uint32_t start = advance().start;
    advance();
    Frames assignment(*this, 1);
    expression();
    return make(start, ExprKind::Named);
}

void Parser::misplaced_walrus(const Expr& e) {
    fail_at(e.start, "cannot use assignment expressions with " + std::string(expr_name(e.kind)));
}

// A single '=' after an expression where no assignment can stand is most
// likely a comparison or an assignment expression gone wrong.
void Parser::mistaken_assignment(const Expr& e) {
    TokenKind after = peek().kind;
    if (after == TokenKind::Equal || after == TokenKind::ColonEqual) return;
    if (e.kind == ExprKind::Name && !e.parenthesized)
        fail_at(e.start, "invalid syntax. Maybe you meant '==' or ':=' instead of '='?");
    if (suggests_equality(e.kind) && e.kind != ExprKind::Named && e.kind != ExprKind::Name)
        fail_at(e.start, "cannot assign to " + std::string(expr_name(e.kind)) +
                             " here. Maybe you meant '==' instead of '='?");
}

// The rest of an expression whose first operand, read from `first`, is
// the primary `e`.
Expr Parser::expression_rest(const Token* first, Expr e) {
    if (continues_operand(kind()) || at(TokenKind::KwOr))
        e = disjunction_rest(first, operand_rest(e));
    else
        last_disjunction_ = first;
    return conditional_rest(e);
}

// An expression that starts with a prefix operator or `lambda`.
Expr Parser::prefixed_expression() {
    if (at(TokenKind::KwLambda)) return lambda_expr();
    return conditional_rest(disjunction());
}

// An `if` ... `else` after the disjunction `e`, if any.
Expr Parser::conditional_rest(const Expr& e) {
    if (!at(TokenKind::KwIf)) return e;
    advance();
    disjunction();
    if (!accept(TokenKind::KwElse)) fail_at(e.start, "expected 'else' after 'if' expression");
    expression();
    return make(e.start, ExprKind::IfExp);
}

Expr Parser::lambda_expr() {
    Frames frame(*this, 1);
    uint32_t start = advance().start;
    parameters(ParamList::Lambda);
    expect(TokenKind::Colon, "invalid syntax");
    expression();
    return make(start, ExprKind::Lambda);
}

Expr Parser::disjunction() {
    const Token* first = cur_;
    return disjunction_rest(first, conjunction());
}

// The rest of a disjunction that began at token `first` with `operand`.
Expr Parser::disjunction_rest(const Token* first, const Expr& operand) {
    Expr e = operand;
    if (at(TokenKind::KwOr)) {
        Frames rest(*this, 2);  // later operands sit in a loop and a group
        while (accept(TokenKind::KwOr))
            conjunction();
        e = make(e.start, ExprKind::Operator);
    }
    last_disjunction_ = first;
    return e;
}

// Most operands are a primary with no operator around them. The levels
// between a conjunction and a primary add no rules when no prefix operator
// ('not', '-', '+', '~', 'await') comes first, so the primary is read
// straight away, and the levels' operator loops run only when a token
// that one of them takes follows it.
Expr Parser::conjunction() {
    if (starts_primary(kind())) {
        Expr e = primary();
        if (continues_operand(kind())) e = operand_rest(e);
        return e;
    }
    return conjunction_rest(inversion());
}

// The rest of a conjunction whose first operand began with `primary`.
Expr Parser::operand_rest(const Expr& primary) {
    return conjunction_rest(comparison_rest(binary_rest(power_rest(primary))));
}

Expr Parser::conjunction_rest(const Expr& e) {
    if (!at(TokenKind::KwAnd)) return e;
    Frames rest(*this, 2);  // later operands sit in a loop and a group
    while (accept(TokenKind::KwAnd))
        inversion();
    return make(e.start, ExprKind::Operator);
}

Expr Parser::inversion() {
    if (!at(TokenKind::KwNot)) return comparison();
    Frames operand(*this, 1);
    uint32_t start = advance().start;
    inversion();
    return make(start, ExprKind::Operator);
}

Expr Parser::comparison() {
    return comparison_rest(bitwise_or());
}

Expr Parser::comparison_rest(const Expr& e) {
    bool compared = false;
    for (;;) {
        if (at(TokenKind::KwNot) && peek().kind == TokenKind::KwIn) {
            advance();
            advance();
        } else if (at(TokenKind::NotEqual)) {
            // `from __future__ import barry_as_FLUFL` swaps '!=' for '<>'.
            bool diamond = text(tok()) == "<>";
            if (diamond != barry_) {
                if (diamond) break;  // no operator here: what follows decides the error
                fail_here("with Barry as BDFL, use '<>' instead of '!='");
            }
            advance();
        } else if (is_comparison_operator(kind())) {
            if (advance().kind == TokenKind::KwIs) accept(TokenKind::KwNot);
        } else {
            break;
        }
        Frames operand(*this, 3);  // the pair loop, the pair, the operator's rule
        bitwise_or();
        compared = true;
    }
    return compared ? make(e.start, ExprKind::Compare) : e;
}

Expr Parser::bitwise_or() {
    return binary_rest(factor());
}

// The binary operators from '|' down to '*' are all left-associative and
// add no rules of their own to the nesting count, so a recognizer need not
// group them by precedence: any chain of factors joined by them is valid,
// and its summary is an operator expression starting at the first factor.
Expr Parser::binary_rest(const Expr& e) {
    if (!is_binary_operator(kind())) return e;
    do {
        advance();
        factor();
    } while (is_binary_operator(kind()));
    return make(e.start, ExprKind::Operator);
}

Expr Parser::factor() {
    if (starts_primary(kind())) return power_rest(primary());
    if (!at(TokenKind::Plus) && !at(TokenKind::Minus) && !at(TokenKind::Tilde)) return power();
    Frames operand(*this, 1);
    uint32_t start = advance().start;
    factor();
    return make(start, ExprKind::Operator);
}

Expr Parser::power() {
    if (!at(TokenKind::KwAwait)) return power_rest(primary());
    uint32_t start = advance().start;
    primary();
    return power_rest(make(start, ExprKind::Await));
}

Expr Parser::power_rest(const Expr& e) {
    if (!accept(TokenKind::DoubleStar)) return e;
    Frames exponent(*this, 2);  // `**` is right-associative: a chain nests
    factor();
    return make(e.start, ExprKind::Operator);
}

namespace {

// How far below its `expression` rule Python goes when it parses a primary
// that it read as a target again as an expression: down to the first rule
// whose result it kept, the atom (22 rules down) or a rule inside it; in a
// call's or subscript's contents, 24 down.
int32_t reparse_depth(TokenKind first) {
    switch (first) {
        case TokenKind::LPar:
            return 28;
        case TokenKind::LSqb:
        case TokenKind::LBrace:
            return 29;
        case TokenKind::Number:
        case TokenKind::Ellipsis:
        case TokenKind::String:
        case TokenKind::FStringStart:
        case TokenKind::TStringStart:
            return 23;
        default:
            return 22;
    }
}
constexpr int32_t kReparsedTrailer = 24;

}  // namespace

// Most primaries are a bare name that no target reading marked: read here,
// with the level check of the full rule, in a function light enough to
// need no saved registers.
Expr Parser::primary() {
    if (at(TokenKind::Name) && cur_ != inner_target_.token && cur_ != target_.token) {
        // A name is never the last token. The one after it is looked at
        // anyway once the name is consumed, so reading it is no extra look.
        switch (cur_[1].kind) {
            case TokenKind::Dot:
            case TokenKind::LPar:
            case TokenKind::LSqb:
                break;
            default:
                reach(22);  // the raw primary rule and the atom
                return make(advance().start, ExprKind::Name);
        }
    }
    return full_primary();
}

// Python's primary rule is left-recursive: the atom and every trailer's
// contents are read one below its raw rule, which is 21 below `expression`
// (or where a target reading put it first).
Expr Parser::full_primary() {
    int32_t expression_level = level_;
    int32_t raw = level_ + 21;
    const Target* target = cur_ == inner_target_.token ? &inner_target_
                           : cur_ == target_.token     ? &target_
                                                       : nullptr;
    if (target) {
        if (target->reparsed) reach(reparse_depth(kind()));
        raw = target->level;
    }
    Frames frame(*this, raw + 1 - level_);
    Expr e;
    if (at(TokenKind::Name)) {  // the most common atom, read here
        e = make(advance().start, ExprKind::Name);
    } else {
        e = atom();
    }
    for (;;) {
        switch (kind()) {
            case TokenKind::Dot:
                advance();
                expect(TokenKind::Name, "invalid syntax");
                e = make(e.start, ExprKind::Attribute);
                continue;
            case TokenKind::LPar:
                advance();
                if (target && target->reparsed) reach(expression_level + kReparsedTrailer - level_);
                arguments(Genexp::Allowed);
                expect(TokenKind::RPar, "invalid syntax");
                e = make(e.start, ExprKind::Call);
                continue;
            case TokenKind::LSqb:
                advance();
                if (target && target->reparsed) reach(expression_level + kReparsedTrailer - level_);
                slices();
                expect(TokenKind::RSqb, "invalid syntax");
                e = make(e.start, ExprKind::Subscript);
                continue;
            default:
                break;
        }
        return e;
    }
}

// Python's atom rule tries names and keyword constants first; a number or
// '...' is reached after a lookahead rule one level down. Called at the
// atom's level.
Expr Parser::atom() {
    uint32_t start = tok().start;
    switch (kind()) {
        case TokenKind::Name:
            advance();
            return make(start, ExprKind::Name);
        case TokenKind::KwTrue:
            advance();
            return make(start, ExprKind::True);
        case TokenKind::KwFalse:
            advance();
            return make(start, ExprKind::False);
        case TokenKind::KwNone:
            advance();
            return make(start, ExprKind::None);
        case TokenKind::Number:
            reach(1);
            advance();
            return make(start, ExprKind::Literal);
        case TokenKind::Ellipsis:
            reach(1);
            advance();
            return make(start, ExprKind::Ellipsis);
        case TokenKind::String:
        case TokenKind::FStringStart:
        case TokenKind::TStringStart:
            return strings();
        case TokenKind::LPar:
            return paren_atom();
        case TokenKind::LSqb:
            return list_atom();
        case TokenKind::LBrace:
            return brace_atom();
        default:
            reach(1);
            fail_here();
    }
}

namespace {
inline bool at_comprehension(const Parser& p) {
    return p.at(TokenKind::KwFor) ||
           (p.at(TokenKind::KwAsync) && p.peek().kind == TokenKind::KwFor);
}
}  // namespace

// Closes a bracketed display. Two expressions side by side inside brackets
// get a hint pointing at the first of them, unless it is a name before a
// string or a soft keyword (likely a misspelt statement, not a list).
void Parser::close_bracket(TokenKind closing) {
    if (accept(closing)) return;
    bool expression_follows = starts_expression(kind()) && !at(TokenKind::Star) &&
                              !at(TokenKind::Minus) && !at(TokenKind::Plus);
    if (!expression_follows) fail_here();
    const Token& previous = *last_disjunction_;
    if (previous.kind == TokenKind::Name) {
        std::string_view word = text(previous);
        bool soft_keyword =
            word == "match" || word == "case" || word == "type" || word == "_" || word == "lazy";
        bool string_follows =
            at(TokenKind::String) || at(TokenKind::FStringStart) || at(TokenKind::TStringStart);
        if (soft_keyword || string_follows) fail_here();
    }
    fail_at(previous.start, "invalid syntax. Perhaps you forgot a comma?");
}

// In Python's grammar the contents of a parenthesis start three rules below
// the atom (its group, the tuple rule, the optional part), the first element
// one more; the elements after it are two, from the third on three deeper.
// An empty pair or a trailing comma still makes Python try an element.
Expr Parser::paren_atom() {
    Frames contents(*this, 3);
    uint32_t start = advance().start;
    if (at(TokenKind::RPar)) probe_expression(3);
    if (accept(TokenKind::RPar)) {
        Expr e = make(start, ExprKind::Tuple);
        e.parenthesized = true;
        return e;
    }
    if (at(TokenKind::KwYield)) {
        Expr e = yield_expr();
        expect(TokenKind::RPar, "invalid syntax");
        e.parenthesized = true;
        return e;
    }
    Expr first = star_named_expression();
    if (at_comprehension(*this)) {
        Frames clauses(*this, 1);
        comprehension_clauses();
        close_bracket(TokenKind::RPar);
        return make(start, ExprKind::GenExp);
    }
    if (at(TokenKind::Comma)) {
        Expr tuple = make(start, ExprKind::Tuple);
        tuple.parenthesized = true;
        absorb(tuple, first);
        Frames rest(*this, 2);
        for (int32_t deeper = 0; accept(TokenKind::Comma); deeper = 1) {
            Frames element(*this, deeper);
            if (at(TokenKind::RPar)) {
                probe_expression(3);
                break;
            }
            absorb(tuple, star_named_expression());
        }
        close_bracket(TokenKind::RPar);
        return tuple;
    }
    if (first.kind == ExprKind::Starred && at(TokenKind::RPar))
        fail_at(first.start, "cannot use starred expression here");
    close_bracket(TokenKind::RPar);
    first.parenthesized = true;
    return first;
}

// A list's elements start four rules below the atom (the group of the
// alternatives, the list rule, the element list and its first part); the
// elements after the first one more.
Expr Parser::list_atom() {
    Frames contents(*this, 4);
    uint32_t start = advance().start;
    Expr list = make(start, ExprKind::List);
    if (at(TokenKind::RSqb)) probe_expression(3);
    if (accept(TokenKind::RSqb)) return list;
    if (at(TokenKind::DoubleStar)) {
        uint32_t unpack = advance().start;
        bitwise_or();
        if (at_comprehension(*this))
            fail_at(unpack, "cannot use dict unpacking in list comprehension");
        fail_at(unpack, "invalid syntax");
    }
    Expr first = star_named_expression(BareStar::Plain);
    if (at_comprehension(*this)) {
        comprehension_clauses();
        close_bracket(TokenKind::RSqb);
        return make(start, ExprKind::ListComp);
    }
    absorb(list, first);
    Frames rest(*this, 1);
    while (accept(TokenKind::Comma)) {
        if (at(TokenKind::RSqb)) {
            probe_expression(3);
            break;
        }
        absorb(list, star_named_expression(BareStar::Plain));
    }
    close_bracket(TokenKind::RSqb);
    return list;
}

// The ':' and value of a dictionary entry.
void Parser::dict_value() {
    Frames frame(*this, 2);
    uint32_t colon = advance().start;
    if (at(TokenKind::Comma) || at(TokenKind::RBrace))
        fail_at(colon, "expression expected after dictionary key and ':'");
    expression();
}

// Braces nest like a list; the operand of '**' is a bitwise_or as if
// reached from an `expression` rule one level below the atom.
Expr Parser::brace_atom() {
    Frames contents(*this, 4);
    uint32_t start = advance().start;
    if (at(TokenKind::RBrace)) probe_expression(3);
    if (accept(TokenKind::RBrace)) return make(start, ExprKind::Dict);
    bool is_dict = true;
    if (accept(TokenKind::DoubleStar)) {
        Frames operand(*this, -3);
        bitwise_or();
    } else {
        Expr first = star_named_expression(BareStar::Plain);
        if (at(TokenKind::Colon)) {
            if (first.kind == ExprKind::Starred)
                fail_at(first.start, "cannot use a starred expression in a dictionary key");
            if (first.kind == ExprKind::Named && !first.parenthesized) fail_here();
            dict_value();
        } else {
            is_dict = false;
        }
    }
    if (at_comprehension(*this)) {
        comprehension_clauses();
        close_bracket(TokenKind::RBrace);
        return make(start, is_dict ? ExprKind::DictComp : ExprKind::SetComp);
    }
    Frames rest(*this, 1);
    while (accept(TokenKind::Comma)) {
        if (at(TokenKind::RBrace)) {
            probe_expression(3);
            break;
        }
        if (!is_dict) {
            star_named_expression(BareStar::Plain);
        } else if (accept(TokenKind::DoubleStar)) {
            Frames operand(*this, -3);
            bitwise_or();
        } else {
            Expr key;
            {
                Frames entry(*this, 2);
                key = expression();
            }
            if (!at(TokenKind::Colon)) fail_at(key.start, "':' expected after dictionary key");
            dict_value();
        }
    }
    close_bracket(TokenKind::RBrace);
    return make(start, is_dict ? ExprKind::Dict : ExprKind::Set);
}

// Called one level above that of an `expression` rule in the place of the
// iterable; the conditions sit two levels deeper than the iterable.
void Parser::comprehension_clauses() {
    while (at_comprehension(*this)) {
        accept(TokenKind::KwAsync);
        advance();  // for
        check_target(star_targets(), TargetUse::Other);
        expect(TokenKind::KwIn, "'in' expected after for-loop variables");
        Frames iterable(*this, 1);
        disjunction();
        Frames condition(*this, 2);
        while (accept(TokenKind::KwIf))
            disjunction();
    }
}

Expr Parser::single_star_target() {
    if (at(TokenKind::Star)) {
        uint32_t start = advance().start;
        return make_starred(start, bitwise_or());
    }
    return bitwise_or();
}

Expr Parser::star_targets() {
    Expr first = single_star_target();
    if (!at(TokenKind::Comma)) return first;
    Expr tuple = make(first.start, ExprKind::Tuple);
    absorb(tuple, first);
    while (accept(TokenKind::Comma)) {
        if (!starts_expression(kind())) break;
        absorb(tuple, single_star_target());
    }
    return tuple;
}

namespace {

// Where Python's grammar puts an argument's `expression` rule, counted from
// the `arguments` rule: in the positional list five rules down for the
// first and six for the others; but a call first reads its first argument
// as a generator expression, two down. The keyword list that follows sits
// two rules down, three after positional arguments, and starts over at the
// first '**': its first element three rules below it, the others four.
struct ArgumentDepth {
    bool positional_list = true;
    bool after_positional = false;
    bool double_star_group = false;
    int32_t in_group = 0;

    int32_t next(bool keyword, bool double_star, bool first_via_genexp, bool first) {
        if (keyword || double_star) positional_list = false;
        if (positional_list) {
            after_positional = true;
            return first ? (first_via_genexp ? 2 : 5) : 6;
        }
        if (double_star && !double_star_group) {
            double_star_group = true;
            in_group = 0;
        }
        int32_t list = after_positional ? 3 : 2;
        return list + (in_group++ == 0 ? 3 : 4);
    }
    // Where Python tries one more argument after a trailing comma.
    int32_t after_trailing_comma() const {
        return positional_list ? 6 : (after_positional ? 3 : 2) + 4;
    }
};

}  // namespace

void Parser::arguments(Genexp genexp) {
    bool keyword_seen = false;
    bool unpack_seen = false;
    bool trailing_comma = false;
    bool has_genexp = false;
    uint32_t genexp_start = 0;
    size_t count = 0;
    ArgumentDepth depth;
    if (at(TokenKind::RPar)) probe_expression(2);
    while (!at(TokenKind::RPar)) {
        ++count;
        trailing_comma = false;
        uint32_t start = tok().start;
        bool keyword = at(TokenKind::Name) && peek().kind == TokenKind::Equal;
        bool plain = !keyword && !at(TokenKind::Star) && !at(TokenKind::DoubleStar);
        int32_t rules = depth.next(keyword, at(TokenKind::DoubleStar),
                                   plain && genexp == Genexp::Allowed, count == 1);
        // A plain argument reaches its `expression` through named_expression.
        Frames argument(*this, rules - (plain ? 2 : 1));
        if (accept(TokenKind::Star)) {
            if (!starts_expression(kind())) fail_here("Invalid star expression");
            expression();
            if (unpack_seen)
                fail_at(start, "iterable argument unpacking follows keyword argument unpacking");
        } else if (accept(TokenKind::DoubleStar)) {
            expression();
            if (at_comprehension(*this))
                fail_at(start, "cannot use dict unpacking in generator expression");
            unpack_seen = true;
            start = UINT32_MAX;
        } else if (at(TokenKind::Name) && peek().kind == TokenKind::Equal) {
            advance();
            advance();
            if (at(TokenKind::Comma) || at(TokenKind::RPar))
                fail_at(start, "expected argument value expression");
            expression();
            keyword_seen = true;
            start = UINT32_MAX;
        } else if ((at(TokenKind::KwTrue) || at(TokenKind::KwFalse) || at(TokenKind::KwNone)) &&
                   peek().kind == TokenKind::Equal) {
            fail_here("cannot assign to " + std::string(text(tok())));
        } else {
            Expr e = named_expression(EqualsHint::No);
            if (at(TokenKind::Equal))
                fail_at(e.start, "expression cannot contain assignment, perhaps you meant \"==\"?");
            if (!at_comprehension(*this)) {
                if (unpack_seen)
                    fail_at(start, "positional argument follows keyword argument unpacking");
                if (keyword_seen) fail_at(start, "positional argument follows keyword argument");
            }
        }
        if (start != UINT32_MAX && at_comprehension(*this)) {
            if (genexp == Genexp::Forbidden) fail_here();
            Frames clauses(*this, 2 - (rules - 2));
            comprehension_clauses();
            if (!has_genexp) genexp_start = start;
            has_genexp = true;
        }
        if (!accept(TokenKind::Comma)) break;
        trailing_comma = true;
    }
    if (trailing_comma) probe_expression(depth.after_trailing_comma());
    if (has_genexp && (count > 1 || trailing_comma))
        fail_at(genexp_start, "Generator expression must be parenthesized");
    if (!at(TokenKind::RPar)) close_bracket(TokenKind::RPar);
}

// A slice's bounds are `expression` rules two levels down, its step three,
// the operand of a starred element four; every element after the first is
// five down. Python tries a bound that is left out.
void Parser::slices() {
    if (at(TokenKind::RSqb)) fail_here();
    auto bound = [this](int32_t rules) {
        Frames frame(*this, rules - 1);
        if (at(TokenKind::Colon) || at(TokenKind::Comma) || at(TokenKind::RSqb))
            probe_expression(1);
        else
            expression();
    };
    for (int32_t deeper = 0;; deeper = 3) {
        Frames element(*this, deeper);
        if (accept(TokenKind::Star)) {
            if (!starts_expression(kind())) fail_here("Invalid star expression");
            Frames starred(*this, deeper == 0 ? 3 : 1);
            expression();
        } else {
            if (at(TokenKind::Colon))
                probe_expression(2);
            else
                named_expression();
            if (accept(TokenKind::Colon)) {
                bound(2);
                if (accept(TokenKind::Colon)) bound(3);
            }
        }
        if (!accept(TokenKind::Comma) || at(TokenKind::RSqb)) break;
    }
    if (!at(TokenKind::RSqb)) close_bracket(TokenKind::RSqb);
}

void Parser::parameters(ParamList list) {
    TokenKind closing = list == ParamList::Function ? TokenKind::RPar : TokenKind::Colon;
    bool slash_seen = false;
    bool star_seen = false;
    bool kwargs_seen = false;
    bool default_seen = false;
    bool any = false;
    bool bare_star = false;
    uint32_t bare_star_at = 0;
    // A default is an `expression` rule seven levels below the definition's
    // rule (or the lambda's), an annotation eight; after a '/' and for the
    // annotation of `*args` one level less.
    int32_t shallower = 0;
    auto annotation = [&](bool star_allowed) {
        if (list == ParamList::Lambda || !accept(TokenKind::Colon)) return;
        Frames frame(*this, 7 - shallower - (star_allowed ? 1 : 0));
        if (star_allowed && at(TokenKind::Star))
            star_expression(Walrus::Forbidden);
        else
            expression();
    };
    while (!at(closing)) {
        if (kwargs_seen) fail_here("parameters cannot follow var-keyword parameter");
        if (at(TokenKind::Slash)) {
            if (slash_seen) fail_here("/ may appear only once");
            if (star_seen) fail_here("/ must be ahead of *");
            if (!any) fail_here("at least one parameter must precede /");
            advance();
            slash_seen = true;
            shallower = 1;
        } else if (at(TokenKind::Star)) {
            if (star_seen) fail_here("* may appear only once");
            uint32_t start = advance().start;
            star_seen = true;
            if (accept(TokenKind::Name)) {
                annotation(true);
                if (at(TokenKind::Equal))
                    fail_here("var-positional parameter cannot have default value");
            } else {
                bare_star = true;
                bare_star_at = start;
            }
        } else if (at(TokenKind::DoubleStar)) {
            if (bare_star) fail_at(bare_star_at, "named parameters must follow bare *");
            advance();
            expect(TokenKind::Name, "invalid syntax");
            annotation(false);
            if (at(TokenKind::Equal)) fail_here("var-keyword parameter cannot have default value");
            kwargs_seen = true;
        } else if (at(TokenKind::Name)) {
            uint32_t name_at = advance().start;
            annotation(false);
            if (at(TokenKind::Equal)) {
                uint32_t equal = advance().start;
                if (at(TokenKind::Comma) || at(closing))
                    fail_at(equal, "expected default value expression");
                Frames frame(*this, 6 - shallower);
                expression();
                if (!star_seen) default_seen = true;
            } else if (!star_seen && default_seen) {
                // Only a complete parameter is judged; anything else is a plain error.
                if (!at(TokenKind::Comma) && !at(closing)) fail_here();
                fail_at(name_at, "parameter without a default follows parameter with a default");
            }
            bare_star = false;
        } else if (at(TokenKind::LPar)) {
            fail_here(list == ParamList::Function
                          ? "Function parameters cannot be parenthesized"
                          : "Lambda expression parameters cannot be parenthesized");
        } else {
            fail_here();
        }
        any = true;
        if (!accept(TokenKind::Comma)) break;
    }
    if (bare_star) fail_at(bare_star_at, "named parameters must follow bare *");
}

// A bound or default is an `expression` rule six levels below the rule of
// the definition, seven for a parameter after the first.
void Parser::type_params() {
    advance();  // [
    if (at(TokenKind::RSqb)) fail_here("Type parameter list cannot be empty");
    for (int32_t rules = 5;; rules = 6) {
        Frames parameter(*this, rules);
        if (accept(TokenKind::Star)) {
            expect(TokenKind::Name, "invalid syntax");
            if (at(TokenKind::Colon)) fail_here("cannot use bound with TypeVarTuple");
            if (accept(TokenKind::Equal)) star_expression(Walrus::Forbidden);
        } else if (accept(TokenKind::DoubleStar)) {
            expect(TokenKind::Name, "invalid syntax");
            if (at(TokenKind::Colon)) fail_here("cannot use bound with ParamSpec");
            if (accept(TokenKind::Equal)) expression();
        } else {
            expect(TokenKind::Name, "invalid syntax");
            if (accept(TokenKind::Colon)) expression();
            if (accept(TokenKind::Equal)) expression();
        }
        if (!accept(TokenKind::Comma) || at(TokenKind::RSqb)) break;
    }
    expect(TokenKind::RSqb, "invalid syntax");
}

// Python reaches a plain string four rules below the atom (strings, their
// loop, the group of string kinds, string), an f-string's pieces seven.
Expr Parser::strings() {
    reach(4);
    uint32_t start = tok().start;
    bool bytes = false;
    bool text_seen = false;  // str, f-string or bytes: anything but a t-string
    bool template_seen = false;
    bool plain = true;
    ExprKind kind = ExprKind::Literal;
    for (;;) {
        if (at(TokenKind::String)) {
            bool is_bytes = false;  // a 'b' or 'B' in the prefix before the quote
            for (char c : text(tok())) {
                if (c == '\'' || c == '"') break;
                is_bytes |= c == 'b' || c == 'B';
            }
            if (is_bytes && text_seen && !bytes)
                fail_at(start, "cannot mix bytes and nonbytes literals");
            if (!is_bytes && bytes) fail_at(start, "cannot mix bytes and nonbytes literals");
            if (template_seen)
                fail_at(start, "cannot mix t-string literals with string or bytes literals");
            bytes = is_bytes;
            text_seen = true;
            if (auto bad = check_string_literal(src_, tok())) fail_at(bad->offset, bad->message());
            advance();
        } else if (at(TokenKind::FStringStart)) {
            if (bytes) fail_at(start, "cannot mix bytes and nonbytes literals");
            if (template_seen)
                fail_at(start, "cannot mix t-string literals with string or bytes literals");
            text_seen = true;
            plain = false;
            kind = ExprKind::FString;
            fstring(TokenKind::FStringMiddle, TokenKind::FStringEnd, "f-string");
        } else if (at(TokenKind::TStringStart)) {
            if (text_seen)
                fail_at(start, "cannot mix t-string literals with string or bytes literals");
            template_seen = true;
            plain = false;
            kind = ExprKind::TString;
            fstring(TokenKind::TStringMiddle, TokenKind::TStringEnd, "t-string");
        } else {
            break;
        }
    }
    Expr e = make(start, kind);
    e.plain_string = plain && !bytes;
    return e;
}

void Parser::fstring(TokenKind middle, TokenKind end, std::string_view what) {
    Frames frame(*this, 4);
    reach(3);
    const Token& start = advance();
    for (;;) {
        if (at(middle)) {
            fstring_middle(start);
        } else if (at(TokenKind::LBrace)) {
            replacement_field(start, middle, what);
        } else if (at(end)) {
            advance();
            return;
        } else {
            fail_here(std::string(what) + ": expecting '}'");
        }
    }
}

void Parser::fstring_middle(const Token& start) {
    if (auto bad = check_fstring_middle(src_, start, tok())) fail_at(bad->offset, bad->message());
    advance();
}

// Three rules below its string or format specifier (the piece loop, the piece,
// the field), with its expression one rule further down.
void Parser::replacement_field(const Token& start, TokenKind middle, std::string_view what) {
    Frames frame(*this, 3);
    std::string prefix(what);
    advance();  // {
    switch (kind()) {
        case TokenKind::RBrace:
        case TokenKind::Exclamation:
        case TokenKind::Colon:
        case TokenKind::Equal:
            fail_here(prefix + ": valid expression required before '" + std::string(text(tok())) +
                      "'");
        default:
            if (!starts_expression(kind()) && !at(TokenKind::KwYield))
                fail_here(prefix + ": expecting a valid expression after '{'");
    }
    if (at(TokenKind::KwLambda))
        fail_here(prefix + ": lambda expressions are not allowed without parentheses");
    {
        Frames value(*this, 1);
        star_or_yield();
    }
    accept(TokenKind::Equal);
    if (at(TokenKind::Exclamation)) {
        const Token& bang = advance();
        if (!at(TokenKind::Name)) fail_here(prefix + ": missing conversion character");
        if (tok().start != bang.end)
            fail_at(bang.start,
                    prefix + ": conversion type must come right after the exclamation mark");
        std::string_view conversion = text(tok());
        if (conversion != "r" && conversion != "s" && conversion != "a")
            fail_here(prefix + ": invalid conversion character '" + std::string(conversion) +
                      "': expected 's', 'r', or 'a'");
        advance();
    }
    if (accept(TokenKind::Colon)) {
        Frames format(*this, 1);
        for (;;) {
            if (at(middle))
                fstring_middle(start);
            else if (at(TokenKind::LBrace))
                replacement_field(start, middle, what);
            else
                break;
        }
    }
    if (!at(TokenKind::RBrace)) fail_here(prefix + ": expecting '}'");
    advance();
}

}  // namespace dovo::py::detail
