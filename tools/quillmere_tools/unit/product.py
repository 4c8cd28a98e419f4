"""The unit's product files the tools use when none is named: its FMU and its configuration
checker, either the package's own (the wheel holds them in ``quillmere_tools/product/``) or
those of the checkout's product build (``build/product/``, made by ``./run_design_day.sh``) when
the package is installed editable from a checkout.

Which FMU a command runs, in this order (`find_fmu`):

1. the one the user names (``--fmu PATH``, or a sweep file's ``fmu``);
2. ``$QUILLMERE_FMU``;
3. the package's own ``Quillmere.fmu``;
4. the checkout's ``build/product/Quillmere.fmu``;
5. ``Quillmere.fmu`` in the current folder (a missing one is refused by the command, naming it).

The checker is found the same way (`checker.find_checker`).
"""

from __future__ import annotations

import os
from pathlib import Path
from typing import Optional, Union

from quillmere_tools import checkout

FMU_ENVIRONMENT_VARIABLE = "QUILLMERE_FMU"
# The tools' default: the FMI 1.0 FMU, which every tool takes (quillmere-eplus only that one).
# The wheel holds every FMU the build packs beside it.
FMU_NAME = "Quillmere.fmu"
CHECKER_NAME = "quillmere-check"
# The package's own product files; the folder exists only in an installed wheel.
PACKAGE_PRODUCT_DIR = Path(__file__).resolve().parent.parent / "product"
# The checkout's product build, when the package is installed from a checkout.
CHECKOUT_PRODUCT_DIR = (
    Path(checkout.REPO_ROOT) / "build" / "product" if checkout.IS_CHECKOUT else None
)


def own_fmu() -> Optional[Path]:
    """The package's own FMU, else the checkout's product build's; None where neither is."""
    for folder in (PACKAGE_PRODUCT_DIR, CHECKOUT_PRODUCT_DIR):
        if folder is not None and (folder / FMU_NAME).is_file():
            return folder / FMU_NAME
    return None


def find_fmu(explicit: Optional[Union[str, Path]] = None) -> Path:
    """The FMU to run: `explicit`, else $QUILLMERE_FMU, else the package's own, else the
    checkout's build/product, else Quillmere.fmu in the current folder. The path is not checked
    here: the command that opens it names a missing one."""
    if explicit:
        return Path(explicit)
    from_environment = os.environ.get(FMU_ENVIRONMENT_VARIABLE)
    if from_environment:
        return Path(from_environment)
    return own_fmu() or Path(FMU_NAME)
