"""Shared set-up of the Python tests: the tools on the import path and the unit's FMU, found
where the test build puts it (build/release/Quillmere.fmu) unless QUILLMERE_FMU names another,
and the configuration checker beside it."""

import os
import sys

import pytest

REPO_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TOOLS = os.path.join(REPO_ROOT, "tools")
sys.path.insert(0, TOOLS)


@pytest.fixture(scope="session")
def fmu_path():
    path = os.environ.get("QUILLMERE_FMU", os.path.join(REPO_ROOT, "build", "release", "Quillmere.fmu"))
    if not os.path.isfile(path):
        pytest.fail("no FMU at %s: build it first (cmake --build build/release) or set QUILLMERE_FMU" % path)
    return path


@pytest.fixture(scope="session")
def checker_path():
    """The configuration checker of the same build as the FMU, unless QUILLMERE_CHECK names another."""
    path = os.environ.get("QUILLMERE_CHECK", os.path.join(REPO_ROOT, "build", "release", "quillmere-check"))
    if not os.path.isfile(path):
        pytest.fail("no checker at %s: build it first (cmake --build build/release) or set QUILLMERE_CHECK" % path)
    return path


@pytest.fixture(scope="session")
def default_config_path():
    return os.path.join(REPO_ROOT, "resources", "BrackwaterConfig", "Config.csv")
