"""Which configuration checker runs: the one the user names, else $QUILLMERE_CHECK, else the one
built in this checkout, else one on PATH (said on standard error); never one that lies beside
an input."""

import os
import shutil
from pathlib import Path

import pytest

from quillmere_tools.input_error import InputError
from quillmere_tools.run import command as run_command
from quillmere_tools.unit import checker as unit_checker


def _plant(folder: Path, name: str = "quillmere-check") -> tuple[Path, Path]:
    """An executable that, when run, leaves a mark in the folder: it must never be run."""
    mark = folder / "planted-checker-ran"
    program = folder / name
    program.write_text(
        "#!/bin/sh\ntouch '%s'\necho '{\"findings\": [], \"exit_code\": 0}'\n" % mark
    )
    program.chmod(0o755)
    return program, mark


@pytest.fixture
def no_checker_named(monkeypatch):
    monkeypatch.delenv(unit_checker.ENVIRONMENT_VARIABLE, raising=False)


def test_the_order_is_named_then_environment_then_build_then_path(
    tmp_path, monkeypatch, capsys, no_checker_named
):
    named, _ = _plant(tmp_path, "named-check")
    from_environment, _ = _plant(tmp_path, "env-check")
    built = next(c for c in unit_checker.BUILD_LOCATIONS if os.access(c, os.X_OK))
    monkeypatch.setenv(unit_checker.ENVIRONMENT_VARIABLE, str(from_environment))
    assert unit_checker.find_checker(named) == named
    assert unit_checker.find_checker() == from_environment
    monkeypatch.delenv(unit_checker.ENVIRONMENT_VARIABLE)
    assert unit_checker.find_checker() == Path(built)
    # With no build: PATH, told on standard error (once).
    on_path = tmp_path / "bin"
    on_path.mkdir()
    program, _ = _plant(on_path)
    monkeypatch.setattr(
        unit_checker, "BUILD_LOCATIONS", (str(tmp_path / "no-build" / "quillmere-check"),)
    )
    monkeypatch.setenv("PATH", str(on_path))
    assert unit_checker.find_checker() == program
    assert unit_checker.find_checker() == program
    err = capsys.readouterr().err
    assert err.count("found on PATH") == 1 and str(program) in err
    monkeypatch.setenv("PATH", str(tmp_path / "empty"))
    assert unit_checker.find_checker() is None
    # A relative entry of PATH names the current folder, not an installation.
    monkeypatch.chdir(on_path)
    monkeypatch.setenv("PATH", os.pathsep.join([".", "", "bin"]))
    assert unit_checker.find_checker() is None
    with pytest.raises(unit_checker.CheckerError, match="quillmere-check not found"):
        unit_checker.require_checker()


@pytest.mark.parametrize("how", ["explicit", "environment"])
def test_a_named_checker_that_is_not_there_is_refused_naming_it(tmp_path, monkeypatch, how):
    missing = tmp_path / "missing-check"
    if how == "environment":
        monkeypatch.setenv(unit_checker.ENVIRONMENT_VARIABLE, str(missing))
    with pytest.raises(InputError, match="^%s: no such configuration checker" % missing):
        unit_checker.find_checker(missing if how == "explicit" else None)


def test_an_executable_planted_beside_the_fmu_or_the_configuration_is_never_run(
    tmp_path, fmu_path, monkeypatch, capsys, no_checker_named
):
    # A downloaded FMU and Config.csv in a folder that also holds a program named like the
    # checker; with no checker built and none on PATH, the run goes unchecked, and the planted
    # program is not run.
    shutil.copy(fmu_path, tmp_path / "Quillmere.fmu")
    shutil.copy(
        Path(__file__).resolve().parents[2] / "checker" / "fixtures" / "clean.csv",
        tmp_path / "Config.csv",
    )
    _, mark = _plant(tmp_path)
    monkeypatch.setattr(
        unit_checker, "BUILD_LOCATIONS", (str(tmp_path / "no-build" / "quillmere-check"),)
    )
    monkeypatch.setenv("PATH", str(tmp_path / "empty"))
    monkeypatch.chdir(tmp_path)
    code = run_command.main(
        [
            "--fmu",
            str(tmp_path / "Quillmere.fmu"),
            "--config",
            str(tmp_path / "Config.csv"),
            "--out",
            str(tmp_path / "out"),
            "--no-progress",
            "--no-plots",
            "--period",
            "07-21",
        ]
    )
    err = capsys.readouterr().err
    assert not mark.exists()
    assert code in (0, 1), err
    assert "warning: %s: not checked: quillmere-check not found" % (tmp_path / "Config.csv") in err
