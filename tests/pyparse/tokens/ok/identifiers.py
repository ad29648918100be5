café = 1
π = 3.14
名前 = "name"
ñ_ø = x·y
_private = __dunder__
