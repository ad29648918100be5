match command.split():
    case [action]:
        pass
    case [action, obj]:
        pass
    case Point(x=0, y=0) | Point(0, 0):
        pass
    case {"key": value, **rest}:
        pass
    case [1, 2, *others] if others:
        pass
    case (first, *_) as whole:
        pass
    case -1 | 1.5 | 2+3j | -4-5j | "text" "more" | b"" if True:
        pass
    case None | True | False:
        pass
    case module.CONSTANT | Color.RED:
        pass
    case {1: _, "a": [x, y], module.KEY: {}}:
        pass
    case str() | bytes(b"x"):
        pass
    case _:
        pass
match x, y:
    case a, b: pass
match *items, last:
    case _: pass
match value:
    case +1 | +2j | +3-4j | {+5: _}:
        pass
