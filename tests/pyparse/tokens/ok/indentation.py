class A:
    def f(self):
        if x:
            return 1

        # a comment at another depth
            # and one deeper
        return 2
  # a comment in between

    x = 3
	
def g():
	if y:
		pass
	return 1
def h():
    pass
