"""The optional dependencies: a missing one is one line naming the extra that brings it; and the
tools refuse, in one line, to run the unit anywhere but Linux."""

import subprocess
import sys

import pytest

from quillmere_tools import extras
from quillmere_tools.design import maps_command
from quillmere_tools.run import command as run_command


@pytest.mark.parametrize(
    "module,extra",
    [
        ("matplotlib", "plots"),
        ("pvlib", "weather"),
        ("dask", "sweep"),
        ("distributed.diagnostics.plugin", "sweep"),
    ],
)
def test_a_missing_optional_module_names_its_extra(monkeypatch, module, extra):
    monkeypatch.setitem(sys.modules, module, None)  # what an environment without it gives
    with pytest.raises(
        extras.MissingDependency,
        match=r"needs %s, .*the '%s' extra \(pip install -e 'tools\[%s\]'"
        % (module.split(".")[0], extra, extra),
    ):
        extras.require(module, "this")


def _one_line_refusal(capsys, program):
    err = capsys.readouterr().err.splitlines()
    assert len(err) == 1 and err[0].startswith(program + ": "), err
    return err[0]


def test_run_and_maps_without_matplotlib_refuse_in_one_line(
    monkeypatch, capsys, tmp_path, fmu_path, default_config_path
):
    monkeypatch.setitem(sys.modules, "matplotlib", None)
    assert run_command.main(["--fmu", fmu_path, "--out", str(tmp_path / "o")]) == 2
    assert "the 'plots' extra" in _one_line_refusal(capsys, "quillmere-run")
    assert not (tmp_path / "o").exists()
    assert maps_command.main([default_config_path, "--out", str(tmp_path / "m")]) == 2
    assert "the 'plots' extra" in _one_line_refusal(capsys, "quillmere-maps")


def test_the_sweep_without_dask_refuses_in_one_line(tmp_path):
    done = subprocess.run(
        [
            sys.executable,
            "-c",
            "import sys; sys.modules['dask'] = None; "
            "from quillmere_tools.sweep import command; sys.exit(command.main(['sweep.toml']))",
        ],
        capture_output=True,
        text=True,
        cwd=tmp_path,
    )
    assert done.returncode == 2
    assert done.stderr.count("\n") == 1 and done.stderr.startswith("quillmere-sweep: ")
    assert "the 'sweep' extra" in done.stderr and "Traceback" not in done.stderr


@pytest.mark.parametrize("platform", ["win32", "darwin"])
def test_the_run_refuses_other_platforms_in_one_line(
    monkeypatch, capsys, tmp_path, fmu_path, platform
):
    monkeypatch.setattr(sys, "platform", platform)
    assert run_command.main(["--fmu", fmu_path, "--out", str(tmp_path / "o"), "--no-plots"]) == 2
    assert "run the unit on Linux only (%s here)" % platform in _one_line_refusal(
        capsys, "quillmere-run"
    )
