/*
 * Parses Python source and derives what normalization needs: byte ranges to remove, suppression
 * events, and structural regions that mark each statement as declarative or executable at module,
 * class or function scope. analyze parses into a py::Module and classifies every comment token;
 * then SyntaxCollector walks the statements depth first. The collector appends signature,
 * docstring and import removals to the same vector the comment removals are in, and records one
 * region per statement. The removals are then merged into disjoint sorted ranges, and events and
 * regions are put in offset order. Helpers for trimming white space and placing syntax errors at a
 * line and column are exported alongside.
 */
#include "preparation/python.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "common/unicode.h"
#include "common/utf8.h"
#include "pyparse/parser.h"
#include "pyparse/token.h"

namespace dovo {
namespace {

using py::StmtKind;
using py::TokenKind;

// Only these kinds have nested statements that visit_stmt walks; each of them except def and class
// also adds one level to depth_.
bool is_compound(StmtKind kind) {
    switch (kind) {
        case StmtKind::FunctionDef:
        case StmtKind::ClassDef:
        case StmtKind::For:
        case StmtKind::While:
        case StmtKind::If:
        case StmtKind::With:
        case StmtKind::Match:
        case StmtKind::Try:
            return true;
        default:
            return false;
    }
}

// Statements that bind names: declarative at module or class level outside
// any control flow, executable everywhere else.
bool is_binding(StmtKind kind) {
    switch (kind) {
        case StmtKind::TypeAlias:
        case StmtKind::Assign:
        case StmtKind::AnnAssign:
        case StmtKind::Import:
        case StmtKind::ImportFrom:
            return true;
        default:
            return false;
    }
}

// A "\r" counts as a break here too, so a semicolon separated from its statement by any line end
// is never pulled into the statement's removal.
bool has_line_break(std::string_view text) {
    return text.find_first_of("\n\r") != text.npos;
}

// plain_string comes from the parser; this is only ever asked of the first statement of a
// definition or of the module.
bool is_docstring(const py::Stmt& stmt) {
    return stmt.kind == StmtKind::Expr && stmt.plain_string;
}

// Walks the statements of one parsed module, collecting structural regions
// and the removal ranges that statements produce.
class SyntaxCollector {
  public:
    // `removals` is held by reference and appended to directly, so the caller's vector must
    // outlive the collector, and it receives every removal in visiting order.
    SyntaxCollector(std::string_view source, const py::Module& module, NormalizationMode mode,
                    std::vector<ByteRange>& removals);

    // Records statement `index` of the module and visits its nested statements.
    void visit_stmt(uint32_t index);

    // The range widened over a semicolon on the same line: the trailing one
    // first, else the leading one; at most one side.
    ByteRange extend_statement_range(uint32_t start, uint32_t end) const;

    // Moves the regions out; it is meant to be called once, after all statements have been
    // visited.
    std::vector<StructuralRegion> take_regions() { return std::move(regions_); }

  private:
    void record_region(const py::Stmt& stmt);
    void add_removals(const py::Stmt& stmt);
    void add_signature(const py::Stmt& stmt);
    void add_docstring(const py::Stmt& definition);

    std::string_view source_;
    const py::Module& module_;
    NormalizationMode mode_;
    std::vector<ByteRange>& removals_;
    std::vector<StructuralRegion> regions_;
    LineScope scope_ = LineScope::Module;
    uint32_t depth_ = 0;  // enclosing compound statements inside the nearest definition
};

}  // namespace

std::string syntax_error_message(std::string_view source, const py::SyntaxError& error) {
    size_t offset = std::min<size_t>(error.offset, source.size());
    std::string_view before = source.substr(0, offset);
    size_t line = static_cast<size_t>(std::count(before.begin(), before.end(), '\n')) + 1;
    size_t line_start = before.rfind('\n');
    line_start = line_start == before.npos ? 0 : line_start + 1;
    size_t column = count_code_points(before.substr(line_start)) + 1;
    return error.message() + " at line " + std::to_string(line) + ", column " +
           std::to_string(column);
}

namespace {

// The end of the run of ASCII spaces at `from`, read 8 bytes at a time:
// indentation is most of what is trimmed.
size_t skip_spaces(std::string_view text, size_t from) {
    // 0x20 is the ASCII space, repeated in all eight bytes.
    constexpr uint64_t kSpaces = 0x2020202020202020ULL;
    while (from + 8 <= text.size()) {
        uint64_t word;
        std::memcpy(&word, text.data() + from, 8);
        // XOR with the spaces leaves zero only when all eight bytes are spaces. On a little-endian
        // machine the first non-space byte holds the lowest set bit, so countr_zero / 8 is its
        // index: "    x   " gives 35 trailing zeros and index 4.
        if (const uint64_t other = word ^ kSpaces; other != 0) {
            if constexpr (std::endian::native == std::endian::little)
                return from + static_cast<size_t>(std::countr_zero(other)) / 8;
            // Other byte orders leave the word loop and find the byte in the single-byte loop
            // below.
            break;
        }
        from += 8;
    }
    // Finishes the last fewer than 8 bytes, or the whole run on a big-endian machine.
    while (from < text.size() && text[from] == ' ')
        ++from;
    return from;
}

}  // namespace

// Invalid bytes count as text, so they are never trimmed. Only the white
// space at the two ends is decoded; ASCII needs no decoding at all.
std::string_view trim_white_space(std::string_view text) {
    // ASCII spaces are skipped in bulk first; the loop then takes other white space, byte by byte
    // for ASCII or one decoded code point at a time, and stops at the first byte that is not white
    // space or does not start valid UTF-8.
    size_t first = skip_spaces(text, 0);
    while (first < text.size()) {
        auto byte = static_cast<unsigned char>(text[first]);
        if (byte < 0x80) {
            if (!is_white_space(byte)) break;
            ++first;
            continue;
        }
        Utf8Step step = decode_utf8(text, first);
        if (!step.valid || !is_white_space(step.code_point)) break;
        first += step.length;
    }
    size_t last = text.size();
    while (last > first) {
        auto byte = static_cast<unsigned char>(text[last - 1]);
        if (byte < 0x80) {
            if (!is_white_space(byte)) break;
            --last;
            continue;
        }
        // Back up to the lead byte of the sequence that ends here.
        size_t lead = last - 1;
        // At most three continuation bytes are stepped over, never past `first`, so a lead byte is
        // searched for only within four bytes of the end.
        while (lead > first && last - lead < 4 &&
               (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) {
            --lead;
        }
        Utf8Step step = decode_utf8(text, lead);
        // If the decoded sequence does not end exactly at `last`, the bytes there form a stray
        // tail that counts as text, and trimming stops. For "a\x80" the backing up reaches the
        // "a", which decodes as one byte ending at 1, not 2, so nothing is trimmed.
        if (!step.valid || lead + step.length != last || !is_white_space(step.code_point)) break;
        last = lead;
    }
    return text.substr(first, last - first);
}

// The text after "#" is trimmed before the exact comparison, so "#dovo: enable" and "#  dovo:
// disable  " match, while "# dovo:disable" or a comment with an extra word does not.
SuppressionComment classify_comment(std::string_view comment) {
    if (comment.empty() || comment.front() != '#') return SuppressionComment::None;
    std::string_view rest = trim_white_space(comment.substr(1));
    if (rest == "dovo: disable") return SuppressionComment::Disable;
    if (rest == "dovo: enable") return SuppressionComment::Enable;
    return SuppressionComment::None;
}

namespace {

SyntaxCollector::SyntaxCollector(std::string_view source, const py::Module& module,
                                 NormalizationMode mode, std::vector<ByteRange>& removals)
    : source_(source), module_(module), mode_(mode), removals_(removals) {
    // Each visited statement pushes exactly one region, so this reserve covers every statement of
    // the module.
    regions_.reserve(module.stmts.size());
}

void SyntaxCollector::visit_stmt(uint32_t index) {
    const py::Stmt& stmt = module_.stmts[index];
    // The region is recorded before the children are visited, which gives the pre-order that
    // analyze relies on to skip sorting.
    record_region(stmt);
    add_removals(stmt);
    if (!is_compound(stmt.kind)) return;

    // Scope and depth are saved and restored around the children, so a statement after a nested
    // def or if is judged by its own surroundings again.
    LineScope saved_scope = scope_;
    uint32_t saved_depth = depth_;
    // def and class start a fresh depth, so a binding directly in a class body is declarative,
    // while one under an if in that body, at depth 1, is executable.
    if (stmt.kind == StmtKind::FunctionDef) {
        scope_ = LineScope::Function;
        depth_ = 0;
    } else if (stmt.kind == StmtKind::ClassDef) {
        scope_ = LineScope::Class;
        depth_ = 0;
    } else if (depth_ != std::numeric_limits<uint32_t>::max()) {
        ++depth_;
    }
    for (uint32_t i = stmt.children_begin; i < stmt.children_end; ++i) {
        visit_stmt(module_.children[i]);
    }
    scope_ = saved_scope;
    depth_ = saved_depth;
}

void SyntaxCollector::record_region(const py::Stmt& stmt) {
    // Statements default to executable in the current scope. A def or class region is declarative
    // and carries its own scope, so a def at module level still gives its header scope f.
    StructuralRegion region{stmt.start, stmt.end, true, scope_};
    if (stmt.kind == StmtKind::FunctionDef) {
        region.executable = false;
        region.scope = LineScope::Function;
    } else if (stmt.kind == StmtKind::ClassDef) {
        region.executable = false;
        region.scope = LineScope::Class;
    } else if (is_binding(stmt.kind)) {
        // Bindings are declarative only at module or class scope, with no enclosing compound
        // statement since the nearest def or class.
        region.executable = scope_ == LineScope::Function || depth_ != 0;
    }
    regions_.push_back(region);
}

// Each ignore flag of the mode adds its kind of removal; all other statement kinds add nothing.
void SyntaxCollector::add_removals(const py::Stmt& stmt) {
    switch (stmt.kind) {
        case StmtKind::FunctionDef:
            if (mode_.ignore_signatures) add_signature(stmt);
            if (mode_.ignore_docstrings) add_docstring(stmt);
            break;
        case StmtKind::ClassDef:
            if (mode_.ignore_docstrings) add_docstring(stmt);
            break;
        case StmtKind::Import:
        case StmtKind::ImportFrom:
            if (mode_.ignore_imports)
                removals_.push_back(extend_statement_range(stmt.start, stmt.end));
            break;
        default:
            break;
    }
}

// The signature runs from `def` (or `async`) at bracket depth 0 to the first
// colon at depth 0 after it; colons of a decorator expression come earlier.
void SyntaxCollector::add_signature(const py::Stmt& stmt) {
    // Example: for "@d(a=1)\ndef f(x: int) -> y:" the colon in "x: int" sits at depth 1 and is
    // passed over, and the removal runs from "def" up to and including the colon after "y"; a body
    // on the same line stays.
    const std::vector<py::Token>& tokens = module_.tokens;
    uint32_t depth = 0;
    bool started = false;
    uint32_t signature_start = 0;
    for (size_t i = py::first_token_starting_at_or_after(tokens, stmt.start);
         i < tokens.size() && tokens[i].start < stmt.end; ++i) {
        const py::Token& token = tokens[i];
        switch (token.kind) {
            case TokenKind::LPar:
            case TokenKind::LSqb:
            case TokenKind::LBrace:
                ++depth;
                break;
            case TokenKind::RPar:
            case TokenKind::RSqb:
            case TokenKind::RBrace:
                // A closing bracket without an opener leaves depth at 0 instead of wrapping.
                if (depth > 0) --depth;
                break;
            case TokenKind::KwAsync:
            case TokenKind::KwDef:
                // Only the first def or async at depth 0 starts the signature, so the removal of
                // "async def" begins at "async".
                if (depth == 0 && !started) {
                    started = true;
                    signature_start = token.start;
                }
                break;
            case TokenKind::Colon:
                if (depth == 0 && started) {
                    // One removal per definition; if no depth-0 colon follows, nothing is removed.
                    removals_.push_back({signature_start, token.end});
                    return;
                }
                break;
            default:
                break;
        }
    }
}

void SyntaxCollector::add_docstring(const py::Stmt& definition) {
    // A definition with no body statements has no docstring to remove.
    if (definition.children_begin == definition.children_end) return;
    const py::Stmt& first = module_.stmts[module_.children[definition.children_begin]];
    if (is_docstring(first)) removals_.push_back(extend_statement_range(first.start, first.end));
}

// Example: in "import os; x = 1" the semicolon after the import is taken, giving "import os;"; in
// "x = 1; import os" nothing follows, so the semicolon before is taken, giving "; import os". The
// gap between statement and semicolon must hold no line break.
ByteRange SyntaxCollector::extend_statement_range(uint32_t start, uint32_t end) const {
    const std::vector<py::Token>& tokens = module_.tokens;
    size_t next = py::first_token_starting_at_or_after(tokens, end);
    if (next < tokens.size() && tokens[next].kind == TokenKind::Semi &&
        !has_line_break(source_.substr(end, tokens[next].start - end))) {
        return {start, tokens[next].end};
    }
    size_t before = py::tokens_ending_at_or_before(tokens, start);
    if (before > 0 && tokens[before - 1].kind == TokenKind::Semi &&
        !has_line_break(source_.substr(tokens[before - 1].end, start - tokens[before - 1].end))) {
        return {tokens[before - 1].start, end};
    }
    return {start, end};
}

}  // namespace

namespace {

// Orders by start, then by end; used both for sorting and for the sortedness checks.
bool range_before(const ByteRange& a, const ByteRange& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
}

}  // namespace

// Sorts only when needed, then folds each range into the last merged one when it overlaps or
// touches it: {0,5}, {3,4}, {5,8}, {10,12} become {0,8}, {10,12}. Empty input gives an empty
// result.
std::vector<ByteRange> merge_ranges(std::vector<ByteRange> ranges) {
    if (!std::is_sorted(ranges.begin(), ranges.end(), range_before))
        std::sort(ranges.begin(), ranges.end(), range_before);
    std::vector<ByteRange> merged;
    merged.reserve(ranges.size());
    for (const ByteRange& range : ranges) {
        if (merged.empty() || range.start > merged.back().end) {
            merged.push_back(range);
        } else {
            merged.back().end = std::max(merged.back().end, range.end);
        }
    }
    return merged;
}

// Uses a module of its own for one call; the three-argument form lets a caller hand in a module to
// reuse.
Result<AnalysisResult, AnalysisError> analyze(std::string_view source, NormalizationMode mode) {
    py::Module module;
    return analyze(source, mode, module);
}

Result<AnalysisResult, AnalysisError> analyze(std::string_view source, NormalizationMode mode,
                                              py::Module& module) {
    // A parse failure becomes an AnalysisError whose message places the parser's error at a line
    // and column.
    if (auto error = py::parse_module_into(source, module))
        return fail(AnalysisError{syntax_error_message(source, *error)});

    AnalysisResult result;
    std::vector<ByteRange> removals;
    // Suppression comments are recorded as events and removed whatever the mode; other comments
    // are removed only when the mode ignores comments.
    for (const py::Token& token : module.comments) {
        SuppressionComment kind =
            classify_comment(source.substr(token.start, token.end - token.start));
        if (kind != SuppressionComment::None) {
            result.suppressions.push_back({token.start, kind == SuppressionComment::Enable});
            removals.push_back({token.start, token.end});
        } else if (mode.ignore_comments) {
            removals.push_back({token.start, token.end});
        }
    }

    // Comments come in token order and statements' removals in visiting
    // order, each sorted nearly always: two sorted runs merge in one pass.
    const size_t comment_removals = removals.size();
    SyntaxCollector collector(source, module, mode, removals);
    // The module docstring is taken here because add_docstring only sees def and class bodies; it
    // is pushed before any statement's removal, which keeps the second run in order.
    if (mode.ignore_docstrings && !module.body.empty()) {
        const py::Stmt& first = module.stmts[module.body.front()];
        if (is_docstring(first))
            removals.push_back(collector.extend_statement_range(first.start, first.end));
    }
    for (uint32_t index : module.body)
        collector.visit_stmt(index);

    const auto middle = removals.begin() + static_cast<std::ptrdiff_t>(comment_removals);
    // When either run is out of order, the merge is skipped and merge_ranges sorts the whole
    // vector instead.
    if (std::is_sorted(removals.begin(), middle, range_before) &&
        std::is_sorted(middle, removals.end(), range_before)) {
        std::inplace_merge(removals.begin(), middle, removals.end(), range_before);
    }
    result.removals = merge_ranges(std::move(removals));
    // Both come out in source order nearly always (tokens are in order, and
    // statements are visited in pre-order), so sorting is mostly skipped.
    const auto by_offset = [](const SuppressionEvent& a, const SuppressionEvent& b) {
        return a.offset < b.offset;
    };
    // stable_sort keeps events with equal offsets in the order they were found.
    if (!std::is_sorted(result.suppressions.begin(), result.suppressions.end(), by_offset))
        std::stable_sort(result.suppressions.begin(), result.suppressions.end(), by_offset);
    result.regions = collector.take_regions();
    const auto by_range = [](const StructuralRegion& a, const StructuralRegion& b) {
        return a.start != b.start ? a.start < b.start : a.end < b.end;
    };
    // Regions with the same start and end keep their visiting order, so a parent stays before a
    // child that covers the same bytes.
    if (!std::is_sorted(result.regions.begin(), result.regions.end(), by_range))
        std::stable_sort(result.regions.begin(), result.regions.end(), by_range);
    return result;
}

}  // namespace dovo
