#!/usr/bin/env python3
"""Fits the unit's curves to a CSV of samples; the same as `quillmere-fit-curves` (installed by
tools/setup_venv.sh), see quillmere_tools/fit_curves.py or --help."""
import sys

from quillmere_tools.fit_curves import main

if __name__ == "__main__":
    sys.exit(main())
