"""Prints "OK path" or "ERR path" for every .py file under the given
directory, as the running Python's own parser (ast.parse) judges it."""

import ast
import os
import sys
import warnings


def judge(path):
    with open(path, "rb") as handle:
        source = handle.read()
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            ast.parse(source, filename=path)
    except (SyntaxError, ValueError, UnicodeDecodeError):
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
