"""Shared set-up of the Python tests: the unit's FMU, found where the test build puts it (build/release/Quillmere.fmu) unless QUILLMERE_FMU names another."""

import os

import pytest

REPO_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


@pytest.fixture(scope="session")
def fmu_path():
    path = os.environ.get("QUILLMERE_FMU", os.path.join(REPO_ROOT, "build", "release", "Quillmere.fmu"))
    if not os.path.isfile(path):
        pytest.fail("no FMU at %s: build it first (cmake --build build/release) or set QUILLMERE_FMU" % path)
    return path


@pytest.fixture(scope="session")
def default_config_path():
    return os.path.join(REPO_ROOT, "resources", "BrackwaterConfig", "Config.csv")
