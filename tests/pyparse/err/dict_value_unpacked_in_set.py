x = {a: b, *c}
