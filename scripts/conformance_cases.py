"""Judges the checker on syntax whose verdict CPython 3.13 gives differently
from later versions, and on encoding declarations.

Future imports: since 3.14 Python's parser refuses an unknown feature, and
`from __future__ import barry_as_FLUFL` makes '<>' the inequality operator
and '!=' an error. Each case holds the verdict of CPython 3.15 ("OK" or
"message at line L, column C"), recorded with the npm package pyodide,
which runs CPython's own parser in Node.js; with --pyodide DIR (a folder in
which `npm i pyodide@315.0.0-alpha.2` was run) the cases are judged afresh
by it, and a changed verdict is shown.

Encoding declarations: the checker analyses a source as decoded UTF-8
text, as Python's ast.parse takes a str, so a declaration is a comment.
These cases are judged by the running Python on the decoded text; for
bytes that are not UTF-8 only the verdict is compared.

Prints every disagreement and the counts; exits 1 when anything disagrees.
Usage: conformance_cases.py PYPARSE_CHECK [--pyodide DIR]"""

import ast
import json
import os
import subprocess
import sys
import tempfile

FUTURE_CASES = [
    ('from __future__ import nope\n',
     'future feature nope is not defined at line 1, column 24'),
    ('from __future__ import braces\n',
     'not a chance at line 1, column 24'),
    ('from __future__ import *\n',
     'future feature * is not defined at line 1, column 24'),
    ('from __future__ import annotations, nope\n',
     'future feature nope is not defined at line 1, column 37'),
    ('from __future__ import (annotations,\n    nope)\n',
     'future feature nope is not defined at line 2, column 5'),
    ('from __future__ import nope as x\n',
     'future feature nope is not defined at line 1, column 24'),
    ('from __future__ import annotations as a\n',
     'OK'),
    ('x = 1\nfrom __future__ import annotations\n',
     'OK'),
    ("'''doc'''\nfrom __future__ import annotations\n",
     'OK'),
    ("'''doc'''\n'''doc2'''\nfrom __future__ import nope\n",
     'OK'),
    ('import os\nfrom __future__ import nope\n',
     'OK'),
    ('from __future__ import annotations\nfrom __future__ import division\n',
     'OK'),
    ('def f():\n    from __future__ import nope\n',
     'OK'),
    ('if 1:\n    from __future__ import braces\n',
     'OK'),
    ('from __future__ import barry_as_FLUFL\n1 <> 2\n',
     'OK'),
    ('from __future__ import barry_as_FLUFL\n1 != 2\n',
     "with Barry as BDFL, use '<>' instead of '!=' at line 2, column 3"),
    ('1 <> 2\n',
     'invalid syntax at line 1, column 3'),
    ('from __future__ import barry_as_FLUFL\nx = 1\nif x <> 2: pass\n',
     'OK'),
    ('def f():\n    from __future__ import barry_as_FLUFL\n    1 <> 2\n',
     'OK'),
    ('x=1\nfrom __future__ import barry_as_FLUFL\n1 <> 2\n',
     'OK'),
    ("from __future__ import barry_as_FLUFL\nf'{1 <> 2}'\n",
     'OK'),
    ("from __future__ import barry_as_FLUFL\nf'{1 != 2}'\n",
     "with Barry as BDFL, use '<>' instead of '!=' at line 2, column 6"),
    ("from __future__ import barry_as_FLUFL\nf'{1!r}'\n",
     'OK'),
    ('from __future__ import nested_scopes, generators, division, absolute_import, with_statement, print_function, unicode_literals, generator_stop, annotations\n',
     'OK'),
    ('from __future__ import barry_as_FLUFL\n1 <>2; 1 < > 2\n',
     'invalid syntax at line 2, column 12'),
    ('from .__future__ import nope\n',
     'OK'),
    ('from __future__.x import nope\n',
     'OK'),
    ('from __future__ import braces, nope\n',
     'not a chance at line 1, column 24'),
    ('from __future__ import nope, braces\n',
     'future feature nope is not defined at line 1, column 24'),
    ('lazy from __future__ import nope\n',
     'lazy from __future__ import is not allowed at line 1, column 1'),
    ('from  __future__  import  (nope)\n',
     'future feature nope is not defined at line 1, column 28'),
    ('from __future__ import annotations; from __future__ import nope\n',
     'future feature nope is not defined at line 1, column 60'),
    ('from __future__ import annotations; x=1; from __future__ import nope\n',
     'OK'),
    ('\n\n# c\nfrom __future__ import nope\n',
     'future feature nope is not defined at line 4, column 24'),
    ('from __future__ import barry_as_FLUFL\nclass A:\n  x = 1 <> 2\n',
     'OK'),
    ('from __future__ import barry_as_FLUFL\nmatch x:\n  case 1 if 1 <> 2: pass\n',
     'OK'),
    ("from __future__ import barry_as_FLUFL\nf'{x!=y}'\n",
     "with Barry as BDFL, use '<>' instead of '!=' at line 2, column 5"),
    ("'doc'\nfrom __future__ import nope\n",
     'future feature nope is not defined at line 2, column 24'),
    ("'a' 'b'\nfrom __future__ import nope\n",
     'future feature nope is not defined at line 2, column 24'),
    ("f'doc'\nfrom __future__ import nope\n",
     'OK'),
    ("b'doc'\nfrom __future__ import nope\n",
     'OK'),
    ("u'doc'\nfrom __future__ import nope\n",
     'future feature nope is not defined at line 2, column 24'),
    ("('doc')\nfrom __future__ import nope\n",
     'future feature nope is not defined at line 2, column 24'),
    ('from __future__ import nope\n1 +\n',
     'invalid syntax at line 2, column 4'),
    ("from __future__ import nope\n'abc\n",
     'unterminated string literal (detected at line 2) at line 2, column 1'),
    ('from __future__ import nope\nx = (\n',
     "'(' was never closed at line 2, column 5"),
    ('from __future__ import nope\n1 <> 2\n',
     'invalid syntax at line 2, column 3'),
    ('from __future__ import barry_as_FLUFL as b\n1 <> 2\n',
     'OK'),
    ('from __future__ import barry_as_FLUFL, nope\n1 <> 2\n',
     'future feature nope is not defined at line 1, column 40'),
    ('from .__future__ import barry_as_FLUFL\n1 <> 2\n',
     'invalid syntax at line 2, column 3'),
    ('from __future__ import barry_as_FLUFL; 1 <> 2\n',
     'OK'),
    ('from __future__ import barry_as_FLUFL\n1 <>= 2\n',
     'invalid syntax at line 2, column 5'),
    ('from __future__ import barry_as_FLUFL\n1 <<> 2\n',
     'invalid syntax at line 2, column 5'),
    ('from __future__ import barry_as_FLUFL\nx <<<> 2\n',
     'invalid syntax at line 2, column 5'),
    ("from __future__ import barry_as_FLUFL\nx = '<>'; y = 1 <> 2 # <>\n",
     'OK'),
    ('from __future__ import barry_as_FLUFL\nx = 1 <>\n',
     'invalid syntax at line 2, column 9'),
    ('from __future__ import barry_as_FLUFL\n1 != 2 +\n',
     "with Barry as BDFL, use '<>' instead of '!=' at line 2, column 3"),
    ('from __future__ import barry_as_FLUFL\n(1 != 2\n',
     "with Barry as BDFL, use '<>' instead of '!=' at line 2, column 4"),
    ("from __future__ import barry_as_FLUFL\nx = 1\n1 != 2\n'abc\n",
     'unterminated string literal (detected at line 4) at line 4, column 1'),
    ('from __future__ import barry_as_FLUFL\nx = 1 < 2 <> 3 > 4\n',
     'OK'),
    ('if True:\n    from __future__ import barry_as_FLUFL\n1 <> 2\n',
     'OK'),
    ("from __future__ import barry_as_FLUFL\nf'{x<>y=}'\n",
     'OK'),
    ('from __future__ import nope\nfrom __future__ import braces\n',
     'future feature nope is not defined at line 1, column 24'),
    ('import __future__\n',
     'OK'),
    ('from __future__ import (nope,)\n',
     'future feature nope is not defined at line 1, column 25'),
    ('from __future__ import annotations, barry_as_FLUFL, braces\n',
     'not a chance at line 1, column 53'),
    ('lazy from __future__ import barry_as_FLUFL\n',
     'lazy from __future__ import is not allowed at line 1, column 1'),
    ('from __future__ import generator_stop as g, nope as n\n',
     'future feature nope is not defined at line 1, column 45'),
    ('from __future__ import barry_as_FLUFL\nx = [a for a in b if a <> 1]\n',
     'OK'),
    ('from __future__ import barry_as_FLUFL\nprint(1 <> 2, a=3 != 4)\n',
     "with Barry as BDFL, use '<>' instead of '!=' at line 2, column 19"),
    ('from __future__ import barry_as_FLUFL\nx = a if b != c else d\n',
     "with Barry as BDFL, use '<>' instead of '!=' at line 2, column 12"),
    ('from __future__ import barry_as_FLUFL\nx != y = 1\n',
     "with Barry as BDFL, use '<>' instead of '!=' at line 2, column 3"),
    ('from __future__ import barry_as_FLUFL\nx <> y = 1\n',
     'cannot assign to comparison at line 2, column 1'),
    ('from __future__ import barry_as_FLUFL\nx = 1 !=\n',
     "with Barry as BDFL, use '<>' instead of '!=' at line 2, column 7"),
    ('from __future__ import barry_as_FLUFL\nmatch x <> y:\n  case 1: pass\n',
     'OK'),
    ('from __future__ import barry_as_FLUFL\nwith (a <> b, c): pass\n',
     'OK'),
    ('from __future__ import barry_as_FLUFL\nwith (a != b, c): pass\n',
     "with Barry as BDFL, use '<>' instead of '!=' at line 2, column 9"),
    ("from __future__ import barry_as_FLUFL\nx = f'{a:<>10}' <> f'{b!r:<>{c}}'\n",
     'OK'),
    ('from __future__ import barry_as_FLUFL\nx = a <<>> b\n',
     'invalid syntax at line 2, column 9'),
    ('from __future__ import barry_as_FLUFL\nx = a <><> b\n',
     'invalid syntax at line 2, column 9'),
    ('from __future__ import barry_as_FLUFL\nx = 1 if a <> b else 2\n',
     'OK'),
    ('# barry_as_FLUFL\nx = 1 <> 2\n',
     'invalid syntax at line 2, column 7'),
    ('# barry_as_FLUFL\nx = (1 <> 2)\n',
     'invalid syntax at line 2, column 8'),
    ('from __future__ import barry_as_FLUFL\n"""<>\n""" <> 1\n',
     'OK'),
    ('from __future__ import barry_as_FLUFL\nx = 1 <> 2 <> 3\n',
     'OK'),
    ('from __future__ import nope\ndef f(:\n',
     'invalid syntax at line 2, column 7'),
    ('from __future__ import nope\n$\n',
     'invalid syntax at line 2, column 1'),
    ("from __future__ import nope\nx = '\\N{nope}'\n",
     "(unicode error) 'unicodeescape' codec can't decode bytes in position 0-7: unknown Unicode character name at line 2, column 5"),
    ('from __future__ import barry_as_FLUFL\nx: int = a <> b\n',
     'OK'),
    ('from __future__ import barry_as_FLUFL\nlambda: a <> b\n',
     'OK'),
    ('from __future__ import barry_as_FLUFL\nassert a <> b\n',
     'OK'),
    ('from __future__ import barry_as_FLUFL\na[b <> c]\n',
     'OK'),
    ('from __future__ import barry_as_FLUFL\nnot a <> b\n',
     'OK'),
    ('"""doc"""\nfrom __future__ import annotations\nfrom __future__ import braces\n',
     'not a chance at line 3, column 24'),
]

ENCODING_CASES = [
    b"# -*- coding: uft-8 -*-\nx = 1\n",
    b"# coding: latin-1\nname = 'caf\xc3\xa9'\n",
    b"#!/usr/bin/env python\n# vim: set fileencoding=ascii :\nname = 'caf\xc3\xa9'\n",
    b"\xef\xbb\xbf# coding: cp1252\nx = 1\n",
    b"\xef\xbb\xbf#coding: utf8\nprint('\xe6\x88\x91')\n",
    b"# coding: latin-1\nname = 'caf\xe9'\n",
]

PYODIDE_RUNNER = r"""
const { createRequire } = require("module");
const fs = require("fs");
const { loadPyodide } = createRequire(process.argv[2] + "/")("pyodide");
(async () => {
    const py = await loadPyodide();
    py.globals.set("sources", JSON.parse(fs.readFileSync(process.argv[3], "utf8")));
    const verdicts = py.runPython(`
import ast, json
out = []
for s in sources:
    try:
        ast.parse(s)
        out.append("OK")
    except SyntaxError as e:
        out.append(f"{e.msg} at line {e.lineno}, column {e.offset}")
json.dumps(out)
`);
    process.stdout.write(verdicts);
})();
"""


def judged_by_pyodide(folder, sources):
    with tempfile.TemporaryDirectory() as work:
        listing = os.path.join(work, "sources.json")
        runner = os.path.join(work, "runner.js")
        with open(listing, "w", encoding="utf-8") as handle:
            json.dump(sources, handle)
        with open(runner, "w", encoding="utf-8") as handle:
            handle.write(PYODIDE_RUNNER)
        done = subprocess.run(["node", runner, os.path.abspath(folder), listing],
                              capture_output=True, text=True, check=True)
        return json.loads(done.stdout)


def judged_as_text(data):
    try:
        ast.parse(data.decode("utf-8-sig"))
    except (SyntaxError, ValueError, UnicodeDecodeError):
        return "ERR"
    return "OK"


def ours(checker, work, data):
    path = os.path.join(work, "case.py")
    with open(path, "wb") as handle:
        handle.write(data)
    line = subprocess.run([checker, path], capture_output=True, text=True).stdout.splitlines()[0]
    return "OK" if line.startswith("OK ") else line.split(": ", 1)[1]


def main():
    checker = sys.argv[1]
    expected = [verdict for _source, verdict in FUTURE_CASES]
    if len(sys.argv) == 4 and sys.argv[2] == "--pyodide":
        live = judged_by_pyodide(sys.argv[3], [source for source, _verdict in FUTURE_CASES])
        for (source, recorded), verdict in zip(FUTURE_CASES, live):
            if verdict != recorded:
                print(f"CHANGED {source!r}: recorded {recorded}, pyodide now {verdict}")
        expected = live
    cases = [(source.encode(), verdict) for (source, _), verdict in zip(FUTURE_CASES, expected)]
    cases += [(data, judged_as_text(data)) for data in ENCODING_CASES]
    disagree = 0
    with tempfile.TemporaryDirectory() as work:
        for data, verdict in cases:
            got = ours(checker, work, data)
            if verdict == "ERR" and got != "OK":
                continue
            if got != verdict:
                disagree += 1
                print(f"DISAGREE {data!r}: Python {verdict}, ours {got}")
    print(f"future imports and encodings: {len(cases)} cases, {len(cases) - disagree} agree, "
          f"{disagree} disagree")
    return 1 if disagree else 0


if __name__ == "__main__":
    sys.exit(main())
