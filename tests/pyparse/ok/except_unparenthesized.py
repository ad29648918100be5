try:
    risky()
except ValueError, TypeError:
    pass
except KeyError, :
    pass
try:
    risky()
except* OSError, ExceptionGroup:
    pass
