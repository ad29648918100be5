a = 'single' "double" '' ""
b = '''triple
with "quotes" and 'quotes'
''' """another"""
c = r'\d+' R"\"" u'x' U"x"
c2 = rb'x' Rb'x' bR'x' BR"x" br'x' b'x' B"x"
d = 'escaped \' quote' "and \" here" 'back\\slash'
e = 'line \
continued'
f = """\"""" '''a''b'''
g = 'é ünïcödé'
