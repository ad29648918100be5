"""Compares the statement dump of `pyparse_check --dump` with the statements
that Python's own ast module sees, for every .py file under a directory that
both parse (the file read as UTF-8 text): kinds, byte ranges, nesting and the
plain-string flag.
Usage: conformance_structure.py PYPARSE_CHECK DIRECTORY"""

import ast
import os
import subprocess
import sys
import warnings

KINDS = {
    ast.FunctionDef: "FunctionDef", ast.AsyncFunctionDef: "FunctionDef",
    ast.ClassDef: "ClassDef", ast.Assign: "Assign", ast.AnnAssign: "AnnAssign",
    ast.AugAssign: "AugAssign", ast.Import: "Import", ast.ImportFrom: "ImportFrom",
    ast.Return: "Return", ast.Delete: "Delete", ast.For: "For", ast.AsyncFor: "For",
    ast.While: "While", ast.If: "If", ast.With: "With", ast.AsyncWith: "With",
    ast.Match: "Match", ast.Raise: "Raise", ast.Try: "Try", ast.Assert: "Assert",
    ast.Global: "Global", ast.Nonlocal: "Nonlocal", ast.Expr: "Expr", ast.Pass: "Pass",
    ast.Break: "Break", ast.Continue: "Continue",
}
for name, kind in (("TryStar", "Try"), ("TypeAlias", "TypeAlias")):
    if hasattr(ast, name):
        KINDS[getattr(ast, name)] = kind


class Offsets:
    def __init__(self, source):
        self.source = source
        self.starts = [0]
        for line in source.split(b"\n"):
            self.starts.append(self.starts[-1] + len(line) + 1)

    def at(self, line, col):
        return self.starts[line - 1] + col


def children(node, source, offsets):
    out = list(getattr(node, "body", []))
    if isinstance(node, ast.If):
        orelse = node.orelse
        if (len(orelse) == 1 and isinstance(orelse[0], ast.If)
                and source[offsets.at(orelse[0].lineno, orelse[0].col_offset):].startswith(b"elif")):
            out += children(orelse[0], source, offsets)
        else:
            out += orelse
        return out
    for handler in getattr(node, "handlers", []):
        out += handler.body
    if isinstance(node, ast.Match):
        out = [stmt for case in node.cases for stmt in case.body]
    out += getattr(node, "orelse", [])
    out += getattr(node, "finalbody", [])
    return out


def dump(node, depth, source, offsets, lines):
    start = offsets.at(node.lineno, node.col_offset)
    decorators = getattr(node, "decorator_list", [])
    if decorators:
        first = decorators[0]
        start = source.rindex(b"@", 0, offsets.at(first.lineno, first.col_offset))
    end = offsets.at(node.end_lineno, node.end_col_offset)
    line = "%s%s %d-%d" % ("  " * depth, KINDS[type(node)], start, end)
    if (isinstance(node, ast.Expr) and isinstance(node.value, ast.Constant)
            and isinstance(node.value.value, str)):
        line += " plain_string"
    lines.append(line)
    for child in children(node, source, offsets):
        dump(child, depth + 1, source, offsets, lines)


def main():
    checker, root = sys.argv[1], sys.argv[2]
    paths = []
    for directory, _dirs, files in os.walk(root):
        paths.extend(os.path.join(directory, n) for n in files if n.endswith(".py"))
    compared = differ = 0
    for path in sorted(paths):
        with open(path, "rb") as handle:
            source = handle.read()
        try:
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                tree = ast.parse(source.decode("utf-8-sig"))
        except (SyntaxError, ValueError, UnicodeDecodeError, MemoryError, RecursionError):
            continue
        ours = subprocess.run([checker, "--dump", path], capture_output=True)
        if ours.returncode != 0:
            continue
        offsets = Offsets(source)
        lines = []
        for stmt in tree.body:
            dump(stmt, 0, source, offsets, lines)
        expected = "\n".join(lines) + ("\n" if lines else "")
        compared += 1
        if ours.stdout.decode() != expected:
            differ += 1
            got = ours.stdout.decode().splitlines()
            first = next((i for i, (a, b) in enumerate(zip(got, lines)) if a != b),
                         min(len(got), len(lines)))
            print("STRUCTURE %s: line %d: ast %r, ours %r" % (
                path, first + 1, lines[first] if first < len(lines) else None,
                got[first] if first < len(got) else None))
    print("%d files compared, %d with a different statement structure" % (compared, differ))
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
