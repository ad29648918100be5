@decorator
@other.decorator(arg)
def function(a, /, b=1, *args, c, d=2, **kwargs) -> int:
    if a:
        return 1
    elif b:
        return 2
    else:
        pass
    for item in args:
        continue
    else:
        break
    while c:
        c -= 1
    else:
        d = 0

async def worker():
    async with lock as held, other():
        await held
    async for item in stream:
        yield item

class Widget(Base, metaclass=Meta):
    def method(self): return self
    try:
        risky()
    except ValueError as error:
        handle(error)
    except (TypeError, KeyError):
        pass
    else:
        ok()
    finally:
        cleanup()

with (open("a") as first,
      open("b") as second):
    pass
nonlocal_free = lambda: None
