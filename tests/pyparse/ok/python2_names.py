print("function call")
exec("code")
print >> stream, value
