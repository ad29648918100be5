lazy import json
lazy import os.path as osp, sys
lazy from collections import OrderedDict
lazy from . import sibling
lazy from package import *
def load():
    lazy import heavy
try:
    lazy from optional import feature
except ImportError:
    pass
