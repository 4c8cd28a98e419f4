#!/usr/bin/env python3
"""Fits the unit's curves to a CSV of samples; see quillmere_tools/fit_curves.py or --help."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from quillmere_tools.fit_curves import main  # noqa: E402

if __name__ == "__main__":
    sys.exit(main())
