a = f"plain {x} and {y!r} and {z:>10} and {w=} and {v=!s:^{width}}"
b = f'{{literal}} {x:{fill}{align}{width}.{prec}f} }}{{'
c = f"{"nested" + f'{inner}'}" F'{a["key"]}' rf"\d{x}" fR'{x}\n' Rf"x"
d = f"""
multi {
    x  # a comment in a replacement field
    + y
} line
"""
e = t"template {name} {value:.2f}" tr"raw {x}" Rt'{y}' T""
f = f"{x:%Y-%m-%d}" f"{d[1:2]}" f"{(lambda q: q)(1)}" f"{x!a}" f"{a != b}"
g = f"\N{BULLET} {x} \N{EM DASH}" f"\{x}" f"{'\n'.join(lines)}"
h = f"{f"{f"{deep}"}"}" f'' f"" f"{x}" f"{x}{y}"
