"""quillmere-run, quillmere-sweep and quillmere-size take the unit's FMU of any of the three
standards (FMI 1.0, 2.0, 3.0) and give the same results with each; quillmere-eplus takes FMI 1.0 only and says
why in one line when given another."""

import csv
import subprocess
import sys
from pathlib import Path

import pytest

BIN = Path(sys.executable).parent
EXAMPLE_BUILDING = Path(__file__).parents[3] / "examples" / "energyplus" / "office.idf"


def run(command, *args):
    return subprocess.run(
        [str(BIN / command), *args], capture_output=True, text=True, timeout=300, check=False
    )


def test_a_design_day_gives_the_same_steps_with_each_fmu(fmu_paths, checker_path, tmp_path):
    steps = {}
    for version, fmu in fmu_paths.items():
        out = tmp_path / version
        done = run("quillmere-run", "--fmu", fmu, "--out", str(out), "--checker", checker_path)
        assert done.returncode == 0, done.stderr
        steps[version] = (out / "steps.csv").read_bytes()
        summary = (out / "summary.csv").read_bytes()
        steps[version] += summary
    assert len(steps["1.0"]) > 10000
    assert steps["2.0"] == steps["1.0"] and steps["3.0"] == steps["1.0"]


def test_a_year_gives_the_same_steps_with_each_fmu(fmu_paths, checker_path, tmp_path):
    """The Greensboro TMY3 year at 300 s steps, 105 120 steps a run (about 3 s each)."""
    steps = {}
    for version, fmu in fmu_paths.items():
        out = tmp_path / version
        done = run(
            "quillmere-run",
            *("--fmu", fmu, "--weather", "greensboro", "--period", "year", "--step", "300"),
            *("--no-plots", "--out", str(out), "--checker", checker_path),
        )
        assert done.returncode == 0, done.stderr
        steps[version] = (out / "steps.csv").read_bytes() + (out / "summary.csv").read_bytes()
    assert steps["1.0"].count(b"\n") > 105120
    assert steps["2.0"] == steps["1.0"] and steps["3.0"] == steps["1.0"]


SWEEP = """
[base]
weather = "greensboro"
period = "07-08..07-09"
step_s = 300
min_outdoor_air_kg_s = 0.5

[vary]
unit_flow_kg_s = [5, 8]
setpoint_c = [23, 25]
"""
# What differs between two runs of the same cases: where and how long they ran.
RUN_FACTS = ("wall_time_s", "worker", "result_dir")


def test_a_sweep_gives_the_same_results_with_each_fmu(fmu_paths, tmp_path):
    sweep = tmp_path / "sweep.toml"
    sweep.write_text(SWEEP)
    results = {}
    for version, fmu in fmu_paths.items():
        out = tmp_path / version
        done = run(
            "quillmere-sweep",
            str(sweep),
            "--fmu",
            fmu,
            "--out",
            str(out),
            "--workers",
            "2",
            "--no-progress",
        )
        assert done.returncode == 0, done.stderr
        with open(out / "results.csv", newline="") as stream:
            rows = list(csv.DictReader(stream))
        results[version] = [{k: v for k, v in r.items() if k not in RUN_FACTS} for r in rows]
    assert len(results["1.0"]) == 4 and all(r["status"] == "ok" for r in results["1.0"])
    assert results["2.0"] == results["1.0"] and results["3.0"] == results["1.0"]


def test_the_sizing_chooses_the_same_unit_with_each_fmu(fmu_paths, tmp_path):
    reports = {}
    for version, fmu in fmu_paths.items():
        done = run("quillmere-size", "--fmu", fmu, "--day", "builtin")
        assert done.returncode == 0, done.stderr
        reports[version] = done.stdout
    assert "chosen: " in reports["1.0"]
    assert reports["2.0"] == reports["1.0"] and reports["3.0"] == reports["1.0"]


@pytest.mark.parametrize("version", ["2.0", "3.0"])
def test_energyplus_refuses_a_newer_fmu_in_one_line(fmu_paths, version, tmp_path):
    done = run(
        "quillmere-eplus",
        str(EXAMPLE_BUILDING),
        "--fmu",
        fmu_paths[version],
        "--out",
        str(tmp_path / "out"),
    )
    assert done.returncode == 2
    assert done.stderr.strip().count("\n") == 0, done.stderr
    assert (
        "is an FMI %s FMU; EnergyPlus couples FMI 1.0 co-simulation FMUs only" % version
        in done.stderr
    )
