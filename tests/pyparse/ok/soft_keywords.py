match = 1
case = 2
type = 3
_ = 4
lazy = 5
print(match, case, type, _, lazy)
match(x)
match[x] = 1
match.attr = 2
type(x)
lazy(x)
lazy.attr = 3
def match(case, type=None): return case
class lazy: pass
match -x:
    case case: pass
