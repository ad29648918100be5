def identity[T](value: T) -> T: return value
def bounded[T: int, U: (str, bytes) = str, *Ts, **P](*args: *Ts) -> None: pass
class Box[T = int, *Shape = *tuple[int, ...], **P = [int, str]]: pass
type Tree[T,] = T | list[Tree[T]]
