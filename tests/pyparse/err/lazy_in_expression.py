x = lazy import y
