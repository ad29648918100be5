from __future__ import annotations, unknown
