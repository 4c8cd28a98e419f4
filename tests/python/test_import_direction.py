"""The package's imports go one way between subpackages (unit <- run <- sweep; eplus <- sweep;
unit <- design;
brackwater uses unit, run and the fitter of design; sizing uses unit, run and the default unit's
rating; eplus uses unit, run and the default unit's physics), no module imports another that
imports it back (directly or round a longer loop, deferred imports included), no module imports
a console script's module (`pyproject.toml`'s `[project.scripts]`), no library module imports a
command module (those and the commands run with `python -m`), and none uses another module's
private names."""

import ast
import tomllib
from pathlib import Path

from conftest import REPO_ROOT

PACKAGE = Path(REPO_ROOT) / "tools" / "quillmere_tools"
PYPROJECT = Path(REPO_ROOT) / "tools" / "pyproject.toml"
# What each subpackage may import besides itself and the top-level modules.
MAY_USE = {
    "unit": set(),
    "run": {"unit"},
    "sweep": {"unit", "run", "eplus"},  # EnergyPlus cases run through eplus's coupled run
    "design": {"unit"},
    "brackwater": {"unit", "run", "design"},
    "sizing": {"unit", "run", "brackwater"},
    "eplus": {"unit", "run", "brackwater"},
}
# The output folder's lock is the sweeps' until it has a module of its own; a coupled run
# takes it too (that one module only).
KNOWN_ACROSS = {("eplus.coupled_run", "sweep.out_lock")}


def _modules() -> dict:
    """{module without the package prefix: its syntax tree}, every module of the package."""
    return {
        ".".join(path.relative_to(PACKAGE).with_suffix("").parts): ast.parse(path.read_text())
        for path in sorted(PACKAGE.rglob("*.py"))
    }


MODULES = _modules()


def _script_modules() -> set:
    """The modules behind the console scripts, as `pyproject.toml` names them."""
    scripts = tomllib.loads(PYPROJECT.read_text())["project"]["scripts"]
    return {target.split(":")[0].removeprefix("quillmere_tools.") for target in scripts.values()}


def _runs_as_main(tree) -> bool:
    """True for a module with an `if __name__ == "__main__":` block (run with `python -m`)."""
    return any(
        isinstance(node, ast.If)
        and isinstance(node.test, ast.Compare)
        and isinstance(node.test.left, ast.Name)
        and node.test.left.id == "__name__"
        for node in tree.body
    )


def _parses_a_command_line(tree) -> bool:
    return any(
        isinstance(node, ast.Import) and any(a.name == "argparse" for a in node.names)
        for node in ast.walk(tree)
    )


def _command_modules() -> set:
    """The console scripts' modules and the commands run with `python -m` (a `__main__` block
    and a command line to parse). A module whose `__main__` only serves as a worker process of
    the tools (run/plot_process.py) is a library."""
    return _script_modules() | {
        m
        for m, tree in MODULES.items()
        if _runs_as_main(tree) and _parses_a_command_line(tree) and m != "cli_options"
    }


def _imported(tree):
    """(module imported, name taken from it or None), inside the package, without its prefix;
    `from quillmere_tools.run import results` is the module run.results."""
    for node in ast.walk(tree):
        if isinstance(node, ast.ImportFrom) and (node.module or "").startswith("quillmere_tools"):
            base = node.module[len("quillmere_tools") :].lstrip(".")
            for alias in node.names:
                inner = (base + "." if base else "") + alias.name
                yield (inner, None) if inner in MODULES or inner in MAY_USE else (base, alias.name)
        elif isinstance(node, ast.Import):
            for alias in node.names:
                if alias.name.startswith("quillmere_tools."):
                    yield alias.name[len("quillmere_tools.") :], None


def _graph() -> dict:
    """{module: the package's modules it imports}, a subpackage import meaning its __init__."""
    graph = {}
    for module, tree in MODULES.items():
        targets = set()
        for imported, _ in _imported(tree):
            target = imported if imported in MODULES else imported + ".__init__"
            if target in MODULES and target != module:
                targets.add(target)
        graph[module] = targets
    return graph


def _loops(graph: dict) -> list:
    """The strongly connected groups of more than one module (Tarjan's algorithm): each is a set
    of modules that import one another round a loop."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(graph[node]):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            group = set()
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.add(member)
                if member == node:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return groups


def import_graph_figures() -> dict:
    """The figures of the import graph that the tests below hold (for a report of the layout)."""
    graph = _graph()
    commands, scripts = _command_modules(), _script_modules()
    return {
        "modules": len(graph),
        "command modules": len(commands),
        "library modules": len(graph) - len(commands),
        "imports between modules": sum(len(t) for t in graph.values()),
        "imports between subpackages": sum(
            1
            for m, t in graph.items()
            for n in t
            if "." in m and "." in n and m.split(".")[0] != n.split(".")[0]
        ),
        "loops": len(_loops(graph)),
        "console-script modules imported by another module": sum(
            1 for m, t in graph.items() for n in t if n in scripts and n != m
        ),
        "command modules imported by library modules": sum(
            1 for m, t in graph.items() if m not in commands for n in t if n in commands
        ),
    }


def test_the_command_modules_are_read_from_the_console_scripts_and_exist():
    scripts = _script_modules()
    assert len(scripts) >= 9
    assert {"run.command", "sizing.command", "eplus.command"} <= scripts
    assert scripts <= set(MODULES), scripts - set(MODULES)
    # Every subpackage of the package is under the direction rule.
    subpackages = {p.name for p in PACKAGE.iterdir() if (p / "__init__.py").is_file()}
    assert subpackages == set(MAY_USE)


def test_the_loop_finder_sees_a_loop_round_three_modules():
    graph = {"a": {"b"}, "b": {"c"}, "c": {"a"}, "d": {"a"}, "e": set()}
    assert _loops(graph) == [["a", "b", "c"]]
    assert _loops({"a": {"b"}, "b": set()}) == []


def test_no_module_imports_another_that_imports_it_back():
    assert _loops(_graph()) == []


def test_imports_go_one_way_and_reach_no_command_module_and_no_private_name():
    commands, scripts = _command_modules(), _script_modules()
    found = []
    for module, tree in MODULES.items():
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
            if imported in commands and module not in commands:
                found.append(
                    "%s, a library module, imports the command module %s" % (module, imported)
                )
            if imported in scripts and imported != module:
                found.append("%s imports the console script's module %s" % (module, imported))
            if name is not None and name.startswith("_") and not name.startswith("__"):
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


def test_each_module_goes_by_one_name_across_the_package():
    """`from quillmere_tools.run import weather as weather_sources` in one file and `weather` in
    another make one module two names to search for: every import of a module names it alike,
    by its own name or by its subpackage's and its own (`run_weather`, where `weather` is taken
    by a variable)."""
    names, found = {}, []
    for module, tree in MODULES.items():
        for node in ast.walk(tree):
            if isinstance(node, ast.ImportFrom) and (node.module or "").startswith(
                "quillmere_tools"
            ):
                base = node.module[len("quillmere_tools") :].lstrip(".")
                for alias in node.names:
                    inner = (base + "." if base else "") + alias.name
                    if inner not in MODULES:
                        continue
                    name = alias.asname or alias.name
                    names.setdefault(inner, {}).setdefault(name, module)
                    if name not in (alias.name, inner.replace(".", "_")):
                        found.append("%s imports %s as %s" % (module, inner, name))
    found += ["%s as %s" % (m, sorted(n.items())) for m, n in names.items() if len(n) > 1]
    assert found == []


def test_the_libraries_are_free_of_the_command_line():
    """A library module is importable without argparse, and the shared flags (cli_options) are
    the command modules' alone."""
    commands = _command_modules()
    with_argparse = {
        module
        for module, tree in MODULES.items()
        for node in ast.walk(tree)
        if isinstance(node, ast.Import) and any(a.name == "argparse" for a in node.names)
    }
    assert with_argparse - commands == {"cli_options"}
    using_flags = {m for m, targets in _graph().items() if "cli_options" in targets}
    assert using_flags and using_flags <= commands, using_flags - commands
