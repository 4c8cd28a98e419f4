"""The configuration checker ``quillmere-check`` (a C++ program built beside the unit) from
Python: finding it, running it on a Config.csv and reading its JSON report.

The checker reads the file with the unit's own reader, tessellates with the unit's own
tessellation and evaluates the unit's own curves, so its grid points, curve coefficients and
selected points are exactly the unit's. Its report is a dict:
``{"file", "findings": [{"severity", "line", "key", "mode", "code", "message"}], "modes": [...],
"state", "selections", "unit", "exit_code"}``.
"""

from __future__ import annotations

import json
import os
import shutil
import subprocess
from typing import Optional, Sequence

from quillmere_tools import checkout

CHECKER_NAME = "quillmere-check"
# Where the build of this checkout puts it.
_REPO_ROOT = checkout.REPO_ROOT
BUILD_LOCATIONS = (os.path.join(_REPO_ROOT, "build", "release", CHECKER_NAME),
                   os.path.join(_REPO_ROOT, "build", "product", CHECKER_NAME),
                   os.path.join(_REPO_ROOT, "build", CHECKER_NAME))

# The findings about the curves themselves, as the fitter reports them.
CURVE_CODES = frozenset({"negative-power", "supply-rh-over-100", "supply-warmer-than-inlet",
                         "short-curve-row", "non-numeric", "empty-field"})


class CheckerError(RuntimeError):
    """The checker could not be found or did not give a report."""


def find_checker(explicit: Optional[str] = None) -> str:
    """The checker's path: ``explicit``, else $QUILLMERE_CHECK, else the build folders of this
    checkout (build/release, build/product, build), else ``quillmere-check`` on PATH."""
    candidates = [explicit] if explicit else [os.environ.get("QUILLMERE_CHECK")]
    if not explicit:
        candidates += list(BUILD_LOCATIONS) + [shutil.which(CHECKER_NAME)]
    for candidate in candidates:
        if candidate and os.path.isfile(candidate) and os.access(candidate, os.X_OK):
            return candidate
    where = explicit or "$QUILLMERE_CHECK, %s or PATH" % ", ".join(BUILD_LOCATIONS)
    raise CheckerError("%s not found (looked in %s); build the unit first" % (CHECKER_NAME, where))


def default_checker_help() -> str:
    """How --checker defaults, for the commands' --help."""
    try:
        return find_checker()
    except CheckerError:
        return "not found: $QUILLMERE_CHECK, build/release/%s or PATH" % CHECKER_NAME


def run_checker(config_path: str, checker: Optional[str] = None,
                extra_args: Sequence[str] = ()) -> dict:
    """Runs the checker with --json on the file and returns its report. Exit codes 0, 1 and 2
    all carry a report; anything else raises CheckerError."""
    program = find_checker(checker)
    result = subprocess.run([program, "--json", *extra_args, config_path],
                            capture_output=True, text=True, encoding="latin-1")
    if result.returncode not in (0, 1, 2) or not result.stdout.startswith("{"):
        raise CheckerError("%s on %s ended with exit code %d: %s"
                           % (program, config_path, result.returncode, result.stderr.strip()))
    return json.loads(result.stdout)


def finding_text(finding: dict, file_name: Optional[str] = None) -> str:
    """One finding as the checker's text report writes it: FILE:LINE: severity [code] KEY
    (mode M): message."""
    line = finding["line"] if finding["line"] is not None else "-"
    text = "%s:%s: %s [%s]" % (file_name or "", line, finding["severity"], finding["code"])
    if finding["key"] is not None:
        text += " " + finding["key"]
    if finding["mode"] is not None:
        text += " (mode %d)" % finding["mode"]
    return text + ": " + finding["message"]
