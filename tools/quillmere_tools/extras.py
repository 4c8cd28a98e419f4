"""The optional dependencies of the tools, installed as extras of the package (pyproject.toml):
`plots` (matplotlib), `weather` (pvlib, for TMY3 and EPW files and the Greensboro year it
ships), `sweep` (dask and distributed), `test` (pytest), and `all` of them. The core (the run
engine, the configuration tools, the curve fitter) needs only numpy, psychrolib, FMPy and tqdm.

Each optional module is imported where it is used, through `require`, so that a missing one is
one clear line naming the extra that brings it, not a traceback.
"""

from __future__ import annotations

import importlib
import importlib.util
from types import ModuleType

from quillmere_tools.input_error import InputError

# The extra that brings each optional module (by its top-level name).
EXTRA_OF = {
    "matplotlib": "plots",
    "pvlib": "weather",
    "dask": "sweep",
    "distributed": "sweep",
    "pytest": "test",
}


class MissingDependency(InputError):
    """An optional dependency that is not installed."""


def require(module: str, needed_for: str) -> ModuleType:
    """The module, imported; MissingDependency saying how to install it where it is missing."""
    try:
        return importlib.import_module(module)
    except ImportError:
        extra = EXTRA_OF[module.split(".")[0]]
        raise MissingDependency(
            "%s needs %s, which is not installed: install the tools with the %r extra "
            "(pip install -e 'tools[%s]', or tools/setup_venv.sh for the pinned set)"
            % (needed_for, module.split(".")[0], extra, extra)
        ) from None


def require_installed(module: str, needed_for: str) -> None:
    """As require, without importing the module (matplotlib takes half a second): it is imported
    where it is used."""
    try:
        found = importlib.util.find_spec(module) is not None
    except (ImportError, ValueError):
        found = False
    if not found:
        require(module, needed_for)  # raises MissingDependency with the usual line
