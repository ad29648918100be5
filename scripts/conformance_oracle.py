"""Prints "OK path" or "ERR path" for every .py file under the given
directory, as the running Python's own parser (ast.parse) judges the file's
text: its bytes read as UTF-8 with one leading byte-order mark removed, as
dovo reads a source. An encoding declaration is then a plain comment, and
bytes that are not UTF-8 make the file an error. Running out of parser
levels ("too complex") counts as an error too."""

import ast
import os
import sys
import warnings


def judge(path):
    with open(path, "rb") as handle:
        data = handle.read()
    try:
        text = data.decode("utf-8-sig")
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            ast.parse(text, filename=path)
    except (SyntaxError, ValueError, UnicodeDecodeError, MemoryError, RecursionError):
        return "ERR"
    return "OK"


def main():
    paths = []
    for root, _dirs, files in os.walk(sys.argv[1]):
        paths.extend(os.path.join(root, name) for name in files if name.endswith(".py"))
    for path in sorted(paths):
        print(judge(path), path)


if __name__ == "__main__":
    main()
