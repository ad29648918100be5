x = (1,
     2,  # inside brackets
   3)
y = [
    {
        "k": (a, b),
    }
]
z = 1 + \
    2
if a and \
   b:
    pass
call(
# comment line inside brackets

)
