#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pyparse/token.h"

namespace dovo::py {

// The statement kinds a module can hold. A `async def` is a FunctionDef (the
// prefix shows only in the tokens); `async for`/`async with` are For/With.
enum class StmtKind : uint8_t {
    FunctionDef,
    ClassDef,
    TypeAlias,
    Assign,
    AnnAssign,
    AugAssign,
    Import,
    ImportFrom,
    Return,
    Delete,
    For,
    While,
    If,
    With,
    Match,
    Raise,
    Try,
    Assert,
    Global,
    Nonlocal,
    Expr,
    Pass,
    Break,
    Continue,
};

// One statement. Its nested statements (every body of a compound statement,
// all branches and handlers, in source order) are
// Module::children[children_begin, children_end).
struct Stmt {
    uint32_t start;  // a decorated definition starts at its first decorator
    uint32_t end;    // exclusive
    uint32_t children_begin;
    uint32_t children_end;
    StmtKind kind;
    // Expr only: one or more implicitly concatenated str literals (no f/t/bytes).
    bool plain_string;
};

struct Module {
    std::vector<Stmt> stmts;         // every statement at any depth
    std::vector<uint32_t> children;  // statement indices, grouped per parent
    std::vector<uint32_t> body;      // top-level statement indices, in order
    // The tokens the grammar reads, ending in EndMarker: comments and NL
    // tokens are apart, the comments in `comments`.
    std::vector<Token> tokens;
    std::vector<Token> comments;
};

struct SyntaxError {
    std::string text;  // short description of what was expected or found
    uint32_t offset;   // byte offset where the error starts

    const std::string& message() const { return text; }
};

}  // namespace dovo::py
