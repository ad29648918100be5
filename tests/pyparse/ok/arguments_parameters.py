call(a, *b, c=1, *d, e=2, **f, g=3, **h)
call(x for x in y)
call((x for x in y), z)
def f(a, b, /, c, d=1, *, e, f=2, **g): pass
def f(a=1, /, b=2, *args, c, **kwargs): pass
def f(*, a, b=1, c): pass
def f(a, /): pass
def f(*args: *Ts): pass
lambda: 0
lambda a, b=1, /, c=2, *d, e, f=3, **g: 0
lambda *, a: a
lambda a,: a
class C(*bases, **kwds): pass
