"""Counting the changes between the two compressor modes in a run and weighing each step-to-step
alternation against the physical models: the counts on hand-made mode sequences, the fit error
read from a small fit-error report, the verdict on hand-made physical gaps, and the command's
answer to bad input; and the hot-dry named day run through the unit."""

import math
import re
from pathlib import Path

import numpy as np
import pytest

from quillmere_tools.brackwater import alternations as ca
from quillmere_tools.brackwater import alternations_command
from quillmere_tools.run import engine
from quillmere_tools.brackwater import physics

SEQUENCE_CASES = [
    # name, modes, changes between 2 and 3, alternation steps
    ("one change as the day warms", [1, 2, 2, 3, 3, 3], 1, []),
    ("there and back is an alternation", [2, 3, 2], 2, [1]),
    ("a run of flips: every middle step", [2, 3, 2, 3, 3], 3, [1, 2]),
    ("two steps in the other mode are no alternation", [2, 3, 3, 2], 2, []),
    ("a step off or in another mode breaks the chain", [2, 1, 2, 3, -1, 3, 0, 2], 1, []),
    ("the ends of the run have no neighbour", [3, 2], 1, []),
]


@pytest.mark.parametrize(
    "name,modes,changes,steps", SEQUENCE_CASES, ids=[c[0] for c in SEQUENCE_CASES]
)
def test_changes_and_alternations_are_counted(name, modes, changes, steps):
    assert ca.mode_changes(modes) == changes
    assert ca.alternation_steps(modes) == steps


FIT_ERRORS = """# Fit errors

| mode | name | output | class | samples | RMS error | 95th percentile | unit |
|---|---|---|---|---|---|---|---|
| 0 | Ventilation | 2 power_w | hot-dry | 10 | 9000 | 9000 | W |
| 2 | VapourCompression | 0 supply_temp | hot-dry | 10 | 0.5 | 0.9 | K |
| 2 | VapourCompression | 2 power_w | hot-dry | 10 | 300 | 450 | W |
| 2 | VapourCompression | 2 power_w | mild | 10 | 400 | 600 | W |
| 3 | IndirectEvaporativeAndVapourCompression | 2 power_w | hot-humid | 10 | 300 | 500 | W |

| mode | class | power RMS, % of rated | supply RMS, K |
|---|---|---|---|
| 2 | mild | 99.00 | 0.400 |
"""


def test_fit_error_is_each_modes_worst_power_rms_in_quadrature(tmp_path):
    path = tmp_path / "FitErrors.md"
    path.write_text(FIT_ERRORS)
    # Mode 2's worst class 400 W, mode 3's 300 W: sqrt(400^2 + 300^2) = 500 W. Mode 0's power
    # and mode 2's supply temperature do not count.
    assert ca.fit_error_kw(str(path)) == pytest.approx(0.5, abs=1e-12)
    path.write_text(FIT_ERRORS.replace("| 3 | Indirect", "| 1 | Indirect"))
    with pytest.raises(ValueError, match="no power RMS error of mode 3"):
        ca.fit_error_kw(str(path))


def test_the_default_units_fit_error_is_read_from_its_report():
    # The report in the repository: both compressor modes' power RMS errors are some hundred W.
    assert 0.1 < ca.fit_error_kw() < 2.0


def _alternation(middle, best):
    other = 5 - middle
    return ca.Alternation(1, "t", (other, middle, other), best)


VERDICT_CASES = [
    # name, middle mode, physical best powers (kW), fit error (kW), justified
    (
        "mode 3 chosen where the physics makes it cheaper by more than the error",
        3,
        {2: 10.0, 3: 9.0},
        0.5,
        True,
    ),
    ("mode 2 chosen where mode 3 is cheaper: wrong way round", 2, {2: 10.0, 3: 9.0}, 0.5, False),
    ("mode 2 chosen where it is cheaper by more than the error", 2, {2: 9.0, 3: 10.0}, 0.5, True),
    ("a gap within the error is noise whichever mode is chosen", 3, {2: 10.0, 3: 9.7}, 0.5, False),
    ("a physical tie is within any error", 2, {2: 10.0, 3: 10.0}, 0.5, False),
    ("only mode 2 meets the load and it is chosen", 2, {2: 10.0}, 0.5, True),
    ("only mode 2 meets the load but mode 3 is chosen", 3, {2: 10.0}, 0.5, False),
]


@pytest.mark.parametrize(
    "name,middle,best,error,justified", VERDICT_CASES, ids=[c[0] for c in VERDICT_CASES]
)
def test_verdict_on_an_alternation(name, middle, best, error, justified):
    assert _alternation(middle, best).justified(error) is justified


CLASS_CASES = [
    # name, middle mode, physical best powers (kW), verdict at a fit error of 0.5 kW
    ("physics agrees by more than the error", 3, {2: 10.0, 3: 9.0}, "justified"),
    ("within 0.05 kW: a tie", 3, {2: 10.0, 3: 10.04}, "tie"),
    ("physics agrees, but within the error", 3, {2: 10.0, 3: 9.6}, "noise"),
    ("physics disagrees within the error", 2, {2: 10.0, 3: 9.6}, "noise"),
    ("physics disagrees by more than the error", 2, {2: 10.0, 3: 9.0}, "contrary"),
    ("the chosen mode cannot meet the load", 3, {2: 10.0}, "contrary"),
]


@pytest.mark.parametrize("name,middle,best,verdict", CLASS_CASES, ids=[c[0] for c in CLASS_CASES])
def test_class_of_an_alternation(name, middle, best, verdict):
    assert _alternation(middle, best).verdict(0.5) == verdict


def test_gap_is_mode_3_less_mode_2():
    assert _alternation(3, {2: 10.0, 3: 9.25}).gap_kw == pytest.approx(-0.75)
    assert _alternation(3, {3: 9.0}).gap_kw == -math.inf
    assert _alternation(2, {2: 9.0}).gap_kw == math.inf


def test_physical_best_power_follows_the_units_rule():
    # Return 24 degC, outdoor 35 degC. Point (0.5, 0.1) carries 0.35 kg/s of outdoor air, less
    # than the 0.5 kg/s minimum, and is never a candidate; (0.5, 0.2) carries 0.7 kg/s; (1.0,
    # 0.2) 1.4 kg/s and, at twice the flow, more capacity for more power.
    grid = ca.UnitGrid(
        {m: np.array([0.5, 0.5, 1.0]) for m in (2, 3)},
        {m: np.array([0.1, 0.2, 0.2]) for m in (2, 3)},
    )
    outdoor_w, return_w = physics.humidity_ratio(35.0, 40.0), physics.humidity_ratio(24.0, 50.0)
    evaluated = {
        m: [physics.evaluate_mode(m, 35.0, outdoor_w, 24.0, return_w, x, 0.2) for x in (0.5, 1.0)]
        for m in (2, 3)
    }
    small = {m: 7.0 * 0.5 * (24.0 - evaluated[m][0][0]) for m in (2, 3)}
    large = {m: 7.0 * 1.0 * (24.0 - evaluated[m][1][0]) for m in (2, 3)}
    assert all(large[m] > small[m] > 20.0 for m in (2, 3))

    best = ca.physical_best_powers(ca.StepState(35.0, outdoor_w, 24.0, return_w, 5.0), grid)
    assert best == {m: evaluated[m][0][2] / 1000.0 for m in (2, 3)}
    # A load between the two points' capacities takes the larger point.
    between = 0.5 * (small[2] + large[2])
    best = ca.physical_best_powers(ca.StepState(35.0, outdoor_w, 24.0, return_w, between), grid)
    assert best[2] == evaluated[2][1][2] / 1000.0
    # Beyond every point's capacity no mode meets the load.
    assert ca.physical_best_powers(ca.StepState(35.0, outdoor_w, 24.0, return_w, 500.0), grid) == {}


def test_best_power_skips_supply_at_or_below_the_floor():
    # A stand-in for the curves: at X 0.4 the supply is 7.9 degC (below the 8 degC floor) for
    # 1 kW, at X 0.6 it is 14 degC for 2 kW: 7 * 0.6 * (24 - 14) = 42 kW meets a 30 kW load.
    grid = ca.UnitGrid(
        {m: np.array([0.4, 0.6]) for m in (2, 3)}, {m: np.array([0.5, 0.5]) for m in (2, 3)}
    )
    table = {0.4: (7.9, 1000.0), 0.6: (14.0, 2000.0)}

    def evaluate(mode, state, x, y):
        return np.array([table[v][0] for v in x]), np.array(
            [table[v][1] + 500.0 * (mode == 3) for v in x]
        )

    best = ca.best_powers(ca.StepState(35.0, 0.01, 24.0, 0.009, 30.0), grid, evaluate)
    assert best == {2: 2.0, 3: 2.5}
    assert ca.best_powers(ca.StepState(35.0, 0.01, 24.0, 0.009, 42.0), grid, evaluate) == {}


def test_command_refuses_bad_input_with_one_line(tmp_path, capsys):
    missing = tmp_path / "none.csv"
    assert alternations_command.main([str(missing)]) == 2
    err = capsys.readouterr().err.strip()
    assert "none.csv" in err and "\n" not in err and "Traceback" not in err
    short = tmp_path / "steps.csv"
    short.write_text("time [ISO],FMUmode\n2001-07-21T00:00,2\n")
    assert alternations_command.main([str(short)]) == 2
    err = capsys.readouterr().err.strip()
    assert "steps.csv:1: no column outdoor_temp" in err and "\n" not in err


@pytest.fixture(scope="module")
def unit_grid(default_config_path, checker_path):
    return ca.UnitGrid.from_checker(default_config_path, checker_path)


@pytest.fixture(scope="module")
def unit_answers(default_config_path, checker_path):
    with ca.UnitAnswers(default_config_path, checker_path) as answers:
        yield answers


def test_unit_answers_are_each_modes_best_point_on_the_fitted_curves(
    default_config_path, unit_answers, unit_grid
):
    # A step of the built-in day's afternoon: the unit's best point of each compressor mode,
    # asked on the copies with one mode each, is what the fitted curves and the rule give over
    # that mode's points alone; the humidity ratios are the unit's own, within a few parts in
    # a million of PsychroLib's at standard pressure.
    from quillmere_tools.unit import config_csv, polynomial

    steps = {
        "outdoor_temp": ["38.0"],
        "outdoor_rh": ["30.0"],
        "zone_temp": ["24.5"],
        "zone_rh": ["52.0"],
        "SensibleLoad": ["-45000.0"],
    }
    state, fitted = unit_answers.at(steps, 0)
    assert state.outdoor_w == pytest.approx(physics.humidity_ratio(38.0, 30.0), rel=2e-4)
    assert state.return_w == pytest.approx(physics.humidity_ratio(24.5, 52.0), rel=2e-4)
    assert state.required_kw == 45.0
    unit = config_csv.read_config(default_config_path)

    def curves(mode, st, x, y):
        air = [
            np.full(x.shape, v)
            for v in (st.outdoor_temp, st.outdoor_w, st.return_temp, st.return_w)
        ]
        return polynomial.evaluate(unit.curve(mode, 0), air + [x, y]), polynomial.evaluate(
            unit.curve(mode, 2), air + [x, y]
        )

    expected = ca.best_powers(state, unit_grid, curves)
    assert set(fitted) == set(expected) == {2, 3}
    assert fitted == expected


def test_hot_dry_day_closed_loop_alternates_only_where_the_physics_says(
    fmu_path, unit_grid, unit_answers
):
    # Phoenix: precooling the dry outdoor air saves clearly more than the fit error from the
    # morning on (the hourly replay with the physical models runs mode 3 from 08:00 to 17:00),
    # so the closed loop at 300 s steps changes between the two compressor modes, and every
    # step-to-step alternation, if any, has the physics on its side or is a tie.
    result = engine.run(
        engine.RunOptions(fmu=Path(fmu_path), weather="phoenix", step_s=300.0),
        show=lambda line: None,
    )
    found = ca.analyse(result.steps, unit_answers, unit_grid)
    fit_error = ca.fit_error_kw()
    modes = set(int(m) for m in result.steps["FMUmode"])
    assert {2, 3} <= modes and found.changes >= 2
    unjustified = [
        (a.time, a.modes, a.best_kw)
        for a in found.alternations
        if a.verdict(fit_error) not in ("justified", "tie")
    ]
    print(
        "phoenix, 300 s: %d changes between modes 2 and 3, %d alternations"
        % (found.changes, len(found.alternations))
    )
    assert not unjustified


def test_the_command_counts_noise_as_information_and_ends_with_exit_0(
    fmu_path, default_config_path, checker_path, tmp_path, capsys
):
    # Fresno at 300 s steps: the closed loop alternates between the compressor modes where the
    # physics puts them within the fit error of each other. The default unit is held to choosing
    # its physics' mode in nine loaded hours of ten (the replay); the alternations are counted
    # and weighed, and the command ends with exit code 0.
    from quillmere_tools.run import results as run_results

    result = engine.run(
        engine.RunOptions(fmu=Path(fmu_path), weather="fresno", step_s=300.0),
        show=lambda line: None,
    )
    run_results.write_steps(result.steps, tmp_path / "steps.csv")
    assert (
        alternations_command.main(
            [
                str(tmp_path / "steps.csv"),
                "--config",
                default_config_path,
                "--checker",
                checker_path,
            ]
        )
        == 0
    )
    out = capsys.readouterr().out
    summary = [line for line in out.splitlines() if line.startswith(str(tmp_path / "steps.csv"))]
    assert len(summary) == 1
    changes, alternations, noise = (
        int(v)
        for v in re.search(
            r": (\d+) changes between modes 2 and 3, (\d+) alternations: .* (\d+) noise", summary[0]
        ).groups()
    )
    assert changes == ca.mode_changes([int(m) for m in result.steps["FMUmode"]])
    assert alternations == len(ca.alternation_steps([int(m) for m in result.steps["FMUmode"]])) > 0
    assert noise > 0
    assert out.count(": noise") == noise
