lazy import *
