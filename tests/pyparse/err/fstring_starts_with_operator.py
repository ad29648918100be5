x = f"{.attr}"
