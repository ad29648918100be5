if (n := len(items)) > 10: pass
while chunk := read(): pass
if x := 1: pass
values = [y := f(x), y ** 2]
filtered = [v for x in data if (v := g(x))]
call(z := 3)
items[i := 0]
elif_chain = {(k := 1), 2}
match (m := value):
    case _: pass
