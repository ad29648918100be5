"""Future imports may follow the docstring and each other."""
from __future__ import annotations
from __future__ import (division,
                        generator_stop as stop)
from __future__ import nested_scopes, generators, absolute_import, with_statement
from __future__ import print_function, unicode_literals
import __future__
from .__future__ import braces
from __future__.sub import anything
# Only the imports that open the module are checked for their features;
# the others are an error of the compiler, not of the syntax.
from __future__ import unknown_here
def f():
    from __future__ import braces
