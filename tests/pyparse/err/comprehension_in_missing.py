x = [k for k, import in pairs]
