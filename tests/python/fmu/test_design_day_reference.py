"""The default unit's design day, compared with the reference results kept in the repository.

Any change of behaviour (the unit model, the default configuration, the zone or the weather)
shows up here as a readable list of the rows that moved. The chosen mode, the load status, the
time and the unit's console text must match exactly, and so must empty cells; the numbers to a
relative 1e-9, so that a libm that differs in the last bit of exp or log does not count as a
change.

After an intended change, write the new reference and review its diff:

    QUILLMERE_UPDATE_REFERENCE=1 build/venv/bin/python -m pytest tests/python/fmu/test_design_day_reference.py
"""

import csv
import math
import os
import shutil
import subprocess
import sys
from pathlib import Path

from conftest import REPO_ROOT

REFERENCE = os.path.join(REPO_ROOT, "tests", "python", "reference", "design_day.csv")
EXACT_COLUMNS = {"time [ISO]", "FMUmode", "load_status", "unit_console"}


def _rows(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def _differences(got, want):
    if len(got) != len(want):
        return ["%d rows, the reference has %d" % (len(got), len(want))]
    if list(got[0]) != list(want[0]):
        return ["columns %s, the reference has %s" % (list(got[0]), list(want[0]))]
    out = []
    for row, (g, w) in enumerate(zip(got, want)):
        for column in w:
            if column in EXACT_COLUMNS or "" in (g[column], w[column]):
                same = g[column] == w[column]
            else:
                same = math.isclose(float(g[column]), float(w[column]), rel_tol=1e-9, abs_tol=1e-9)
            if not same:
                out.append(
                    "row %d (%s) %s: %s, reference %s"
                    % (row, w["time [ISO]"], column, g[column], w[column])
                )
    return out


def test_default_design_day_matches_the_reference(fmu_path, tmp_path):
    subprocess.run(
        [
            str(Path(sys.executable).with_name("quillmere-run")),
            "--fmu",
            fmu_path,
            "--out",
            str(tmp_path),
            "--no-plots",
        ],
        check=True,
        capture_output=True,
        text=True,
    )
    result = os.path.join(str(tmp_path), "steps.csv")
    if os.environ.get("QUILLMERE_UPDATE_REFERENCE") == "1":
        shutil.copyfile(result, REFERENCE)
    differences = _differences(_rows(result), _rows(REFERENCE))
    assert not differences, "the design day moved:\n" + "\n".join(differences[:40])
