#include "pyparse/parser.h"

#include <pthread.h>

#include <algorithm>
#include <exception>
#include <iterator>
#include <new>
#include <optional>
#include <span>
#include <string>

#include "pyparse/parser_detail.h"
#include "pyparse/tokenizer.h"

namespace dovo::py {
namespace detail {
namespace {

bool is_augassign(TokenKind k) {
    switch (k) {
        case TokenKind::PlusEqual:
        case TokenKind::MinEqual:
        case TokenKind::StarEqual:
        case TokenKind::SlashEqual:
        case TokenKind::PercentEqual:
        case TokenKind::AmperEqual:
        case TokenKind::VBarEqual:
        case TokenKind::CircumflexEqual:
        case TokenKind::LeftShiftEqual:
        case TokenKind::RightShiftEqual:
        case TokenKind::DoubleStarEqual:
        case TokenKind::DoubleSlashEqual:
        case TokenKind::AtEqual:
            return true;
        default:
            return false;
    }
}

}  // namespace

Parser::Parser(std::string_view source, Module& module, int32_t level_limit)
    : src_(source),
      toks_(module.tokens),
      cur_(toks_.data()),
      last_(&toks_.back()),
      furthest_(cur_),
      level_limit_(level_limit),
      last_disjunction_(cur_),
      module_(module) {}

void Parser::too_deep() {
    error_ = SyntaxError{"too complex", tok().start};
    throw TooDeep{};
}

void Parser::fail_at(uint32_t offset, std::string message) {
    error_ = SyntaxError{std::move(message), offset};
    throw ParseAbort{};
}

void Parser::fail_here(std::string message) {
    fail_at(tok().start, std::move(message));
}

void Parser::fail_expected(std::string_view message) {
    fail_here(std::string(message));
}

void Parser::finish_stmt(uint32_t index, uint32_t start, StmtKind kind, size_t child_mark,
                         bool plain_string) {
    Stmt& s = module_.stmts[index];
    s.start = start;
    s.end = last_end_;
    s.kind = kind;
    s.plain_string = plain_string;
    s.children_begin = static_cast<uint32_t>(module_.children.size());
    if (pending_.size() > child_mark) {  // most statements have no children
        const std::span<const uint32_t> moved = std::span(pending_).subspan(child_mark);
        module_.children.insert(module_.children.end(), moved.begin(), moved.end());
        pending_.resize(child_mark);
    }
    s.children_end = static_cast<uint32_t>(module_.children.size());
    pending_.push_back(index);
}

// A simple statement holds no statements: it is stored whole once parsed,
// which still gives it its place in the order statements begin.
void Parser::finish_simple_stmt(uint32_t start, StmtKind kind, bool plain_string) {
    auto index = static_cast<uint32_t>(module_.stmts.size());
    auto children = static_cast<uint32_t>(module_.children.size());
    module_.stmts.push_back(Stmt{start, last_end_, children, children, kind, plain_string});
    pending_.push_back(index);
}

void Parser::parse_file() {
    Frames file(*this, 3);  // the module, its statements and their loop
    // Real modules have one statement per dozen significant tokens or more:
    // room for that spares most of the growing.
    module_.stmts.reserve(toks_.size() / 8);
    module_.children.reserve(toks_.size() / 8);
    while (!at(TokenKind::EndMarker))
        statement_with_progress();
    module_.body = pending_;
}

// Like Python, checks the features of the future imports that open the
// module (after its docstring) once the whole module has parsed; imports
// further down are left to the compiler.
std::optional<SyntaxError> Parser::unknown_future_feature() const {
    const std::vector<uint32_t>& body = module_.body;
    size_t i = 0;
    if (!body.empty() && module_.stmts[body[0]].kind == StmtKind::Expr &&
        module_.stmts[body[0]].plain_string)
        ++i;
    size_t next = 0;  // future imports are recorded in source order
    for (; i < body.size(); ++i) {
        while (next < future_imports_.size() && future_imports_[next].stmt < body[i])
            ++next;
        if (next == future_imports_.size() || future_imports_[next].stmt != body[i]) break;
        if (future_imports_[next].unknown_feature) return future_imports_[next].unknown_feature;
    }
    return std::nullopt;
}

// Every statement consumes at least one token; the check guards the loops
// over statements against ever spinning in place.
void Parser::statement_with_progress() {
    const Token* before = cur_;
    statement();
    if (cur_ == before) fail_here();
}

void Parser::statement() {
    Frames frame(*this, 1);
    uint32_t start = tok().start;
    switch (kind()) {
        case TokenKind::Indent:
            fail_here("unexpected indent");
        case TokenKind::KwDef:
            return function_def(start);
        case TokenKind::KwClass:
            return class_def(start);
        case TokenKind::At:
            return decorated(start);
        case TokenKind::KwIf:
            return if_statement(start);
        case TokenKind::KwWhile:
            return while_statement(start);
        case TokenKind::KwFor:
            return for_statement(start, start);
        case TokenKind::KwWith:
            return with_statement(start, start);
        case TokenKind::KwTry:
            return try_statement(start);
        case TokenKind::KwAsync:
            advance();
            if (at(TokenKind::KwDef)) return function_def(start);
            if (at(TokenKind::KwFor)) return for_statement(tok().start, start);
            if (at(TokenKind::KwWith)) return with_statement(tok().start, start);
            fail_here();
        case TokenKind::Name:
            if (at_name("match") && try_match_statement()) return;
            return simple_statements();
        default:
            return simple_statements();
    }
}

void Parser::simple_statements() {
    Frames frame(*this, 1);
    // A statement after a ';' sits two rules deeper, in the separated list.
    for (int32_t rules = 1;; rules = 3) {
        {
            Frames statement(*this, rules);
            simple_statement();
        }
        if (!accept(TokenKind::Semi) || at(TokenKind::Newline)) break;
    }
    expect(TokenKind::Newline, "invalid syntax");
}

void Parser::simple_statement() {
    uint32_t start = tok().start;
    StmtKind kind = StmtKind::Expr;
    // Python reads a statement that starts with a keyword only after trying
    // an expression statement there (star_expressions, star_expression,
    // expression). Such a statement has a rule of its own below the simple
    // statement; an expression statement or assignment has none.
    bool keyword = !starts_expression(this->kind());
    if (keyword) probe_expression(3);
    Frames own(*this, keyword ? 1 : 0);
    switch (this->kind()) {
        case TokenKind::KwPass:
            advance();
            kind = StmtKind::Pass;
            break;
        case TokenKind::KwBreak:
            advance();
            kind = StmtKind::Break;
            break;
        case TokenKind::KwContinue:
            advance();
            kind = StmtKind::Continue;
            break;
        case TokenKind::KwReturn:
            advance();
            if (starts_expression(this->kind()))
                star_expressions();
            else
                probe_expression(3);
            kind = StmtKind::Return;
            break;
        case TokenKind::KwRaise:
            advance();
            if (starts_expression(this->kind())) {
                expression();
                if (accept(TokenKind::KwFrom)) {
                    Frames cause(*this, 1);
                    expression();
                }
            } else {
                probe_expression(1);
            }
            kind = StmtKind::Raise;
            break;
        case TokenKind::KwGlobal:
        case TokenKind::KwNonlocal:
            kind = at(TokenKind::KwGlobal) ? StmtKind::Global : StmtKind::Nonlocal;
            advance();
            do {
                expect(TokenKind::Name, "invalid syntax");
            } while (accept(TokenKind::Comma));
            break;
        case TokenKind::KwDel: {
            advance();
            if (!starts_expression(this->kind())) fail_here();
            // del_targets, its list, del_target, t_primary, and its raw rule.
            aim_target(level_ + 5);
            check_delete(star_expressions());
            kind = StmtKind::Delete;
            break;
        }
        case TokenKind::KwAssert:
            advance();
            expression();
            if (accept(TokenKind::Comma)) {
                Frames message(*this, 1);
                expression();
            }
            kind = StmtKind::Assert;
            break;
        case TokenKind::KwImport:
            import_statement();
            kind = StmtKind::Import;
            break;
        case TokenKind::KwFrom:
            from_statement(ImportForm::Eager, start);
            kind = StmtKind::ImportFrom;
            break;
        default:
            // The soft keywords `type` and `lazy` both have four letters:
            // most names are ruled out by their length alone.
            if (at(TokenKind::Name) && tok().end - tok().start == 4) {
                std::string_view word = text(tok());
                if (word == "type" && peek().kind == TokenKind::Name) {
                    Frames alias(*this, 1);
                    type_alias();
                    kind = StmtKind::TypeAlias;
                    break;
                }
                if (word == "lazy" && peek().kind == TokenKind::KwImport) {
                    advance();
                    import_statement();
                    kind = StmtKind::Import;
                    break;
                }
                if (word == "lazy" && peek().kind == TokenKind::KwFrom) {
                    advance();
                    from_statement(ImportForm::Lazy, start);
                    kind = StmtKind::ImportFrom;
                    break;
                }
            }
            ExprStatement statement = expression_statement();
            return finish_simple_stmt(start, statement.kind, statement.plain_string);
    }
    finish_simple_stmt(start, kind);
}

// Whether the statement starts with a parenthesized name, `(x)` or `((x))`,
// not followed by ':'. Python then reads its first expression as a target
// only in its third form of assignment, three rules deeper.
bool Parser::at_parenthesized_name() const {
    // Reads ahead without counting as looked at: error reports depend on that.
    auto kind_at = [this](size_t n) {
        return cur_[std::min(n, static_cast<size_t>(last_ - cur_))].kind;
    };
    size_t open = 0;
    while (kind_at(open) == TokenKind::LPar)
        ++open;
    if (open == 0 || kind_at(open) != TokenKind::Name) return false;
    for (size_t i = 1; i <= open; ++i)
        if (kind_at(open + i) != TokenKind::RPar) return false;
    return kind_at(2 * open + 1) != TokenKind::Colon;
}

// An expression statement or an assignment of any form. Python reads the
// first expression as a target first (five rules below the simple
// statement; inside an opening parenthesis six), each assigned value too
// (eight below), an annotation and its value and an augmented assignment's
// value only as expressions.
Parser::ExprStatement Parser::expression_statement() {
    Expr first;
    if (at(TokenKind::KwYield)) {
        first = yield_expr();
    } else {
        // `name: annotation` is Python's first form of assignment: the name
        // is never read as an expression.
        bool annotated_name = at(TokenKind::Name) && peek().kind == TokenKind::Colon;
        bool parenthesized = at(TokenKind::LPar) && at_parenthesized_name();
        aim_target(level_ + (parenthesized ? 8 : 5), !annotated_name);
        inner_target_ = at(TokenKind::LPar) ? Target{cur_ + 1, level_ + 6} : Target{};
        first = star_expressions();
    }
    StmtKind kind = StmtKind::Expr;
    if (at(TokenKind::Colon)) {
        // Without an annotation after the colon the line is no annotation at all.
        if (!is_target_kind(first.kind) && !starts_expression(peek().kind)) fail_here();
        if (first.kind == ExprKind::Tuple)
            fail_at(first.start, "only single target (not tuple) can be annotated");
        if (first.kind == ExprKind::List)
            fail_at(first.start, "only single target (not list) can be annotated");
        if (!is_target_kind(first.kind)) fail_at(first.start, "illegal target for annotation");
        advance();
        {
            Frames annotation(*this, 1);
            expression();
        }
        if (accept(TokenKind::Equal)) {
            Frames value(*this, 3);
            star_or_yield();
        }
        kind = StmtKind::AnnAssign;
    } else if (is_augassign(this->kind())) {
        if (!is_target_kind(first.kind)) {
            std::string name(expr_name(first.kind));
            if (first.kind == ExprKind::Tuple) name = "tuple";
            if (first.kind == ExprKind::List) name = "list";
            fail_at(first.start,
                    "'" + name + "' is an illegal expression for augmented assignment");
        }
        advance();
        Frames value(*this, 2);
        star_or_yield();
        kind = StmtKind::AugAssign;
    } else if (at(TokenKind::Equal)) {
        Expr target = first;
        TargetUse use = TargetUse::FirstAssignment;
        while (at(TokenKind::Equal)) {
            if (target.kind == ExprKind::Yield && !target.parenthesized)
                fail_at(target.start, "assignment to yield expression not possible");
            check_target(target, use);
            use = TargetUse::Other;
            advance();
            aim_target(level_ + 8);
            Frames value(*this, 2);
            target = star_or_yield();
        }
        kind = StmtKind::Assign;
    } else if (first.kind == ExprKind::Name && !first.parenthesized) {
        std::string_view name = text(cur_[-1]);
        bool argument_follows = at(TokenKind::Name) || at(TokenKind::Number) ||
                                at(TokenKind::String) || at(TokenKind::FStringStart);
        if (argument_follows && (name == "print" || name == "exec"))
            fail_at(first.start, "Missing parentheses in call to '" + std::string(name) +
                                     "'. Did you mean " + std::string(name) + "(...)?");
    }
    return ExprStatement{kind, kind == StmtKind::Expr && first.plain_string};
}

void Parser::dotted_name() {
    expect(TokenKind::Name, "invalid syntax");
    while (accept(TokenKind::Dot))
        expect(TokenKind::Name, "invalid syntax");
}

void Parser::import_statement() {
    advance();  // import
    if (at(TokenKind::Newline)) fail_here("Expected one or more names after 'import'");
    do {
        dotted_name();
        if (accept(TokenKind::KwAs)) expect(TokenKind::Name, "invalid syntax");
    } while (accept(TokenKind::Comma));
}

void Parser::from_statement(ImportForm form, uint32_t start) {
    advance();  // from
    bool relative = false;
    while (at(TokenKind::Dot) || at(TokenKind::Ellipsis)) {
        advance();
        relative = true;
    }
    bool future = false;
    if (at(TokenKind::Name)) {
        future = !relative && text(tok()) == "__future__" && peek().kind != TokenKind::Dot;
        dotted_name();
    } else if (!relative) {
        fail_here();
    }
    expect(TokenKind::KwImport, "invalid syntax");
    if (form == ImportForm::Lazy && future)
        fail_at(start, "lazy from __future__ import is not allowed");
    std::optional<SyntaxError> unknown_feature;
    if (at(TokenKind::Star)) {
        if (future) unknown_feature = SyntaxError{"future feature * is not defined", tok().start};
        advance();
    } else {
        names_after_from(future, unknown_feature);
    }
    // A simple statement is stored once complete: it takes the next index.
    if (future)
        future_imports_.push_back(
            FutureImport{static_cast<uint32_t>(module_.stmts.size()), std::move(unknown_feature)});
}

namespace {

constexpr std::string_view kFutureFeatures[] = {
    "nested_scopes",  "generators",       "division",       "absolute_import", "with_statement",
    "print_function", "unicode_literals", "barry_as_FLUFL", "generator_stop",  "annotations",
};

// Python's message for a feature it does not know, nothing when it knows it.
std::optional<std::string> unknown_feature_message(std::string_view name) {
    for (std::string_view known : kFutureFeatures)
        if (name == known) return std::nullopt;
    if (name == "braces") return "not a chance";
    return "future feature " + std::string(name) + " is not defined";
}

}  // namespace

// The imported names of a `from` import. Of a future import, notes the first
// unknown feature and turns on '<>' for `barry_as_FLUFL`.
void Parser::names_after_from(bool future, std::optional<SyntaxError>& unknown_feature) {
    bool parenthesized = accept(TokenKind::LPar);
    if (at(TokenKind::Newline)) fail_here("Expected one or more names after 'import'");
    for (;;) {
        const Token& name = expect(TokenKind::Name, "invalid syntax");
        if (future) {
            std::string_view feature = text(name);
            if (feature == "barry_as_FLUFL") barry_ = true;
            auto message = unknown_feature_message(feature);
            if (message && !unknown_feature)
                unknown_feature = SyntaxError{std::move(*message), name.start};
        }
        if (accept(TokenKind::KwAs)) expect(TokenKind::Name, "invalid syntax");
        if (!at(TokenKind::Comma)) break;
        advance();
        if (parenthesized && at(TokenKind::RPar)) break;
        if (!parenthesized && at(TokenKind::Newline))
            fail_here("trailing comma not allowed without surrounding parentheses");
    }
    if (parenthesized) expect(TokenKind::RPar, "invalid syntax");
}

void Parser::type_alias() {
    advance();  // type
    advance();  // name
    if (at(TokenKind::LSqb)) type_params();
    expect(TokenKind::Equal, "invalid syntax");
    expression();
}

// After `def`, `try`, `else` and `finally` nothing but ':' can follow, so
// anything else is reported as a missing colon; after a header with an
// expression only a line end is, since other tokens may belong to a
// malformed expression.
void Parser::expect_colon(Colon rule) {
    if (at(TokenKind::Colon)) {
        advance();
        return;
    }
    if (rule == Colon::Required || at(TokenKind::Newline)) fail_here("expected ':'");
    fail_here();
}

void Parser::block(std::string_view what, uint32_t header_start) {
    Frames frame(*this, 1);
    if (!accept(TokenKind::Newline)) return simple_statements();
    if (!at(TokenKind::Indent))
        fail_here("expected an indented block after " + std::string(what) + " on line " +
                  std::to_string(line_number_at(src_, header_start)));
    advance();
    Frames statements(*this, 2);  // the statements and their loop
    while (!at(TokenKind::Dedent) && !at(TokenKind::EndMarker))
        statement_with_progress();
    accept(TokenKind::Dedent);
}

void Parser::else_block(uint32_t branch) {
    Frames frame(*this, 1);
    expect_colon(Colon::Required);
    block("'else' statement", branch);
}

// Each `elif` nests one rule deeper in Python's grammar, so a long chain of
// them counts towards the level limit; so does the `else` after them.
void Parser::if_statement(uint32_t start) {
    uint32_t index = begin_stmt();
    size_t mark = pending_.size();
    Frames frame(*this, 2);  // compound statement, if statement
    advance();
    named_expression();
    expect_colon();
    block("'if' statement", start);
    int32_t elifs = 0;
    while (at(TokenKind::KwElif)) {
        Frames chain(*this, ++elifs);
        uint32_t branch = advance().start;
        named_expression();
        expect_colon();
        block("'elif' statement", branch);
    }
    if (at(TokenKind::KwElse)) {
        Frames chain(*this, elifs);
        else_block(advance().start);
    }
    finish_stmt(index, start, StmtKind::If, mark);
}

void Parser::while_statement(uint32_t start) {
    uint32_t index = begin_stmt();
    size_t mark = pending_.size();
    Frames frame(*this, 2);  // compound statement, while statement
    advance();
    named_expression();
    expect_colon();
    block("'while' statement", start);
    if (at(TokenKind::KwElse)) else_block(advance().start);
    finish_stmt(index, start, StmtKind::While, mark);
}

void Parser::for_statement(uint32_t start, uint32_t stmt_start) {
    uint32_t index = begin_stmt();
    size_t mark = pending_.size();
    Frames frame(*this, 2);  // compound statement, for statement
    advance();
    check_target(star_targets(), TargetUse::Other);
    expect(TokenKind::KwIn, "invalid syntax");
    star_expressions();
    expect_colon();
    block("'for' statement", start);
    if (at(TokenKind::KwElse)) else_block(advance().start);
    finish_stmt(index, stmt_start, StmtKind::For, mark);
}

// An item is two rules below the statement (the item list, the item), one
// more after the first.
void Parser::with_item(int32_t later) {
    Frames frame(*this, 2 + later);
    expression();
    if (accept(TokenKind::KwAs)) {
        check_target(single_star_target(), TargetUse::Other);
        if (!at(TokenKind::Comma) && !at(TokenKind::Colon) && !at(TokenKind::RPar)) fail_here();
    }
}

void Parser::with_statement(uint32_t start, uint32_t stmt_start) {
    uint32_t index = begin_stmt();
    size_t mark = pending_.size();
    Frames frame(*this, 2);  // compound statement, with statement
    advance();
    // `with (a as b, c):` and `with (a, b) as c:` share a prefix; the
    // parenthesised item list is tried first and abandoned when no ':' follows.
    bool done = at(TokenKind::LPar) && attempt([&] {
                    advance();
                    for (int32_t later = 0;; later = 1) {
                        if (at(TokenKind::RPar)) break;
                        with_item(later);
                        if (!accept(TokenKind::Comma)) break;
                    }
                    expect(TokenKind::RPar, "invalid syntax");
                    expect_colon();
                });
    if (!done) {
        for (int32_t later = 0;; later = 1) {
            with_item(later);
            if (!accept(TokenKind::Comma)) break;
        }
        expect_colon();
    }
    block("'with' statement", start);
    finish_stmt(index, stmt_start, StmtKind::With, mark);
}

void Parser::try_statement(uint32_t start) {
    uint32_t index = begin_stmt();
    size_t mark = pending_.size();
    Frames frame(*this, 2);  // compound statement, try statement
    advance();
    expect_colon(Colon::Required);
    block("'try' statement", start);
    bool plain_seen = false;
    bool star_seen = false;
    while (at(TokenKind::KwExcept)) {
        Frames handler(*this, 2);  // the handler loop, the handler
        uint32_t branch = advance().start;
        bool star = accept(TokenKind::Star);
        if (star ? plain_seen : star_seen)
            fail_at(branch, "cannot have both 'except' and 'except*' on the same 'try'");
        (star ? star_seen : plain_seen) = true;
        if (star && at(TokenKind::Colon)) fail_here("expected one or more exception types");
        if (!at(TokenKind::Colon)) {
            Expr first = expression();
            bool several = false;
            while (accept(TokenKind::Comma)) {
                several = true;
                if (at(TokenKind::Colon) || at(TokenKind::KwAs)) break;
                expression();
            }
            if (at(TokenKind::KwAs)) {
                if (several)
                    fail_at(first.start,
                            "multiple exception types must be parenthesized when using 'as'");
                advance();
                expect(TokenKind::Name, "invalid syntax");
            }
        }
        expect_colon();
        block(star ? "'except*' statement" : "'except' statement", branch);
    }
    bool handlers = plain_seen || star_seen;
    if (at(TokenKind::KwElse)) {
        if (!handlers) fail_here("expected 'except' or 'finally' block");
        else_block(advance().start);
    }
    if (at(TokenKind::KwFinally)) {
        Frames finally_block(*this, 1);
        uint32_t branch = advance().start;
        expect_colon(Colon::Required);
        block("'finally' statement", branch);
    } else if (!handlers) {
        fail_here("expected 'except' or 'finally' block");
    }
    finish_stmt(index, start, StmtKind::Try, mark);
}

void Parser::function_def(uint32_t start) {
    uint32_t index = begin_stmt();
    size_t mark = pending_.size();
    Frames frame(*this, 3);             // compound statement, definition, its undecorated form
    uint32_t header = advance().start;  // def
    expect(TokenKind::Name, "invalid syntax");
    if (at(TokenKind::LSqb)) type_params();
    expect(TokenKind::LPar, "expected '('");
    parameters(ParamList::Function);
    expect(TokenKind::RPar, "invalid syntax");
    if (accept(TokenKind::RArrow)) {
        Frames annotation(*this, 1);
        expression();
    }
    expect_colon(Colon::Required);
    block("function definition", header);
    finish_stmt(index, start, StmtKind::FunctionDef, mark);
}

void Parser::class_def(uint32_t start) {
    uint32_t index = begin_stmt();
    size_t mark = pending_.size();
    Frames frame(*this, 3);             // compound statement, definition, its undecorated form
    uint32_t header = advance().start;  // class
    expect(TokenKind::Name, "invalid syntax");
    if (at(TokenKind::LSqb)) type_params();
    if (accept(TokenKind::LPar)) {
        Frames bases(*this, 2);  // the optional part, arguments
        arguments(Genexp::Forbidden);
        expect(TokenKind::RPar, "invalid syntax");
    }
    expect_colon();
    block("class definition", header);
    finish_stmt(index, start, StmtKind::ClassDef, mark);
}

void Parser::decorated(uint32_t start) {
    {
        // compound statement, definition, decorators, their loop, one decorator
        Frames decorators(*this, 5);
        while (accept(TokenKind::At)) {
            named_expression();
            expect(TokenKind::Newline, "invalid syntax");
        }
    }
    if (at(TokenKind::KwDef)) return function_def(start);
    if (at(TokenKind::KwClass)) return class_def(start);
    if (at(TokenKind::KwAsync) && peek().kind == TokenKind::KwDef) {
        advance();
        return function_def(start);
    }
    fail_here();
}

bool Parser::try_match_statement() {
    uint32_t start = tok().start;
    // `match` is a keyword only when a subject, ':' and a line break follow;
    // otherwise the line is an ordinary statement using the name.
    bool header = attempt([&] {
        Frames subject_rules(*this, 3);  // compound statement, match statement, subject
        advance();
        Expr subject = star_named_expression();
        if (at(TokenKind::Comma)) {
            while (accept(TokenKind::Comma)) {
                if (at(TokenKind::Colon)) break;
                star_named_expression();
            }
        } else if (subject.kind == ExprKind::Starred) {
            fail_here();
        }
        expect_colon();
        expect(TokenKind::Newline, "invalid syntax");
    });
    if (!header) return false;
    uint32_t index = begin_stmt();
    size_t mark = pending_.size();
    if (!at(TokenKind::Indent))
        fail_here("expected an indented block after 'match' statement on line " +
                  std::to_string(line_number_at(src_, start)));
    advance();
    // compound statement, match statement, the case loop, one case
    Frames case_rules(*this, 4);
    while (!at(TokenKind::Dedent) && !at(TokenKind::EndMarker)) {
        if (!at_name("case")) fail_here();
        uint32_t branch = advance().start;
        patterns();
        if (accept(TokenKind::KwIf)) {
            Frames guard(*this, 1);
            named_expression();
        }
        expect_colon();
        block("'case' statement", branch);
    }
    accept(TokenKind::Dedent);
    finish_stmt(index, start, StmtKind::Match, mark);
    return true;
}

}  // namespace detail

namespace {

// The error to show when the grammar fails before the point where the
// tokenizer stopped. As in Python, the tokenizer ranks its error: some
// lexical errors further on still win (an unterminated string usually
// explains the confusion before it), others yield, and an unclosed bracket
// wins only when the parser had read beyond the bracket's line. An
// unexpected indent always stands.
SyntaxError error_to_report(std::string_view source, const TokenizeResult& lexed,
                            const SyntaxError& grammar, uint32_t furthest_offset) {
    if (grammar.message() == "unexpected indent") return grammar;
    switch (lexed.rank) {
        case LexErrorRank::Overrides:
            return *lexed.error;
        case LexErrorRank::Yields:
            return grammar;
        case LexErrorRank::YieldsUnlessBracketOpen:
            break;
    }
    if (!lexed.open_bracket ||
        line_number_at(source, *lexed.open_bracket) >= line_number_at(source, furthest_offset))
        return grammar;
    uint32_t bracket = *lexed.open_bracket;
    return SyntaxError{"'" + std::string(source.substr(bracket, 1)) + "' was never closed",
                       bracket};
}

// Python's parser refuses a module that needs more than this many of its
// grammar rules active at one time.
constexpr int32_t kLevelLimit = 6000;
// Up to this level a parse runs on the caller's stack: well beyond real
// code, and a small part of any thread's stack. A module that goes deeper
// is parsed again on a thread of its own whose stack holds the full limit.
constexpr int32_t kInlineLevelLimit = 1000;
// Each recursion of the descent adds at least one level. The deepest modules
// take about 150 bytes of stack per level in a release build and 450 with
// the address sanitizer, under 3 MiB for the full limit: this leaves a wide
// margin, and pages are only committed as far as a parse goes.
constexpr size_t kDeepStackBytes = size_t{32} << 20;

// The tokenizer refuses '<>', which after `from __future__ import
// barry_as_FLUFL` is the inequality operator. When it stops at one in a
// source that names that feature, the source is tokenized again from a copy
// with every '<>' operator spelt '!=' (the same length, so offsets hold),
// and the parser tells the two apart by the original text. A '<' pairs
// with a following '>' when it starts a token: outside strings and
// comments only '<<' joins a '<' to the one before it, and inside them the
// spelling changes nothing.
void tokenize_with_diamonds(std::string_view source, TokenizeResult& lexed) {
    tokenize_into(source, Trivia::Apart, lexed);
    if (!lexed.error || source.substr(lexed.error->offset, 2) != "<>" ||
        source.find("barry_as_FLUFL") == std::string_view::npos)
        return;
    std::string copy(source);
    for (size_t at = source.find("<>"); at != std::string_view::npos;
         at = source.find("<>", at + 2)) {
        size_t run = 1;
        while (run <= at && source[at - run] == '<')
            ++run;
        if (run % 2 == 1) copy.replace(at, 2, "!=");
    }
    tokenize_into(copy, Trivia::Apart, lexed);
}

// How one parse attempt ended.
struct Attempt {
    bool needs_deeper = false;         // the limit was below the full one and the module needs more
    std::optional<SyntaxError> error;  // otherwise the module's error, if any
};

// Parses into `module` with the given level limit, reusing the storage of
// its vectors.
Attempt parse_within(std::string_view source, int32_t level_limit, Module& module) {
    TokenizeResult lexed;
    lexed.tokens = std::move(module.tokens);
    lexed.comments = std::move(module.comments);
    tokenize_with_diamonds(source, lexed);
    module.tokens = std::move(lexed.tokens);
    module.comments = std::move(lexed.comments);
    module.stmts.clear();
    module.children.clear();
    module.body.clear();
    std::vector<Token>& tokens = module.tokens;
    if (tokens.empty() || tokens.back().kind != TokenKind::EndMarker) {
        // A stream cut short by a lexical error ends in a stand-in end marker.
        uint32_t at = lexed.error ? lexed.error->offset : static_cast<uint32_t>(source.size());
        if (!tokens.empty()) at = std::max(at, tokens.back().end);
        tokens.push_back(Token{at, at, TokenKind::EndMarker});
    }
    detail::Parser parser(source, module, level_limit);
    bool parsed = true;
    try {
        parser.parse_file();
    } catch (const detail::ParseAbort&) {
        parsed = false;
    } catch (const detail::TooDeep&) {
        // As in Python, running out of levels ends the parse whatever else
        // the module holds.
        if (level_limit < kLevelLimit) return Attempt{true, std::nullopt};
        return Attempt{false, parser.error()};
    }
    if (lexed.error) {
        if (parsed || parser.reached_end()) return Attempt{false, std::move(*lexed.error)};
        return Attempt{false,
                       error_to_report(source, lexed, parser.error(), parser.furthest_offset())};
    }
    if (!parsed) return Attempt{false, parser.error()};
    return Attempt{false, parser.unknown_future_feature()};
}

// The full-limit parse on a thread with a stack of kDeepStackBytes.
std::optional<SyntaxError> parse_on_deep_stack(std::string_view source, Module& module) {
    struct Job {
        std::string_view source;
        Module& module;
        Attempt result;
        std::exception_ptr failure;
    } job{source, module, {}, nullptr};
    auto run = [](void* arg) -> void* {
        auto* task = static_cast<Job*>(arg);
        try {
            task->result = parse_within(task->source, kLevelLimit, task->module);
        } catch (...) {
            task->failure = std::current_exception();
        }
        return nullptr;
    };
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kDeepStackBytes);
    pthread_t thread;
    int started = pthread_create(&thread, &attributes, run, &job);
    pthread_attr_destroy(&attributes);
    // Without a thread the stack could not be had: the memory is short.
    if (started != 0) throw std::bad_alloc();
    pthread_join(thread, nullptr);
    if (job.failure) std::rethrow_exception(job.failure);
    return std::move(job.result.error);
}

}  // namespace

std::optional<SyntaxError> parse_module_into(std::string_view source, Module& module) {
    Attempt shallow = parse_within(source, kInlineLevelLimit, module);
    if (!shallow.needs_deeper) return std::move(shallow.error);
    return parse_on_deep_stack(source, module);
}

Result<Module, SyntaxError> parse_module(std::string_view source) {
    Module module;
    if (auto error = parse_module_into(source, module)) return fail(std::move(*error));
    return module;
}

std::string_view stmt_kind_name(StmtKind kind) {
    static constexpr std::string_view kNames[] = {
        "FunctionDef", "ClassDef",   "TypeAlias", "Assign", "AnnAssign", "AugAssign",
        "Import",      "ImportFrom", "Return",    "Delete", "For",       "While",
        "If",          "With",       "Match",     "Raise",  "Try",       "Assert",
        "Global",      "Nonlocal",   "Expr",      "Pass",   "Break",     "Continue",
    };
    static_assert(std::size(kNames) == static_cast<size_t>(StmtKind::Continue) + 1);
    return kNames[static_cast<size_t>(kind)];
}

namespace {

void dump_into(const Module& module, uint32_t index, size_t depth, std::string& out) {
    const Stmt& s = module.stmts[index];
    out.append(depth * 2, ' ');
    out += stmt_kind_name(s.kind);
    out += ' ' + std::to_string(s.start) + '-' + std::to_string(s.end);
    if (s.plain_string) out += " plain_string";
    out += '\n';
    for (uint32_t i = s.children_begin; i < s.children_end; ++i)
        dump_into(module, module.children[i], depth + 1, out);
}

}  // namespace

std::string dump_statements(const Module& module) {
    std::string out;
    for (uint32_t index : module.body)
        dump_into(module, index, 0, out);
    return out;
}

}  // namespace dovo::py
