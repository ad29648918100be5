import os, sys as system
from . import a
from ..pkg.mod import (b as c,
    d,)
from __future__ import annotations
x = 1; y = 2;
x, *rest = y = [1, 2, 3]
count: int = 0
label: str
obj.attr: list[int] = []
total += 1
del x, obj.attr, y[0]
assert x, "message"
raise ValueError("bad") from None
global g
pass
type Alias = list[int]
type Pair[T] = tuple[T, T]
print(*rest, sep="")
