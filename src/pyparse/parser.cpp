#include "pyparse/parser.h"

#include <algorithm>
#include <iterator>
#include <span>
#include <string>

#include "pyparse/parser_detail.h"
#include "pyparse/tokenizer.h"

namespace dovo::py {
namespace detail {
namespace {

// Deep enough for any real module (brackets alone stop at 200 in the
// tokenizer), shallow enough that the descent never exhausts a thread stack.
constexpr uint32_t kMaxDepth = 1000;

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

// Tokens that carry no text of a statement: its range ends before them.
bool is_layout(TokenKind k) {
    return k == TokenKind::Newline || k == TokenKind::Indent || k == TokenKind::Dedent ||
           k == TokenKind::EndMarker;
}

}  // namespace

Parser::Parser(std::string_view source, std::vector<Token> significant, Module& module)
    : src_(source), toks_(std::move(significant)), module_(module) {}

Parser::DepthGuard::DepthGuard(Parser& p) : parser(p) {
    if (++parser.depth_ > kMaxDepth) parser.fail_here("too complex");
}

const Token& Parser::peek(size_t n) const {
    size_t index = std::min(pos_ + n, toks_.size() - 1);
    furthest_ = std::max(furthest_, index);
    return toks_[index];
}

bool Parser::at_name(std::string_view word) const {
    return at(TokenKind::Name) && text(tok()) == word;
}

const Token& Parser::advance() {
    const Token& t = toks_[pos_];
    if (t.kind != TokenKind::EndMarker) ++pos_;
    furthest_ = std::max(furthest_, pos_);
    if (!is_layout(t.kind)) last_end_ = t.end;
    return t;
}

bool Parser::accept(TokenKind k) {
    if (!at(k)) return false;
    advance();
    return true;
}

const Token& Parser::expect(TokenKind k, std::string_view message) {
    if (!at(k)) fail_here(std::string(message));
    return advance();
}

void Parser::fail_at(uint32_t offset, std::string message) {
    error_ = SyntaxError{std::move(message), offset};
    throw ParseAbort{};
}

void Parser::fail_here(std::string message) {
    fail_at(tok().start, std::move(message));
}

uint32_t Parser::begin_stmt() {
    module_.stmts.push_back(Stmt{});
    return static_cast<uint32_t>(module_.stmts.size() - 1);
}

void Parser::finish_stmt(uint32_t index, uint32_t start, StmtKind kind, size_t child_mark,
                         bool plain_string) {
    Stmt& s = module_.stmts[index];
    s.start = start;
    s.end = last_end_;
    s.kind = kind;
    s.plain_string = plain_string;
    s.children_begin = static_cast<uint32_t>(module_.children.size());
    const std::span<const uint32_t> moved = std::span(pending_).subspan(child_mark);
    module_.children.insert(module_.children.end(), moved.begin(), moved.end());
    s.children_end = static_cast<uint32_t>(module_.children.size());
    pending_.resize(child_mark);
    pending_.push_back(index);
}

void Parser::parse_file() {
    while (!at(TokenKind::EndMarker))
        statement_with_progress();
    module_.body = pending_;
}

// Every statement consumes at least one token; the check guards the loops
// over statements against ever spinning in place.
void Parser::statement_with_progress() {
    size_t before = pos_;
    statement();
    if (pos_ == before) fail_here();
}

void Parser::statement() {
    DepthGuard guard(*this);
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
    for (;;) {
        simple_statement();
        if (!accept(TokenKind::Semi) || at(TokenKind::Newline)) break;
    }
    expect(TokenKind::Newline, "invalid syntax");
}

void Parser::simple_statement() {
    uint32_t start = tok().start;
    uint32_t index = begin_stmt();
    size_t mark = pending_.size();
    StmtKind kind = StmtKind::Expr;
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
            if (starts_expression(this->kind())) star_expressions();
            kind = StmtKind::Return;
            break;
        case TokenKind::KwRaise:
            advance();
            if (starts_expression(this->kind())) {
                expression();
                if (accept(TokenKind::KwFrom)) expression();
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
            check_delete(star_expressions());
            kind = StmtKind::Delete;
            break;
        }
        case TokenKind::KwAssert:
            advance();
            expression();
            if (accept(TokenKind::Comma)) expression();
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
            if (at_name("type") && peek().kind == TokenKind::Name) {
                type_alias();
                kind = StmtKind::TypeAlias;
                break;
            }
            if (at_name("lazy") && peek().kind == TokenKind::KwImport) {
                advance();
                import_statement();
                kind = StmtKind::Import;
                break;
            }
            if (at_name("lazy") && peek().kind == TokenKind::KwFrom) {
                advance();
                from_statement(ImportForm::Lazy, start);
                kind = StmtKind::ImportFrom;
                break;
            }
            ExprStatement statement = expression_statement();
            return finish_stmt(index, start, statement.kind, mark, statement.plain_string);
    }
    finish_stmt(index, start, kind, mark);
}

// An expression statement or an assignment of any form.
Parser::ExprStatement Parser::expression_statement() {
    Expr first = star_or_yield();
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
        expression();
        if (accept(TokenKind::Equal)) star_or_yield();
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
            target = star_or_yield();
        }
        kind = StmtKind::Assign;
    } else if (first.kind == ExprKind::Name && !first.parenthesized) {
        std::string_view name = text(toks_[pos_ - 1]);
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
    if (accept(TokenKind::Star)) return;
    bool parenthesized = accept(TokenKind::LPar);
    if (at(TokenKind::Newline)) fail_here("Expected one or more names after 'import'");
    for (;;) {
        expect(TokenKind::Name, "invalid syntax");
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
    if (!accept(TokenKind::Newline)) return simple_statements();
    if (!at(TokenKind::Indent))
        fail_here("expected an indented block after " + std::string(what) + " on line " +
                  std::to_string(line_number_at(src_, header_start)));
    advance();
    while (!at(TokenKind::Dedent) && !at(TokenKind::EndMarker))
        statement_with_progress();
    accept(TokenKind::Dedent);
}

void Parser::if_statement(uint32_t start) {
    uint32_t index = begin_stmt();
    size_t mark = pending_.size();
    advance();
    named_expression();
    expect_colon();
    block("'if' statement", start);
    while (at(TokenKind::KwElif)) {
        uint32_t branch = advance().start;
        named_expression();
        expect_colon();
        block("'elif' statement", branch);
    }
    if (at(TokenKind::KwElse)) {
        uint32_t branch = advance().start;
        expect_colon(Colon::Required);
        block("'else' statement", branch);
    }
    finish_stmt(index, start, StmtKind::If, mark);
}

void Parser::while_statement(uint32_t start) {
    uint32_t index = begin_stmt();
    size_t mark = pending_.size();
    advance();
    named_expression();
    expect_colon();
    block("'while' statement", start);
    if (at(TokenKind::KwElse)) {
        uint32_t branch = advance().start;
        expect_colon(Colon::Required);
        block("'else' statement", branch);
    }
    finish_stmt(index, start, StmtKind::While, mark);
}

void Parser::for_statement(uint32_t start, uint32_t stmt_start) {
    uint32_t index = begin_stmt();
    size_t mark = pending_.size();
    advance();
    check_target(star_targets(), TargetUse::Other);
    expect(TokenKind::KwIn, "invalid syntax");
    star_expressions();
    expect_colon();
    block("'for' statement", start);
    if (at(TokenKind::KwElse)) {
        uint32_t branch = advance().start;
        expect_colon(Colon::Required);
        block("'else' statement", branch);
    }
    finish_stmt(index, stmt_start, StmtKind::For, mark);
}

void Parser::with_item() {
    expression();
    if (accept(TokenKind::KwAs)) {
        check_target(single_star_target(), TargetUse::Other);
        if (!at(TokenKind::Comma) && !at(TokenKind::Colon) && !at(TokenKind::RPar)) fail_here();
    }
}

void Parser::with_statement(uint32_t start, uint32_t stmt_start) {
    uint32_t index = begin_stmt();
    size_t mark = pending_.size();
    advance();
    // `with (a as b, c):` and `with (a, b) as c:` share a prefix; the
    // parenthesised item list is tried first and abandoned when no ':' follows.
    bool done = at(TokenKind::LPar) && attempt([&] {
                    advance();
                    do {
                        if (at(TokenKind::RPar)) break;
                        with_item();
                    } while (accept(TokenKind::Comma));
                    expect(TokenKind::RPar, "invalid syntax");
                    expect_colon();
                });
    if (!done) {
        do {
            with_item();
        } while (accept(TokenKind::Comma));
        expect_colon();
    }
    block("'with' statement", start);
    finish_stmt(index, stmt_start, StmtKind::With, mark);
}

void Parser::try_statement(uint32_t start) {
    uint32_t index = begin_stmt();
    size_t mark = pending_.size();
    advance();
    expect_colon(Colon::Required);
    block("'try' statement", start);
    bool plain_seen = false;
    bool star_seen = false;
    while (at(TokenKind::KwExcept)) {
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
        uint32_t branch = advance().start;
        expect_colon(Colon::Required);
        block("'else' statement", branch);
    }
    if (at(TokenKind::KwFinally)) {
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
    uint32_t header = advance().start;  // def
    expect(TokenKind::Name, "invalid syntax");
    if (at(TokenKind::LSqb)) type_params();
    expect(TokenKind::LPar, "expected '('");
    parameters(ParamList::Function);
    expect(TokenKind::RPar, "invalid syntax");
    if (accept(TokenKind::RArrow)) expression();
    expect_colon(Colon::Required);
    block("function definition", header);
    finish_stmt(index, start, StmtKind::FunctionDef, mark);
}

void Parser::class_def(uint32_t start) {
    uint32_t index = begin_stmt();
    size_t mark = pending_.size();
    uint32_t header = advance().start;  // class
    expect(TokenKind::Name, "invalid syntax");
    if (at(TokenKind::LSqb)) type_params();
    if (accept(TokenKind::LPar)) {
        arguments(Genexp::Forbidden);
        expect(TokenKind::RPar, "invalid syntax");
    }
    expect_colon();
    block("class definition", header);
    finish_stmt(index, start, StmtKind::ClassDef, mark);
}

void Parser::decorated(uint32_t start) {
    while (accept(TokenKind::At)) {
        named_expression();
        expect(TokenKind::Newline, "invalid syntax");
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
    while (!at(TokenKind::Dedent) && !at(TokenKind::EndMarker)) {
        if (!at_name("case")) fail_here();
        uint32_t branch = advance().start;
        patterns();
        if (accept(TokenKind::KwIf)) named_expression();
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
    if (grammar.message == "unexpected indent") return grammar;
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

}  // namespace

Result<Module, SyntaxError> parse_module(std::string_view source) {
    TokenizeResult lexed = tokenize(source);
    Module module;
    module.tokens = std::move(lexed.tokens);
    std::vector<Token> significant;
    significant.reserve(module.tokens.size() + 1);
    for (const Token& t : module.tokens)
        if (t.kind != TokenKind::Comment && t.kind != TokenKind::Nl) significant.push_back(t);
    if (significant.empty() || significant.back().kind != TokenKind::EndMarker) {
        // A stream cut short by a lexical error ends in a stand-in end marker.
        uint32_t at = lexed.error ? lexed.error->offset : static_cast<uint32_t>(source.size());
        if (!significant.empty()) at = std::max(at, significant.back().end);
        significant.push_back(Token{at, at, TokenKind::EndMarker});
    }
    detail::Parser parser(source, std::move(significant), module);
    bool parsed = true;
    try {
        parser.parse_file();
    } catch (const detail::ParseAbort&) {
        parsed = false;
    }
    if (lexed.error) {
        if (parsed || parser.reached_end()) return fail(std::move(*lexed.error));
        return fail(error_to_report(source, lexed, parser.error(), parser.furthest_offset()));
    }
    if (!parsed) return fail(parser.error());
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
