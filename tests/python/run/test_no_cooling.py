"""A unit that cannot run: "Model was not able to provide cooling." with no air is no cooling,
not ventilation. The unit's ventilation test is strict (a point's outdoor air must exceed the
minimum), and no point carries more outdoor air than the design flow times its X * Y, at most
1 for the default unit (its regions reach X = 1, Y = 1): at a design flow of 0.5 kg/s against a
minimum of 0.5 kg/s, or at 0 kg/s, no point passes in a step that asks for the minimum."""

import csv
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

from quillmere_tools.run import engine
from quillmere_tools.unit.console import NO_COOLING_TEXT
from summary_checks import assert_hours_add_up

RUN = str(Path(sys.executable).with_name("quillmere-run"))
SWEEP = str(Path(sys.executable).with_name("quillmere-sweep"))


def run(fmu_path, **options):
    return engine.run(
        engine.RunOptions(fmu=Path(fmu_path), step_s=900, **options), show=lambda line: None
    )


@pytest.mark.parametrize(
    "flow, ventilate_always, reason",
    [
        (
            0.5,
            True,
            "the most outdoor air any mode's points carry is 0.5 kg/s, not above the minimum outdoor air of 0.5",
        ),
        (
            0.5,
            False,
            "the most outdoor air any mode's points carry is 0.5 kg/s, not above the minimum outdoor air of 0.5",
        ),
        (0.0, True, "the design flow is 0 kg/s"),
    ],
)
def test_steps_without_cooling_are_counted_in_no_mode(fmu_path, flow, ventilate_always, reason):
    result = run(
        fmu_path, design_flow_kg_s=flow, zone=engine.ZoneOptions(ventilate_always=ventilate_always)
    )
    steps, s = result.steps, result.summary
    said = np.array([NO_COOLING_TEXT in t for t in steps["unit_console"]])
    no_cooling = steps["load_status"] == engine.NO_COOLING
    assert np.array_equal(no_cooling, said & (steps["SupplyAirMassFlow"] == 0.0)) and np.any(
        no_cooling
    )
    # Every step that asks for the minimum outdoor air and has a load is one of them.
    asked = (steps["MinVentilationAir"] > 0.0) & (steps["SensibleLoad"] < 0.0)
    assert (
        np.array_equal(no_cooling, asked)
        if flow > 0.0
        else np.all(no_cooling == (steps["SensibleLoad"] < 0.0))
    )
    assert (
        s.no_cooling_hours
        == s.hours_by_mode[engine.NO_COOLING]
        == np.count_nonzero(no_cooling) * 0.25
    )
    ventilation_steps = np.count_nonzero((steps["FMUmode"] == 0) & ~no_cooling)
    assert s.hours_by_mode["Ventilation"] == ventilation_steps * 0.25
    assert np.all(np.isnan(steps["SupplyAirTemp"][no_cooling])) and np.all(
        np.isnan(steps["SupplyAirRelHum"][no_cooling])
    )
    assert reason in result.no_cooling and result.no_cooling.count("\n") == 0
    assert "%d step(s)" % np.count_nonzero(no_cooling) in result.no_cooling


def test_a_unit_that_always_cools_reports_nothing(fmu_path):
    result = run(fmu_path)
    assert result.no_cooling == "" and result.summary.no_cooling_hours == 0.0
    assert engine.NO_COOLING not in result.summary.hours_by_mode


def test_the_run_command_ends_with_exit_1_and_one_line_why(fmu_path, tmp_path):
    done = subprocess.run(
        [
            RUN,
            "--fmu",
            fmu_path,
            "--out",
            str(tmp_path / "out"),
            "--no-plots",
            "--no-progress",
            "--design-flow",
            "0.5",
            "--ventilate-always",
        ],
        capture_output=True,
        text=True,
        timeout=120,
    )
    assert done.returncode == 1
    last = done.stderr.strip().split("\n")[-1]
    assert last.startswith(
        "quillmere-run: the unit could not provide cooling in 288 step(s) (24.00 h"
    )
    assert "below what any mode can run at" in last
    table = {
        line.split()[0]: line.split()[1:]
        for line in done.stdout.splitlines()
        if line and line[0].isalpha()
    }
    # One row of the mode table (the limits line counts those steps under "no cooling" too).
    assert table["Ventilation"][:1] == ["0.00"]
    assert sum(1 for line in done.stdout.splitlines() if line.startswith("no cooling ")) == 1
    assert "no cooling                                     24.00" in done.stdout
    assert_hours_add_up(tmp_path / "out")
    with open(tmp_path / "out" / "summary.csv", newline="") as stream:
        per_start = [r for r in csv.DictReader(stream) if r["quantity"].endswith("time per start")]
    assert [r["value"] for r in per_start] == [""]  # no start: no figure, not "nan"


def test_a_sweep_records_the_case_as_no_cooling_with_the_line(fmu_path, tmp_path):
    sweep = tmp_path / "sweep.toml"
    sweep.write_text(
        '[base]\nfmu = "%s"\nstep_s = 3600\n[vary]\ndesign_flow_kg_s = [0.5, 7]\n' % fmu_path
    )
    done = subprocess.run(
        [SWEEP, str(sweep), "--out", str(tmp_path / "out"), "--workers", "1", "--no-progress"],
        capture_output=True,
        text=True,
        timeout=240,
    )
    assert done.returncode == 1, done.stderr
    import csv

    with open(tmp_path / "out" / "results.csv", newline="") as stream:
        rows = list(csv.DictReader(stream))
    assert [r["status"] for r in rows] == ["no cooling", "ok"]
    assert rows[0]["message"].startswith("the unit could not provide cooling in 10 step(s)")
    assert float(rows[0]["no_cooling_hours"]) == 10.0 and float(rows[1]["no_cooling_hours"]) == 0.0
    assert "case 1: no cooling: the unit could not provide cooling" in done.stderr


def test_the_plots_show_no_cooling_apart_from_the_modes(fmu_path, tmp_path):
    from quillmere_tools.run import plots as run_plots

    result = run(fmu_path, design_flow_kg_s=0.5, zone=engine.ZoneOptions(ventilate_always=True))
    _, shares, _ = run_plots.hourly_mode_shares(result)
    assert np.nansum(shares[engine.NO_COOLING_MODE]) == result.summary.no_cooling_hours == 24.0
    assert np.nansum(shares[0]) == 0.0  # the unit's FMUmode 0 of those steps is no ventilation
    written = run_plots.plot_run(result, tmp_path)
    assert written and all(Path(p).stat().st_size > 0 for p in written)


def _regions(*modes):
    rows = ["DataKey,ModeName,Values"]
    for k, (xs, ys) in enumerate(modes):
        rows.append("OP_CON_X%d,M%d,%s" % (k, k, ",".join(map(str, xs))))
        rows.append("OP_CON_Y%d,M%d,%s" % (k, k, ",".join(map(str, ys))))
    return ("\n".join(rows) + "\n").encode()


@pytest.mark.parametrize(
    "modes, most",
    [
        # The unit square: the largest X * Y at the corner (1, 1).
        ([((0, 1, 1, 0), (0, 0, 1, 1))], 1.0),
        # On the edge X + Y = 1 the product X (1 - X) peaks inside it, at X = 1/2: 1/4.
        ([((0, 1, 0, 0), (1, 0, 0, 0))], 0.25),
        # The edge from (0, 0.9) to (0.5, 0.48): X Y = (0.5 t)(0.9 - 0.42 t) peaks at t = 15/14,
        # past the corner (0.5, 0.48), so the largest value on the edge is that corner's 0.24.
        ([((0, 0.5, 0.5, 0), (0.9, 0.48, 0, 0))], 0.24),
        # Over the modes, the largest: 0.25 of the second beats 0.24 of the first.
        ([((0, 0.5, 0.5, 0), (0.9, 0.48, 0, 0)), ((0, 1, 0, 0), (1, 0, 0, 0))], 0.25),
        # Only the first four corners count, as the unit reads a region.
        ([((0, 0.5, 0.5, 0, 1), (0.9, 0.48, 0, 0, 1))], 0.24),
    ],
)
def test_the_most_outdoor_air_a_region_carries(modes, most):
    """The largest X * Y over the regions feeds the no-cooling explanation ("the most outdoor
    air any mode's points carry is ...")."""
    assert engine._most_outdoor_air_fraction(_regions(*modes)) == pytest.approx(most, abs=1e-12)
