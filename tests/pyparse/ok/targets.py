a = b = c
a, b = b, a
[a, *b] = c
(a, (b, c)) = d
a.b, c[d], *e.f = g
*a, = b
x[1:2, ::3] = y
for i, (j, *k) in pairs: pass
for [a, b] in c: pass
with ctx as (a, b), ctx as c.d, ctx as e[0]: pass
del (a, [b, c]), d.e, f[g]
(a) = 1
((a)) += 1
(a.b): int = 1
__debug__ = 0
