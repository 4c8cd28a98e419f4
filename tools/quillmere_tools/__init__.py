"""Python side of the Quillmere unit, in subpackages that import in one direction:
``unit`` (the FMU and its configuration) is used by ``run`` (a run with a lumped zone), which is
used by ``sweep``; ``design`` (curve fitting, maps) and ``brackwater`` (the default unit's own
tooling) use ``unit`` and ``run``. No module imports a command-line module."""
