#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "pyparse/ast.h"

namespace dovo::py {

// Parses a whole module: its statements (flat, with nested bodies grouped in
// `children`), the tokens the grammar read and the comments. On invalid input returns the first
// syntax error, whether the tokenizer or the grammar found it; nesting
// deeper than Python's parser allows is the error "too complex". A module
// nested far deeper than real code is parsed on a thread of its own with a
// large stack; when no such thread can be started, std::bad_alloc is thrown.
Result<Module, SyntaxError> parse_module(std::string_view source);

// The same into `module`, whose vectors keep their storage from an earlier
// parse: a caller parsing many modules spares allocating and touching fresh
// memory for each. Returns the syntax error, if any; the module's contents
// are then unspecified.
std::optional<SyntaxError> parse_module_into(std::string_view source, Module& module);

// The statement kind's name as dumps show it, e.g. "FunctionDef".
std::string_view stmt_kind_name(StmtKind kind);

// One line per statement in source order, indented two spaces per nesting
// level: "Kind start-end", plus " plain_string" for a plain string statement.
std::string dump_statements(const Module& module);

}  // namespace dovo::py
