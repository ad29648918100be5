x = '<>' + "!="  # <> and != in strings and comments stay text
from __future__ import barry_as_FLUFL
if x <> 1 and f'{x <> 2}':
    y = [a for a in x if a <> 0]
z = 1 << 2 <> 3 >> 1
