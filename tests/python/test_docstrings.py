"""The public functions of the physics, rule, zone and polynomial modules say what they take and
give: a docstring with a "Parameters:" section naming every parameter (with its unit) and a
"Returns:" section."""

import inspect
import re

import pytest

from quillmere_tools.brackwater import physics
from quillmere_tools.run import zone as run_zone
from quillmere_tools.unit import polynomial, rule

MODULES = (physics, rule, run_zone, polynomial)


def _public_functions(module):
    for name, value in vars(module).items():
        if name.startswith("_") or getattr(value, "__module__", None) != module.__name__:
            continue
        if inspect.isfunction(value) or hasattr(value, "__wrapped__"):
            if value.__name__ == name:  # not an alias of another function
                yield name, value
        elif inspect.isclass(value):
            for method, function in vars(value).items():
                if inspect.isfunction(function) and not method.startswith("_"):
                    yield "%s.%s" % (name, method), function


def _documented_parameters(doc: str) -> set:
    section = re.search(r"Parameters:\n(.*?)(?:\n\s*\n|\Z)", doc, re.S)
    if not section:
        return set()
    names = set()
    for line in section.group(1).splitlines():
        entry = re.match(r"\s{4}([a-z_][\w, ]*):", line)
        if entry and line[: len(line) - len(line.lstrip())] == "    ":
            names |= {n.strip() for n in entry.group(1).split(",")}
    return names


CASES = [(m.__name__, n, f) for m in MODULES for n, f in _public_functions(m)]


@pytest.mark.parametrize("module,name,function", CASES, ids=[c[0] + "." + c[1] for c in CASES])
def test_public_function_has_parameters_and_returns(module, name, function):
    doc = inspect.getdoc(function) or ""
    assert "Returns:" in doc, name
    wanted = [
        p for p in inspect.signature(inspect.unwrap(function)).parameters if p not in ("self",)
    ]
    assert set(wanted) <= _documented_parameters(doc), (name, wanted)


def test_the_modules_have_public_functions_to_check():
    names = {(m, n) for m, n, _ in CASES}
    assert ("quillmere_tools.brackwater.physics", "evaluate_mode") in names
    assert ("quillmere_tools.run.zone", "LumpedZone.advance") in names
    assert ("quillmere_tools.unit.polynomial", "evaluate") in names
    assert len(CASES) > 30
