"""Python side of the Quillmere unit, in subpackages that import in one direction:
``unit`` (the FMU and its configuration) is used by ``run`` (a run with a lumped zone), which is
used by ``sweep``; ``design`` (curve fitting, maps) uses ``unit``, and ``brackwater`` (the default
unit's own tooling) uses ``unit``, ``run`` and the fitter of ``design``; ``sizing`` uses
``unit``, ``run`` and the default unit's rating; ``eplus`` (the unit in EnergyPlus) uses
``unit``, ``run`` and the default unit's physics. Each subpackage is a library under its command
modules (``command.py``, ``*_command.py``), which no library module imports; no two modules
import each other, and none uses another module's private names (docs/layout.md)."""

# The tools' one version number: `--version` of every command, and the package's own
# (pyproject.toml reads it for the wheel's name and metadata; CHANGELOG.md follows it).
__version__ = "1.0.0"
