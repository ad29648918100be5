from a import b as c
async def f():
    await g()
    async for x in y:
        yield x
    async with z: del w
    global q
    nonlocal r
    assert True is not False or None
    while 1:
        try: break
        except E: continue
        finally: raise
    return lambda: x in y and not z
match command:
    case [x, _]: type = 1
lazy = print = elif_ = True_
