#!/usr/bin/env python
# vim: set fileencoding=ascii :
# The text is read as UTF-8 whatever a declaration says.
name = "café"
