"""Writes the nesting-limit cases into a directory: for every shape below,
the deepest module that the running Python's ast.parse accepts
(NAME-at-limit.py) and the one a level deeper, which its parser refuses as
too complex (NAME-beyond.py). The shapes put prefix operators, conditional
expressions, lambdas, powers and elif chains in the places where Python's
grammar nests them at different depths.
Usage: conformance_depth.py OUT_DIR"""

import ast
import os
import sys

# (name, module with HOLE, repeated unit, innermost expression)
SHAPES = [
    ("minus", "HOLE\n", "-", "x"),
    ("plus", "HOLE\n", "+", "x"),
    ("invert", "HOLE\n", "~", "x"),
    ("not", "HOLE\n", "not ", "x"),
    ("conditional", "HOLE\n", "a if b else ", "c"),
    ("lambda", "HOLE\n", "lambda: ", "x"),
    ("lambda-parameters", "HOLE\n", "lambda a, *b, c=1, **d: ", "x"),
    ("power", "HOLE\n", "x**", "x"),
    ("negated-power", "HOLE\n", "-x**", "x"),
    ("mixed-prefix", "HOLE\n", "-~+", "x"),
    ("lambda-conditional", "HOLE\n", "lambda: a if b else ", "x"),
    ("minus-number", "HOLE\n", "-", "1"),
    ("minus-string", "HOLE\n", "-", "'s'"),
    ("minus-f-string", "HOLE\n", "-", "f'{x!r:>{y}}'"),
    ("minus-empty-call", "HOLE\n", "-", "x()"),
    ("minus-subscript", "HOLE\n", "-", "x[1:2]"),
    ("minus-empty-list", "HOLE\n", "-", "[]"),
    ("minus-tuple", "HOLE\n", "-", "(x,)"),
    ("minus-comprehension", "HOLE\n", "-", "[x for x in y if z]"),
    ("elif", "if a: pass\nHOLE", "elif a: pass\n", ""),
    ("elif-else", "if a: pass\nHOLE" + "else: pass\n", "elif a: pass\n", ""),
    ("elif-expression", "if a: x\nHOLE", "elif a: x\n", ""),
    ("elif-parenthesized", "if a: pass\nHOLE", "elif a: (x)\n", ""),
    ("elif-annotation", "if a: pass\nHOLE", "elif a: x: int\n", ""),
    ("assigned", "x = HOLE\n", "-", "x"),
    ("assigned-twice", "x = y = HOLE\n", "-", "x"),
    ("annotated", "x: int = HOLE\n", "-", "x"),
    ("augmented", "x += HOLE\n", "-", "x"),
    ("returned", "return HOLE\n", "-", "x"),
    ("second-statement", "x = 1; HOLE\n", "-", "x"),
    ("function-body", "def f():\n    HOLE\n", "-", "x"),
    ("nested-functions", "def f():\n    def g():\n        HOLE\n", "-", "x"),
    ("class-body", "class A:\n    HOLE\n", "-", "x"),
    ("if-header", "if HOLE: pass\n", "-", "x"),
    ("if-body", "if x:\n    HOLE\n", "-", "x"),
    ("else-body", "if x: pass\nelse:\n    HOLE\n", "-", "x"),
    ("except-body", "try: pass\nexcept:\n    HOLE\n", "-", "x"),
    ("with-item", "with a, HOLE: pass\n", "-", "x"),
    ("case-guard", "match x:\n    case 1 if HOLE: pass\n", "-", "x"),
    ("decorator", "@HOLE\ndef f(): pass\n", "-", "x"),
    ("default", "def f(a, /, b=HOLE): pass\n", "-", "x"),
    ("annotation", "def f(*a: HOLE): pass\n", "-", "x"),
    ("type-bound", "def f[S, T: HOLE](): pass\n", "-", "x"),
    ("class-argument", "class A(b, c=HOLE): pass\n", "-", "x"),
    ("paren", "(HOLE)\n", "-", "x"),
    ("paren-paren", "((HOLE))\n", "-", "x"),
    ("paren-call", "(f(HOLE))\n", "-", "x"),
    ("call", "f(HOLE)\n", "-", "x"),
    ("call-chain", "f(a).b(HOLE)\n", "-", "x"),
    ("assigned-list", "x = [HOLE]\n", "-", "x"),
    ("assigned-pair", "x = (1, (1, HOLE))\n", "-", "x"),
    ("assigned-call", "x = f(a)(HOLE)\n", "-", "x"),
    ("returned-paren", "return (((HOLE)))\n", "-", "x"),
    ("returned-dict", "return {a: b, c: HOLE}\n", "-", "x"),
    ("returned-set", "return {a, b, HOLE}\n", "-", "x"),
    ("returned-keyword", "return f(a, b=1, c=HOLE)\n", "-", "x"),
    ("returned-unpacking", "return f(a=1, **HOLE)\n", "-", "x"),
    ("returned-slice", "return a[b, c:d:HOLE]\n", "-", "x"),
    ("returned-starred-index", "return a[b, *HOLE]\n", "-", "x"),
    ("returned-generator", "return (a for a in b if HOLE)\n", "-", "x"),
    ("returned-comprehension", "return [a for a in b for c in HOLE]\n", "-", "x"),
    ("returned-lambda-default", "return lambda a=lambda b=HOLE: 0: 0\n", "-", "x"),
    ("returned-f-string", "return f'{a:{b}{HOLE}}'\n", "-", "x"),
    ("returned-walrus", "return (y := HOLE)\n", "-", "x"),
    ("returned-yield", "return (yield HOLE)\n", "-", "x"),
    ("returned-comparison", "return a < b < HOLE\n", "-", "x"),
    ("returned-or", "return a or b or HOLE\n", "-", "x"),
    ("returned-pairs", "return HOLE\n", "(1, ", "x"),
    ("assigned-lists", "x = HOLE\n", "[1, ", "x"),
]


def module(shape, depth):
    _name, template, unit, innermost = shape
    hole = unit * depth + innermost
    if ")" not in template and unit.startswith(("(", "[")):
        hole += {"(": ")", "[": "]"}[unit[0]] * depth
    return template.replace("HOLE", hole)


def parses(source):
    try:
        ast.parse(source)
    except MemoryError:
        return False
    return True


def limit(shape):
    low, high = 0, 8000
    while high - low > 1:
        middle = (low + high) // 2
        if parses(module(shape, middle)):
            low = middle
        else:
            high = middle
    return low


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for shape in SHAPES:
        depth = limit(shape)
        for suffix, d in (("at-limit", depth), ("beyond", depth + 1)):
            with open(os.path.join(out, f"{shape[0]}-{suffix}.py"), "w", encoding="utf-8") as f:
                f.write(module(shape, d))


if __name__ == "__main__":
    main()
