class C D:
    pass
