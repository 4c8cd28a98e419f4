"""The package's imports go one way (unit <- run <- sweep; unit <- design <- brackwater, which
also uses run; eplus uses unit, run and the default unit's physics), no module imports a
command-line module, and none uses another module's private names."""

import ast
from pathlib import Path

from conftest import REPO_ROOT

PACKAGE = Path(REPO_ROOT) / "tools" / "quillmere_tools"
# What each subpackage may import besides itself and the top-level modules.
MAY_USE = {
    "unit": set(),
    "run": {"unit"},
    "sweep": {"unit", "run"},
    "design": {"unit"},
    "brackwater": {"unit", "run", "design"},
    "eplus": {"unit", "run", "brackwater"},
}
# The modules behind the console scripts (pyproject.toml).
COMMANDS = {
    "run.command",
    "sweep.command",
    "design.fit_command",
    "design.maps",
    "brackwater.replay",
    "brackwater.alternations",
    "brackwater.generate",
    "eplus.command",
}
# The alternation analysis still takes the replay's selection; it moves onto the checker.
KNOWN = {("brackwater.alternations", "brackwater.replay")}
# The output folder's lock is the sweeps' until it has a module of its own; a coupled run
# takes it too (that one module only).
KNOWN_ACROSS = {("eplus.coupled_run", "sweep.out_lock")}


def _modules():
    for path in sorted(PACKAGE.rglob("*.py")):
        yield ".".join(path.relative_to(PACKAGE).with_suffix("").parts), ast.parse(path.read_text())


def _imported(tree):
    """(module imported, name taken from it or None), inside the package, without its prefix."""
    for node in ast.walk(tree):
        if isinstance(node, ast.ImportFrom) and (node.module or "").startswith("quillmere_tools"):
            base = node.module[len("quillmere_tools") :].lstrip(".")
            for alias in node.names:
                inner = (base + "." if base else "") + alias.name
                yield (inner, None) if inner.replace(".", "/") in _ALL else (base, alias.name)
        elif isinstance(node, ast.Import):
            for alias in node.names:
                if alias.name.startswith("quillmere_tools."):
                    yield alias.name[len("quillmere_tools.") :], None


_ALL = {p.relative_to(PACKAGE).with_suffix("").as_posix() for p in PACKAGE.rglob("*.py")} | {
    p.relative_to(PACKAGE).as_posix() for p in PACKAGE.iterdir() if p.is_dir()
}


def test_imports_go_one_way_and_reach_no_command_line_module_and_no_private_name():
    found = []
    for module, tree in _modules():
        area = module.split(".")[0] if "." in module else None
        for imported, name in _imported(tree):
            target = imported.split(".")[0] if "." in imported or imported in MAY_USE else None
            if (
                area in MAY_USE
                and target in MAY_USE
                and target != area
                and target not in MAY_USE[area]
                and (module, imported) not in KNOWN_ACROSS
            ):
                found.append("%s imports %s against the direction" % (module, imported))
            if imported in COMMANDS and imported != module and (module, imported) not in KNOWN:
                found.append("%s imports the command-line module %s" % (module, imported))
            if name is not None and name.startswith("_"):
                found.append("%s takes the private %s from %s" % (module, name, imported))
        for node in ast.walk(tree):
            if (
                isinstance(node, ast.Attribute)
                and node.attr.startswith("_")
                and not node.attr.startswith("__")
                and isinstance(node.value, ast.Name)
                and node.value.id not in ("self", "cls", "sys", "os")
            ):
                found.append("%s uses the private %s.%s" % (module, node.value.id, node.attr))
    assert found == []
