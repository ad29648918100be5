"""Writes mutants of standard-library modules into a directory: each is a
module with one token deleted, duplicated, swapped with its neighbour or
replaced by another token. Most mutants are invalid, many only subtly, so
comparing verdicts on them checks the reject side of a parser.
Usage: conformance_mutants.py STDLIB OUT_DIR COUNT [SEED]"""

import io
import os
import random
import sys
import tokenize

REPLACEMENTS = [
    "(", ")", "[", "]", "{", "}", ":", ",", ";", "=", "==", ":=", "*", "**", ".", "->",
    "lambda", "yield", "await", "async", "not", "in", "is", "if", "else", "for", "del",
    "return", "import", "from", "as", "with", "pass", "x", "1", "'s'", "_", "match",
    "case", "type", "f'{x}'", "@", "|", "+=", "...",
]
SKIP = {tokenize.NEWLINE, tokenize.NL, tokenize.INDENT, tokenize.DEDENT,
        tokenize.ENDMARKER, tokenize.COMMENT, tokenize.ENCODING}


def tokens_of(source):
    try:
        return [t for t in tokenize.generate_tokens(io.StringIO(source).readline)
                if t.type not in SKIP]
    except (tokenize.TokenError, SyntaxError):
        return []


def offsets(source):
    starts = [0]
    for line in source.splitlines(keepends=True):
        starts.append(starts[-1] + len(line))
    return starts


def mutate(source, rng):
    tokens = tokens_of(source)
    if len(tokens) < 2:
        return None
    line_starts = offsets(source)
    index = rng.randrange(len(tokens) - 1)
    tok, after = tokens[index], tokens[index + 1]
    begin = line_starts[tok.start[0] - 1] + tok.start[1]
    end = line_starts[tok.end[0] - 1] + tok.end[1]
    text = source[begin:end]
    action = rng.randrange(4)
    if action == 0:
        return source[:begin] + source[end:]
    if action == 1:
        return source[:begin] + text + " " + source[begin:]
    if action == 2 and after.start[0] == tok.end[0]:
        a_begin = line_starts[after.start[0] - 1] + after.start[1]
        a_end = line_starts[after.end[0] - 1] + after.end[1]
        return source[:begin] + source[a_begin:a_end] + source[end:a_begin] + text + source[a_end:]
    return source[:begin] + rng.choice(REPLACEMENTS) + source[end:]


def main():
    stdlib, out_dir, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    rng = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 1)
    paths = []
    for root, _dirs, files in os.walk(stdlib):
        paths.extend(os.path.join(root, n) for n in files if n.endswith(".py"))
    paths.sort()
    os.makedirs(out_dir, exist_ok=True)
    written = 0
    while written < count:
        path = rng.choice(paths)
        if os.path.getsize(path) > 200_000:
            continue
        try:
            with open(path, encoding="utf-8") as handle:
                source = handle.read()
        except (UnicodeDecodeError, OSError):
            continue
        mutant = mutate(source, rng)
        if mutant is None:
            continue
        with open(os.path.join(out_dir, "m%05d.py" % written), "w", encoding="utf-8") as handle:
            handle.write(mutant)
        written += 1


if __name__ == "__main__":
    main()
