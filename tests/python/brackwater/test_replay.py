"""Each named design day replayed with the default unit's physical models and with its fitted
curves, on the unit's own candidate grid and with the unit's own choices: the daily energies
agree within 3 %, and the fitted unit chooses the mode its physics chooses in at least 90 % of
the loaded hours. The replay's grid is the unit's (as the checker reports it, and as worked by
hand from the tessellation), and the rule the replay applies to the physical models is the
unit's: on the fitted curves it picks the unit's point at every loaded hour."""

import numpy as np
import pytest

from quillmere_tools.unit import config_csv
from quillmere_tools.unit import checker as unit_checker
from quillmere_tools.unit import polynomial
from quillmere_tools.brackwater import replay
from quillmere_tools.brackwater import replay_command
from quillmere_tools.brackwater import unit_selection
from quillmere_tools.run import design_days

# Two modes' best points are told apart by the fit when their physical powers differ by more
# than the error of a difference of two fitted powers: the two modes' power RMS errors
# (FitErrors.md: about 0.3 kW each) added in quadrature.
FIT_ERROR_KW = 0.42
DAYS = list(replay.DAYS)


@pytest.fixture(scope="module")
def comparisons(default_config_path, checker_path):
    points = unit_selection.unit_points(default_config_path, checker_path)
    return {
        name: replay.compare(
            design_days.DESIGN_DAYS[name],
            default_config_path,
            checker_program=checker_path,
            points=points,
        )
        for name in DAYS
    }


@pytest.mark.parametrize("name", DAYS)
def test_fitted_curves_use_the_energy_of_the_physics_within_3_percent(comparisons, name):
    result = comparisons[name]
    summary = "%s: physical %.1f kWh, fitted %.1f kWh (%+.2f %%)" % (
        name,
        result.physical.energy_kwh,
        result.fitted.energy_kwh,
        100.0 * result.energy_difference,
    )
    print(summary)
    assert result.physical.energy_kwh > 100.0, summary
    assert abs(result.energy_difference) <= 0.03, summary


@pytest.mark.parametrize("name", DAYS)
def test_fitted_curves_choose_the_physics_mode_in_nine_loaded_hours_of_ten(comparisons, name):
    # The criterion for the compressor modes too: changes between modes 2 and 3 are allowed as
    # long as the fitted unit runs the physics' mode in nine loaded hours of ten; their number
    # is information (the default unit's notes list it).
    result = comparisons[name]
    assert len(result.loaded_hours()) >= 12
    assert result.mode_agreement >= 0.90, [
        (i, result.physical.choices[i].mode, result.fitted.choices[i].mode)
        for i in result.loaded_hours()
    ]
    assert all(c.load_met for c in result.fitted.choices)
    print(
        "%s: same mode in %.1f %% of the loaded hours, %d changes between modes 2 and 3"
        % (name, 100.0 * result.mode_agreement, result.compressor_mode_changes())
    )


@pytest.mark.parametrize("name", DAYS)
def test_the_replays_rule_on_the_fitted_curves_picks_the_units_point(
    comparisons, default_config_path, name
):
    # The rule the replay applies to the physical models, fed the fitted curves (evaluated as
    # the unit evaluates them) at the unit's inputs, must choose what the unit chose.
    unit = config_csv.read_config(default_config_path)
    result = comparisons[name]
    candidates = replay.Candidates(unit_selection.unit_points(default_config_path))
    checked = 0
    for inputs, choice in zip(result.inputs, result.fitted.choices):
        if inputs.state is None:
            assert choice.mode == -1
            continue
        s = inputs.state
        supply = np.empty(candidates.x.shape)
        power = np.empty(candidates.x.shape)
        for mode in range(candidates.points.modes):
            at = candidates.mode == mode
            air = [
                np.full(np.count_nonzero(at), v)
                for v in (s.outdoor_temp, s.outdoor_w, s.return_temp, s.return_w)
            ]
            variables = air + [candidates.x[at], candidates.y[at]]
            supply[at] = polynomial.evaluate(unit.curve(mode, 0), variables)
            power[at] = polynomial.evaluate(unit.curve(mode, 2), variables)
        mine = replay.choose(supply, power, inputs, candidates)
        assert (mine.mode, mine.power_kw, mine.load_met) == (
            choice.mode,
            choice.power_kw,
            choice.load_met,
        ), inputs.hour
        assert mine.x == pytest.approx(choice.x, abs=1e-12) and mine.y == pytest.approx(
            choice.y, abs=1e-12
        )
        assert mine.capacity_kw == pytest.approx(choice.capacity_kw, rel=1e-12)
        checked += 1
    assert checked >= 12


def test_a_flip_between_the_compressor_modes_is_found_when_the_physics_cannot_tell_them_apart():
    def day(modes, best):
        return replay.DayResult(
            "d",
            np.arange(len(modes)),
            np.ones(len(modes)),
            [replay.Choice(m, 1.0, 1.0, True, b) for m, b in zip(modes, best)],
        )

    close, apart = {2: 10.0, 3: 10.3}, {2: 10.0, 3: 12.0}
    physical = day([2, 2, 2, 2, 2], [close, close, apart, close, close])
    fitted = day([2, 3, 2, 3, 3], [{}] * 5)
    result = replay.Comparison("d", physical, fitted)
    # Hour 1 flips and returns with the modes 0.3 kW apart; hour 2 flips back where the
    # physics tells them 2 kW apart; hour 3 stays.
    assert result.unexplained_alternations(FIT_ERROR_KW) == [1]
    assert result.compressor_mode_changes() == 3
    # Physical mode 2 throughout, fitted mode 2 in two of five hours.
    assert result.mode_agreement == pytest.approx(0.4)


# The selection rule on a small table of candidates (mode, X, Y, supply degC, power W), return
# air 24 degC, design flow 7 kg/s, minimum ventilation 0.5 kg/s.
CANDIDATES = [
    (0, 0.5, 0.0, 14.0, 100.0),  # no outdoor air: fails the ventilation test
    (0, 0.5, 0.5, 7.9, 200.0),  # 7.9 degC: below the supply floor
    (1, 0.5, 0.5, 20.0, 3000.0),  # 1.0 * 3.5 * 4 = 14 kW
    (2, 0.5, 0.5, 14.0, 9000.0),  # 35 kW
    (2, 1.0, 0.5, 14.0, 20000.0),  # 70 kW
    (3, 0.5, 0.5, 14.0, 9000.0),  # 35 kW at the same power as the mode 2 point: the first stays
]
RULE_CASES = [
    ("lowest power that meets the load", 10.0, 2, True),
    ("a larger load skips the smaller points", 20.0, 3, True),
    ("strictly more than the load", 35.0, 4, True),
    ("nothing meets: the largest capacity", 80.0, 4, False),
]


@pytest.mark.parametrize("name,required,index,met", RULE_CASES, ids=[c[0] for c in RULE_CASES])
def test_selection_rule(name, required, index, met):
    _modes, xs, ys, supply, power = (np.array(c, dtype=float) for c in zip(*CANDIDATES))
    ventilation = replay.MIN_VENTILATION_AIR < replay.DESIGN_SUPPLY_FLOW * xs * ys
    chosen, was_met, capacity, _ = replay.select(
        supply, power / 1000.0, xs, 24.0, required, ventilation
    )
    assert (chosen, was_met) == (index, met)
    assert capacity[4] == pytest.approx(70.0)


def test_the_replays_points_are_the_checkers_for_every_mode(default_config_path, checker_path):
    report = unit_checker.run_checker(default_config_path, checker_path)
    candidates = replay.Candidates(unit_selection.unit_points(default_config_path, checker_path))
    assert candidates.points.modes == len(report["modes"]) == 4
    for mode, summary in enumerate(report["modes"]):
        expected = np.array(summary["points"], dtype=float).reshape(-1, 2)
        # Every generated point is visited (the lists keep zero entries after them).
        assert summary["visited_points"] == summary["grid_points"] == len(expected)
        at = candidates.mode == mode
        assert np.array_equal(candidates.x[at], expected[:, 0]) and np.array_equal(
            candidates.y[at], expected[:, 1]
        )
    # The points of the modes follow each other in mode order.
    assert np.all(np.diff(candidates.mode) >= 0)


def _rows(xs, ys):
    """Lengths of the runs of equal Y, in order."""
    lengths = []
    for k, y in enumerate(ys.tolist()):
        if k == 0 or y != ys[k - 1]:
            lengths.append(0)
        lengths[-1] += 1
    return lengths


def test_the_units_grid_as_worked_by_hand(default_config_path, checker_path):
    points = unit_selection.unit_points(default_config_path, checker_path)
    # Modes 0 and 1, X 0.15 to 1.0 and Y 0 to 1: 50 steps of 0.02 in Y (51 rows); in X
    # 0.85 / 0.02 = 42.5 steps, which the unit rounds half up to 43: 44 points a row at a step of
    # 0.85 / 43 = 0.019767, each X formed as l * step + 0.15.
    step = (1.0 - 0.15) / 43
    for mode in (0, 1):
        xs, ys = points.x[mode], points.y[mode]
        assert _rows(xs, ys) == [44] * 51
        assert np.array_equal(xs[:44], np.array([k * step + 0.15 for k in range(44)]))
        assert xs[43] == 1.0 and xs[1] == pytest.approx(0.169767, abs=1e-6)
        assert np.array_equal(ys[::44], np.array([k * 0.02 + 0.0 for k in range(51)]))
    # Mode 2, corners (0.1, 0), (1, 0), (1, 0.5), (0.1, 0.8): rows 0 to 25 (Y up to 0.5) run
    # from X 0.1 to 1.0, 45 steps and 46 points; above, the top edge falls 0.9 in X over 0.3
    # in Y, 0.06 a row, which the row after the corner feels first: 46, 43, ..., 4 points.
    assert _rows(points.x[2], points.y[2]) == [46] * 26 + list(range(46, 3, -3))
    # Mode 3, corners (0.3, 0), (1, 0), (1, 0.5), (0.3, 0.7): 36 points in rows 0 to 25 and in
    # the first row above the corner, then the edge falls 0.07 a row: 0.63 / 0.02 = 31.5 rounds
    # up to 32 steps, 0.56 to 28, 0.49 to 25 (24.5 up), and so on.
    assert _rows(points.x[3], points.y[3]) == [36] * 26 + [36, 33, 29, 26, 22, 19, 15, 12, 8, 5]
    assert [len(x) for x in points.x] == [2244, 2244, 1571, 1141]


def test_command_refuses_a_broken_file_with_one_line(tmp_path, capsys, checker_path):
    broken = tmp_path / "Config.csv"
    broken.write_text("DataKey,ModeName,Values\nSYSTEM_INPUTS,Parameters,7.0\n")
    assert replay_command.main(["--config", str(broken), "--checker", checker_path]) == 2
    err = capsys.readouterr().err.strip()
    assert "Config.csv" in err and "\n" not in err and "Traceback" not in err
