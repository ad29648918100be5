from __future__ import unknown
x = = 1
