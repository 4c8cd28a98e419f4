"""Python side of the Quillmere unit, in subpackages that import in one direction:
``unit`` (the FMU and its configuration) is used by ``run`` (a run with a lumped zone), which is
used by ``sweep``; ``design`` (curve fitting, maps) uses ``unit``, and ``brackwater`` (the default
unit's own tooling) uses ``unit``, ``run`` and the fitter of ``design``; ``eplus`` (the unit in
EnergyPlus) uses ``unit``, ``run`` and the default unit's physics. No module imports a
command-line module, and none uses another module's private names."""

# The one version number of the unit and its tools: the package's metadata (pyproject.toml reads
# it), the wheel's file name and CHANGELOG.md follow it.
__version__ = "1.0.0"
