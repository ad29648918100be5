"""Module docstring."""
"implicitly" "concatenated"
("parenthesised" "literal")
u"unicode prefix" r"raw"
b"bytes are not plain"
f"formatted {x} is not plain"
"literal".upper()
"a", "b"
