a + b - c * d / e // f % g ** h @ i
a += 1; b -= 1; c *= 1; d /= 1; e //= 1; f %= 1; g **= 1; h @= 1
a &= 1; b |= 1; c ^= 1; d <<= 1; e >>= 1
a & b | c ^ ~d << e >> f
a < b > c <= d >= e == f != g
def f(a, *b, **c) -> None: ...
if (n := 10) > 5: x = y[1:2, ::3]; z = {a: b}
@decorator
class C: pass
