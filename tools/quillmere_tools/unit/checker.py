"""The configuration checker ``quillmere-check`` (a C++ program built beside the unit) from
Python: finding it, running it on a Config.csv and reading its JSON report.

The checker reads the file with the unit's own reader, tessellates with the unit's own
tessellation and evaluates the unit's own curves, so its grid points, curve coefficients and
selected points are exactly the unit's. Its report is a dict:
``{"file", "findings": [{"severity", "line", "key", "mode", "code", "message"}], "rule",
"rating_condition", "modes": [...], "state", "selections", "unit", "exit_code"}``.

Which checker runs, in this order (`find_checker`):

1. the one the user names (``--checker PATH``);
2. ``$QUILLMERE_CHECK``;
3. the package's own (the wheel's, beside its FMU);
4. the one built in the checkout the tools are installed from (they are installed editable from
   it): build/release, build/product, then build;
5. ``quillmere-check`` in an absolute folder of PATH, saying so on standard error, since it may
   belong to another build than the unit being checked; the package's own ``quillmere-check``
   command (which runs the checker of 3 or 4) is not taken there.

A program that merely lies beside an input (the FMU, a Config.csv) is never run: a downloaded
FMU could bring one of its own.
"""

from __future__ import annotations

import json
import os
import shutil
import subprocess
import sys
import sysconfig
from pathlib import Path
from typing import Optional, Sequence, Union

from quillmere_tools import interrupts
from quillmere_tools import checkout
from quillmere_tools.input_error import InputError, located
from quillmere_tools.unit import product

CHECKER_NAME = product.CHECKER_NAME
ENVIRONMENT_VARIABLE = "QUILLMERE_CHECK"
# The package's own checker where it is installed from the wheel, else where the build of the
# checkout it is installed from puts it.
BUILD_LOCATIONS = (
    tuple(
        os.path.join(checkout.REPO_ROOT, folder, CHECKER_NAME)
        for folder in (os.path.join("build", "release"), os.path.join("build", "product"), "build")
    )
    if checkout.IS_CHECKOUT
    else (str(product.PACKAGE_PRODUCT_DIR / CHECKER_NAME),)
)
# This environment's own quillmere-check command: it runs one of BUILD_LOCATIONS, so it is
# never the one found on PATH.
OWN_COMMAND = os.path.join(sysconfig.get_path("scripts"), CHECKER_NAME)
RUN_TIMEOUT_S = 120.0

# The findings about the curves themselves, as the fitter reports them.
CURVE_CODES = frozenset(
    {
        "negative-power",
        "supply-rh-over-100",
        "supply-warmer-than-inlet",
        "short-curve-row",
        "non-numeric",
        "empty-field",
    }
)

_announced_from_path: set = set()


class CheckerError(InputError):
    """The checker named could not be found, or did not give a report."""


def _runnable(path: str) -> bool:
    return os.path.isfile(path) and os.access(path, os.X_OK)


def _named(path: Union[str, Path], how: str = "") -> Path:
    if not _runnable(str(path)):
        what = (
            "no such configuration checker"
            if not os.path.exists(path)
            else "is not an executable program"
        )
        raise CheckerError(located(path, what + how).args[0])
    return Path(path)


def own_checker() -> Optional[Path]:
    """The package's own checker, else this checkout's build's; None where neither is."""
    return next((Path(c) for c in BUILD_LOCATIONS if _runnable(c)), None)


def find_checker(explicit: Optional[Union[str, Path]] = None) -> Optional[Path]:
    """The checker to run: `explicit`, else $QUILLMERE_CHECK, else the package's own, else this
    checkout's build, else PATH (told on standard error); None where there is none. A named one that is not there
    raises CheckerError naming it."""
    if explicit:
        return _named(explicit)
    from_environment = os.environ.get(ENVIRONMENT_VARIABLE)
    if from_environment:
        return _named(from_environment, " (named by $%s)" % ENVIRONMENT_VARIABLE)
    own = own_checker()
    if own is not None:
        return own
    # Only the absolute folders of PATH: an empty or relative entry ("." and the like) would mean
    # the current folder, where the user's downloads may lie.
    installed = [
        folder
        for folder in os.environ.get("PATH", os.defpath).split(os.pathsep)
        if os.path.isabs(folder)
    ]
    on_path = shutil.which(CHECKER_NAME, path=os.pathsep.join(installed))
    if on_path is not None and os.path.realpath(on_path) == os.path.realpath(OWN_COMMAND):
        on_path = None
    if on_path is None:
        return None
    if on_path not in _announced_from_path:
        _announced_from_path.add(on_path)
        print(
            "%s: using %s found on PATH (none in %s); name one with --checker or $%s"
            % (CHECKER_NAME, on_path, ", ".join(BUILD_LOCATIONS), ENVIRONMENT_VARIABLE),
            file=sys.stderr,
        )
    return Path(on_path)


def not_found_text() -> str:
    return "%s not found (no --checker, no $%s, none in %s, none on PATH)" % (
        CHECKER_NAME,
        ENVIRONMENT_VARIABLE,
        ", ".join(BUILD_LOCATIONS),
    )


def require_checker(explicit: Optional[Union[str, Path]] = None) -> Path:
    """As find_checker, but CheckerError where there is none."""
    found = find_checker(explicit)
    if found is None:
        raise CheckerError(not_found_text() + "; build the unit first")
    return found


def default_checker_help() -> str:
    """How --checker defaults, for the commands' --help."""
    found = os.environ.get(ENVIRONMENT_VARIABLE) or next(
        (c for c in BUILD_LOCATIONS if _runnable(c)), None
    )
    order = "$%s, else this checkout's build/release, build/product or build, else PATH" % (
        ENVIRONMENT_VARIABLE
    )
    return "%s; now %s" % (order, found) if found else order


def run_checker(
    config_path: Union[str, Path],
    checker: Optional[Union[str, Path]] = None,
    extra_args: Sequence[str] = (),
) -> dict:
    """Runs the checker (`checker`, else the one find_checker finds) with --json on the file and
    returns its report. Exit codes 0, 1 and 2 all carry a report; anything else, or no checker,
    raises CheckerError."""
    program = require_checker(checker)
    try:
        # Started with signals held back, killed however this process is stopped.
        result = interrupts.run_child(
            [str(program), "--json", *extra_args, str(config_path)],
            text=True,
            encoding="latin-1",
            timeout=RUN_TIMEOUT_S,
        )
    except (OSError, subprocess.SubprocessError) as error:
        raise CheckerError("%s did not run on %s (%s)" % (program, config_path, error)) from None
    try:
        if result.returncode not in (0, 1, 2) or not result.stdout.startswith("{"):
            raise ValueError(result.stderr.strip() or "no report")
        return json.loads(result.stdout)
    except ValueError as error:
        raise CheckerError(
            "%s on %s ended with exit code %d: %s"
            % (program, config_path, result.returncode, error)
        ) from None


def finding_subject(finding: dict) -> str:
    """What a finding is about, as its text starts: "KEY (mode M): ", either part where known."""
    parts = [finding["key"]] if finding.get("key") is not None else []
    if finding.get("mode") is not None:
        parts.append("(mode %d)" % finding["mode"])
    return " ".join(parts) + ": " if parts else ""


def finding_text(finding: dict, file_name: Optional[str] = None) -> str:
    """One finding as the checker's text report writes it: FILE:LINE: severity [code] KEY
    (mode M): message."""
    line = finding["line"] if finding["line"] is not None else "-"
    subject = finding_subject(finding)
    return "%s:%s: %s [%s]%s%s" % (
        file_name or "",
        line,
        finding["severity"],
        finding["code"],
        " " + subject if subject else ": ",
        finding["message"],
    )
