def f():
    return 1
# comment at the end without a newline