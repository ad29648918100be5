flat = [*chunk for chunk in chunks]
merged = {**mapping for mapping in mappings}
members = {*group for group in groups}
lazily = (*chunk for chunk in chunks)
total = sum(*chunk for chunk in chunks)
async def gather():
    return [*batch async for batch in stream]
