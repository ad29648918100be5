#pragma once

// Internals of the recursive-descent parser, shared by parser.cpp,
// parse_expr.cpp and parse_pattern.cpp. Not part of the public interface.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pyparse/ast.h"
#include "pyparse/token.h"

namespace dovo::py::detail {

// What an expression is, as far as the rules on targets and error messages
// need to know.
enum class ExprKind : uint8_t {
    Name,
    Attribute,
    Subscript,
    Starred,
    Tuple,
    List,
    Call,
    Literal,
    True,
    False,
    None,
    Ellipsis,
    FString,
    TString,
    Operator,
    Compare,
    Lambda,
    IfExp,
    Named,
    Await,
    Yield,
    ListComp,
    SetComp,
    DictComp,
    GenExp,
    Dict,
    Set,
};

// The name an error message uses for an expression kind.
std::string_view expr_name(ExprKind kind);

// A sub-expression that breaks a target rule: its kind and where it starts.
struct BadPart {
    bool present = false;
    ExprKind kind = ExprKind::Name;
    uint32_t start = 0;
};

// The parser builds no expression tree: each expression yields this summary,
// enough to check the rules on assignment, deletion and annotation targets.
// It is returned by every rule of the descent, so it is kept to 16 bytes,
// which come back in two registers: a bad part is stored as its start and
// kind, with a name (never a bad part, since names are targets) for none.
struct Expr {
    uint32_t start = 0;
    uint32_t bad_target_start = 0;
    uint32_t bad_delete_start = 0;
    ExprKind kind = ExprKind::Name;
    bool parenthesized : 1 = false;
    bool plain_string : 1 = false;  // a str constant (no f/t-string, no bytes)
    ExprKind bad_target_kind = ExprKind::Name;
    ExprKind bad_delete_kind = ExprKind::Name;

    // The first part that cannot be assigned to.
    BadPart bad_target() const {
        return BadPart{bad_target_kind != ExprKind::Name, bad_target_kind, bad_target_start};
    }
    void set_bad_target(const BadPart& part) {
        bad_target_kind = part.present ? part.kind : ExprKind::Name;
        bad_target_start = part.start;
    }
    // The first part that cannot be deleted.
    BadPart bad_delete() const {
        return BadPart{bad_delete_kind != ExprKind::Name, bad_delete_kind, bad_delete_start};
    }
    void set_bad_delete(const BadPart& part) {
        bad_delete_kind = part.present ? part.kind : ExprKind::Name;
        bad_delete_start = part.start;
    }
};
static_assert(sizeof(Expr) == 16);

enum class Walrus : uint8_t { Forbidden, Allowed };
enum class Genexp : uint8_t { Forbidden, Allowed };
// The first target of an assignment statement gets Python's '==' hint.
enum class TargetUse : uint8_t { FirstAssignment, Other };
enum class ImportForm : uint8_t { Eager, Lazy };
enum class Colon : uint8_t { Required, AtLineEnd };
// Whether a stray '=' after a named expression gets the '==' / ':=' hint.
enum class EqualsHint : uint8_t { Yes, No };
// A '*' without operand: named as such, or (in list and set displays) plain.
enum class BareStar : uint8_t { Hint, Plain };
// Function parameters may be annotated and end at ')'; lambda parameters end at ':'.
enum class ParamList : uint8_t { Function, Lambda };

// Thrown at the first syntax error and caught by parse_module: unwinding this
// way keeps the descent free of error checks after every call, and happens at
// most once per module (plus the rare failed attempt of a soft-keyword form).
struct ParseAbort {};
// Thrown when the nesting passes the parser's level limit. Unlike ParseAbort
// no alternative is tried after it: the whole parse ends.
struct TooDeep {};

class Parser {
  public:
    // Reads `module.tokens` and adds the statements to `module`.
    Parser(std::string_view source, Module& module, int32_t level_limit);

    void parse_file();
    const SyntaxError& error() const { return error_; }
    // After a successful parse: the error Python reports for a future
    // import of a feature it does not know, if any.
    std::optional<SyntaxError> unknown_future_feature() const;

    // Token access.
    // Token access is on every path of the descent: these stay inline, and
    // the current token is held by its address, which spares indexing.
    const Token& tok() const { return *cur_; }
    // The token after the current one (the end marker stays put). The
    // current token always counts as looked at (see `furthest()`), so only a
    // look further ahead is recorded here.
    const Token& peek() const {
        const Token* next = cur_ == last_ ? cur_ : cur_ + 1;
        furthest_ = std::max(furthest_, next);
        return *next;
    }
    TokenKind kind() const { return cur_->kind; }
    bool at(TokenKind k) const { return cur_->kind == k; }
    bool at_name(std::string_view word) const { return at(TokenKind::Name) && text(tok()) == word; }
    // A token's text; tokens always lie within the source.
    std::string_view text(const Token& t) const {
        return std::string_view(src_.data() + t.start, t.end - t.start);
    }
    const Token& advance() {
        const Token& t = *cur_;
        // Layout tokens carry no text of a statement: its range ends before
        // them. They are the first kinds (the NL among them is never in the
        // stream), so one comparison tells them apart.
        static_assert(TokenKind::EndMarker < TokenKind::Newline &&
                      TokenKind::Newline < TokenKind::Indent &&
                      TokenKind::Indent < TokenKind::Dedent && TokenKind::Dedent < TokenKind::Name);
        if (t.kind > TokenKind::Dedent) last_end_ = t.end;
        if (t.kind != TokenKind::EndMarker) ++cur_;
        return t;
    }
    bool accept(TokenKind k) {
        if (!at(k)) return false;
        advance();
        return true;
    }
    const Token& expect(TokenKind k, std::string_view message) {
        if (!at(k)) [[unlikely]]
            fail_expected(message);
        return advance();
    }
    [[noreturn]] void fail_at(uint32_t offset, std::string message);
    [[noreturn]] void fail_here(std::string message = "invalid syntax");
    [[noreturn, gnu::cold, gnu::noinline]] void fail_expected(std::string_view message);

    // Python's parser refuses a module once more than a fixed number of its
    // grammar rules are active at one time. `level_` models that count: each
    // construct adds, for as long as it is being parsed, the rules Python's
    // parser has active for it, so that the limit falls where Python's does
    // and bounds the descent (and the stack) on hostile input. Inside an
    // expression `level_` is the level of Python's `expression` rule; the
    // rules of the operator chain below it are fixed offsets from there.
    struct Frames {
        Frames(Parser& p, int32_t frames) : parser(p), n(frames) {
            parser.level_ += n;
            if (parser.level_ > parser.level_limit_) [[unlikely]]
                parser.too_deep();
        }
        ~Frames() { parser.level_ -= n; }
        Frames(const Frames&) = delete;
        Frames& operator=(const Frames&) = delete;
        Parser& parser;
        int32_t n;
    };
    // Fails when `extra` rules more than the current level exceed the limit.
    void reach(int32_t extra) {
        if (level_ + extra > level_limit_) [[unlikely]]
            too_deep();
    }
    // Python tries an expression at the current token and gives up only in
    // the innermost rule (the atom's lookahead), 23 rules below the
    // `expression` rule at `level_ + offset`.
    void probe_expression(int32_t offset) { reach(offset + 23); }
    [[noreturn, gnu::cold]] void too_deep();

    // Runs `f`; on a syntax error restores the position and returns false.
    template <typename F>
    bool attempt(F&& f) {
        const Token* saved_pos = cur_;
        int32_t saved_level = level_;
        uint32_t saved_end = last_end_;
        try {
            f();
            return true;
        } catch (const ParseAbort&) {
            furthest_ = furthest();
            cur_ = saved_pos;
            level_ = saved_level;
            last_end_ = saved_end;
            return false;
        }
    }

    // Expressions (parse_expr.cpp).
    Expr star_expressions(Walrus walrus = Walrus::Forbidden);
    Expr star_expression(Walrus walrus);
    Expr star_or_yield();
    Expr yield_expr();
    Expr named_expression(EqualsHint hint = EqualsHint::Yes);
    Expr assignment_expression();
    [[noreturn, gnu::cold]] void misplaced_walrus(const Expr& e);
    void mistaken_assignment(const Expr& e);
    void dict_value();
    Expr expression();
    Expr disjunction();
    Expr bitwise_or();
    Expr star_targets();
    Expr single_star_target();
    void check_target(const Expr& e, TargetUse use);
    void check_delete(const Expr& e);
    void parameters(ParamList list);
    void type_params();
    void arguments(Genexp genexp);
    Expr strings();

    // Patterns (parse_pattern.cpp).
    void patterns();

    uint32_t last_end() const { return last_end_; }
    // Whether the parser looked at the last token (the end marker).
    bool reached_end() const { return furthest() == last_; }
    uint32_t furthest_offset() const { return furthest()->start; }
    // The furthest token looked at. The position only moves back when
    // an attempt fails, which records it first: so the furthest is the
    // position or a token peeked at beyond it.
    const Token* furthest() const { return std::max(furthest_, cur_); }

  private:
    // Statements (parser.cpp).
    void statement();
    void statement_with_progress();
    void simple_statements();
    void simple_statement();
    struct ExprStatement {
        StmtKind kind;
        bool plain_string;
    };
    ExprStatement expression_statement();
    bool at_parenthesized_name() const;
    void import_statement();
    void from_statement(ImportForm form, uint32_t start);
    void names_after_from(bool future, std::optional<SyntaxError>& unknown_feature);
    void dotted_name();
    void block(std::string_view what, uint32_t header_start);
    void else_block(uint32_t branch);
    // Marks the current token as the start of a primary that Python reads as
    // a target first, with its raw primary rule at `raw_level`.
    void aim_target(int32_t raw_level, bool reparsed = true) {
        target_ = Target{cur_, raw_level, reparsed};
    }
    void if_statement(uint32_t start);
    void while_statement(uint32_t start);
    void for_statement(uint32_t start, uint32_t stmt_start);
    void with_statement(uint32_t start, uint32_t stmt_start);
    void with_item(int32_t later);
    void try_statement(uint32_t start);
    void function_def(uint32_t start);
    void class_def(uint32_t start);
    void decorated(uint32_t start);
    bool try_match_statement();
    void type_alias();
    void expect_colon(Colon rule = Colon::AtLineEnd);

    uint32_t begin_stmt() {
        module_.stmts.push_back(Stmt{});
        return static_cast<uint32_t>(module_.stmts.size() - 1);
    }
    void finish_stmt(uint32_t index, uint32_t start, StmtKind kind, size_t child_mark,
                     bool plain_string = false);
    void finish_simple_stmt(uint32_t start, StmtKind kind, bool plain_string = false);

    // Expression internals (parse_expr.cpp).
    Expr expression_rest(const Token* first, Expr e);
    Expr prefixed_expression();
    Expr conditional_rest(const Expr& e);
    Expr disjunction_rest(const Token* first, const Expr& operand);
    Expr conjunction();
    Expr operand_rest(const Expr& primary);
    Expr conjunction_rest(const Expr& first);
    Expr inversion();
    Expr comparison();
    Expr comparison_rest(const Expr& first);
    Expr binary_rest(const Expr& first);
    Expr factor();
    Expr power();
    Expr power_rest(const Expr& first);
    Expr primary();
    Expr full_primary();
    Expr atom();
    Expr paren_atom();
    Expr list_atom();
    Expr brace_atom();
    Expr lambda_expr();
    void comprehension_clauses();
    void slices();
    void fstring(TokenKind middle, TokenKind end, std::string_view what);
    void replacement_field(const Token& start, TokenKind middle, std::string_view what);
    void fstring_middle(const Token& start);
    Expr star_named_expression(BareStar bare = BareStar::Hint);
    Expr starred_operand(uint32_t star);
    void close_bracket(TokenKind closing);

    // Pattern internals (parse_pattern.cpp).
    bool maybe_star_pattern();
    void pattern();
    void or_pattern();
    void closed_pattern();
    void signed_number();
    void mapping_pattern();
    void class_arguments();
    void capture_name(std::string_view what);

    std::string_view src_;
    std::span<const Token> toks_;
    const Token* cur_;               // the current token
    const Token* last_;              // the end marker
    mutable const Token* furthest_;  // furthest token peeked at or left by a failed attempt
    int32_t level_ = 0;
    int32_t level_limit_;
    // Primaries that Python first reads as targets, with fewer rules active,
    // keeping what it parsed: the leftmost primary of an expression statement
    // or of an assignment's value, and the one right inside a parenthesis
    // that opens a statement. Their token indices and raw primary levels.
    struct Target {
        const Token* token = nullptr;
        int32_t level = 0;
        bool reparsed = true;  // read again as an expression afterwards
    };
    Target target_;
    Target inner_target_;
    uint32_t last_end_ = 0;          // end of the last consumed token with text
    const Token* last_disjunction_;  // token where the latest complete disjunction began
    Module& module_;
    std::vector<uint32_t> pending_;  // direct children of the statements being parsed
    // `from __future__ import ...` statements: the statement's index and its
    // first unknown feature.
    struct FutureImport {
        uint32_t stmt;
        std::optional<SyntaxError> unknown_feature;
    };
    std::vector<FutureImport> future_imports_;
    bool barry_ = false;  // '<>' instead of '!=' after `from __future__ import barry_as_FLUFL`
    SyntaxError error_;
};

// Tokens that start a primary: a name, a constant or a bracketed atom.
constexpr bool starts_primary(TokenKind k) {
    switch (k) {
        case TokenKind::Name:
        case TokenKind::Number:
        case TokenKind::String:
        case TokenKind::FStringStart:
        case TokenKind::TStringStart:
        case TokenKind::LPar:
        case TokenKind::LSqb:
        case TokenKind::LBrace:
        case TokenKind::Ellipsis:
        case TokenKind::KwTrue:
        case TokenKind::KwFalse:
        case TokenKind::KwNone:
            return true;
        default:
            return false;
    }
}

// Tokens that can start an expression: those of a primary, and the prefix
// operators and keywords.
constexpr bool starts_expression(TokenKind k) {
    switch (k) {
        case TokenKind::Minus:
        case TokenKind::Plus:
        case TokenKind::Tilde:
        case TokenKind::Star:
        case TokenKind::KwNot:
        case TokenKind::KwLambda:
        case TokenKind::KwAwait:
            return true;
        default:
            return starts_primary(k);
    }
}

inline bool is_target_kind(ExprKind k) {
    return k == ExprKind::Name || k == ExprKind::Attribute || k == ExprKind::Subscript;
}

constexpr bool is_comparison_operator(TokenKind k) {
    switch (k) {
        case TokenKind::EqEqual:
        case TokenKind::NotEqual:
        case TokenKind::Less:
        case TokenKind::LessEqual:
        case TokenKind::Greater:
        case TokenKind::GreaterEqual:
        case TokenKind::KwIn:
        case TokenKind::KwIs:
            return true;
        default:
            return false;
    }
}

// The operators of the levels from bitwise or to multiplication.
constexpr bool is_binary_operator(TokenKind k) {
    switch (k) {
        case TokenKind::VBar:
        case TokenKind::Circumflex:
        case TokenKind::Amper:
        case TokenKind::LeftShift:
        case TokenKind::RightShift:
        case TokenKind::Plus:
        case TokenKind::Minus:
        case TokenKind::Star:
        case TokenKind::Slash:
        case TokenKind::DoubleSlash:
        case TokenKind::Percent:
        case TokenKind::At:
            return true;
        default:
            return false;
    }
}

// Tokens after a primary that an operator level up to a conjunction takes:
// '**', the binary and comparison operators and 'and'.
// Asked after every operand, so answered from a table.
inline constexpr auto kContinuesOperand = [] {
    std::array<bool, 256> table{};
    for (size_t i = 0; i < table.size(); ++i) {
        auto k = static_cast<TokenKind>(i);
        table[i] = k == TokenKind::DoubleStar || is_binary_operator(k) ||
                   is_comparison_operator(k) || k == TokenKind::NotEqual || k == TokenKind::KwNot ||
                   k == TokenKind::KwAnd;
    }
    return table;
}();
constexpr bool continues_operand(TokenKind k) {
    return kContinuesOperand[static_cast<uint8_t>(k)];
}

// Tokens after a primary that make more of an expression than the primary:
// those above, 'or', and the 'if' of a conditional expression.
inline constexpr auto kContinuesExpression = [] {
    std::array<bool, 256> table = kContinuesOperand;
    table[static_cast<uint8_t>(TokenKind::KwOr)] = true;
    table[static_cast<uint8_t>(TokenKind::KwIf)] = true;
    return table;
}();

// Inline like the expression it mostly is.
inline Expr Parser::named_expression(EqualsHint hint) {
    Frames frame(*this, 1);
    if (at(TokenKind::Name) && peek().kind == TokenKind::ColonEqual) return assignment_expression();
    Expr e = expression();
    if (at(TokenKind::ColonEqual)) [[unlikely]]
        misplaced_walrus(e);
    if (at(TokenKind::Equal) && hint == EqualsHint::Yes) mistaken_assignment(e);
    return e;
}

// Most expressions are a primary alone: that path stays inline, the rest
// is read out of line.
inline Expr Parser::expression() {
    Frames frame(*this, 1);
    if (!starts_primary(kind())) return prefixed_expression();
    // The disjunction's first operand is read straight away.
    const Token* first = cur_;
    Expr e = primary();
    if (kContinuesExpression[static_cast<uint8_t>(kind())]) return expression_rest(first, e);
    last_disjunction_ = first;
    return e;
}

}  // namespace dovo::py::detail
