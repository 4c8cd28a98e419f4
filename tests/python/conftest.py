"""Shared set-up of the Python tests: the unit's FMU, found where the test build puts it
(build/release/Quillmere.fmu) unless QUILLMERE_FMU names another, and the configuration checker
beside it (unless QUILLMERE_CHECK names another)."""

import os
import signal

import pytest

REPO_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# The tests stop commands with Ctrl-C and a hang-up as a terminal would. A shell starts a
# background job with SIGINT ignored (nohup ignores SIGHUP), and the commands they start would
# inherit that and rightly keep ignoring it: the tests' own process hears both as usual.
if signal.getsignal(signal.SIGINT) is signal.SIG_IGN:
    signal.signal(signal.SIGINT, signal.default_int_handler)
if signal.getsignal(signal.SIGHUP) is signal.SIG_IGN:
    signal.signal(signal.SIGHUP, signal.SIG_DFL)


def _built(variable, name, what):
    """A file of the test build (build/release/<name>) unless the environment variable names another."""
    path = os.environ.get(variable, os.path.join(REPO_ROOT, "build", "release", name))
    if not os.path.isfile(path):
        pytest.fail(
            "no %s at %s: build it first (cmake --build build/release) or set %s"
            % (what, path, variable)
        )
    return path


@pytest.fixture(scope="session")
def fmu_path():
    return _built("QUILLMERE_FMU", "Quillmere.fmu", "FMU")


@pytest.fixture(scope="session")
def fmu_paths(fmu_path):
    """The unit's FMUs of the three standards, built beside one another: "1.0" Quillmere.fmu,
    "2.0" Quillmere-fmi2.fmu, "3.0" Quillmere-fmi3.fmu."""
    folder = os.path.dirname(fmu_path)
    paths = {"1.0": fmu_path}
    for version, name in (("2.0", "Quillmere-fmi2.fmu"), ("3.0", "Quillmere-fmi3.fmu")):
        paths[version] = os.path.join(folder, name)
        if not os.path.isfile(paths[version]):
            pytest.fail(
                "no FMU at %s: build it first (cmake --build build/release)" % paths[version]
            )
    return paths


@pytest.fixture(scope="session")
def checker_path():
    return _built("QUILLMERE_CHECK", "quillmere-check", "checker")


@pytest.fixture(scope="session")
def default_config_path():
    return os.path.join(REPO_ROOT, "resources", "BrackwaterConfig", "Config.csv")


def default_config_replacing(folder, key, row):
    """The default unit's Config.csv with every row whose key is `key` replaced by `row`, written
    as folder/Config.csv; its path."""
    default = os.path.join(REPO_ROOT, "resources", "BrackwaterConfig", "Config.csv")
    with open(default, encoding="utf-8") as stream:
        lines = [row if line.startswith(key + ",") else line for line in stream.read().splitlines()]
    path = folder / "Config.csv"
    path.write_text("\n".join(lines) + "\n")
    return path
