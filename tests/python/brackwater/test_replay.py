"""Each named design day replayed with the default unit's physical models and with its fitted
curves under the unit's selection rule: the daily energies agree within 3 %, the chosen mode
agrees in at least 90 % of the loaded hours, and the fitted unit does not swap modes 2 and 3
from hour to hour where the physics cannot tell them apart."""

import numpy as np
import pytest

from quillmere_tools.unit import config_csv
from quillmere_tools.brackwater import replay
from quillmere_tools.run import design_days

# Two modes' best points are told apart by the fit when their physical powers differ by more
# than the error of a difference of two fitted powers: the two modes' power RMS errors
# (FitErrors.md: about 0.3 kW each) added in quadrature.
FIT_ERROR_KW = 0.42
# Physical powers closer than this are a tie: either mode costs the same.
TIE_KW = 0.05
DAYS = ["builtin", "phoenix", "fresno", "tampa"]


@pytest.fixture(scope="module")
def comparisons(default_config_path):
    unit = config_csv.read_config(default_config_path)
    return {name: replay.compare(design_days.DESIGN_DAYS[name], unit) for name in DAYS}


@pytest.mark.parametrize("name", DAYS)
def test_fitted_curves_use_the_energy_of_the_physics_within_3_percent(comparisons, name):
    result = comparisons[name]
    summary = "%s: physical %.1f kWh, fitted %.1f kWh (%+.2f %%)" % (
        name, result.physical.energy_kwh, result.fitted.energy_kwh, 100.0 * result.energy_difference)
    print(summary)
    assert result.physical.energy_kwh > 100.0, summary
    assert abs(result.energy_difference) <= 0.03, summary


@pytest.mark.parametrize("name", DAYS)
def test_fitted_curves_choose_the_physics_mode_in_nine_loaded_hours_of_ten(comparisons, name):
    result = comparisons[name]
    assert len(result.loaded_hours()) >= 12
    assert result.mode_agreement >= 0.90, [(i, result.physical.choices[i].mode, result.fitted.choices[i].mode)
                                           for i in result.loaded_hours()]
    assert all(c.load_met for c in result.fitted.choices)


@pytest.mark.parametrize("name", DAYS)
def test_no_swapping_between_the_compressor_modes_within_the_fit_error(comparisons, name):
    result = comparisons[name]
    # A flip to the other compressor mode and back is allowed where the physics tells the two
    # apart by more than the fit error; where it cannot, only where the two cost the same.
    gaps = {}
    for hour in result.unexplained_alternations(FIT_ERROR_KW):
        best = result.physical.choices[hour].best_power_per_mode
        gaps[hour] = abs(best[2] - best[3])
    assert all(gap < TIE_KW for gap in gaps.values()), gaps
    print("%s: %d changes between modes 2 and 3, flips at physical ties: %s"
          % (name, result.compressor_mode_changes(), sorted(gaps)))


def test_a_flip_between_the_compressor_modes_is_found_when_the_physics_cannot_tell_them_apart():
    def day(modes, best):
        return replay.DayResult("d", np.arange(len(modes)), np.ones(len(modes)),
                                [replay.Choice(m, 1.0, 1.0, True, b) for m, b in zip(modes, best)])
    close, apart = {2: 10.0, 3: 10.3}, {2: 10.0, 3: 12.0}
    physical = day([2, 2, 2, 2, 2], [close, close, apart, close, close])
    fitted = day([2, 3, 2, 3, 3], [{}] * 5)
    result = replay.Comparison("d", physical, fitted)
    # Hour 1 flips and returns with the modes 0.3 kW apart; hour 2 flips back where the
    # physics tells them 2 kW apart; hour 3 stays.
    assert result.unexplained_alternations(FIT_ERROR_KW) == [1]
    assert result.compressor_mode_changes() == 3


# The selection rule on a small table of candidates (mode, X, Y, supply degC, power W), return
# air 24 degC, design flow 7 kg/s, minimum ventilation 0.5 kg/s.
CANDIDATES = [
    (0, 0.5, 0.0, 14.0, 100.0),    # no outdoor air: fails the ventilation test
    (0, 0.5, 0.5, 7.9, 200.0),     # 7.9 degC: below the supply floor
    (1, 0.5, 0.5, 20.0, 3000.0),   # 1.0 * 3.5 * 4 = 14 kW
    (2, 0.5, 0.5, 14.0, 9000.0),   # 35 kW
    (2, 1.0, 0.5, 14.0, 20000.0),  # 70 kW
    (3, 0.5, 0.5, 14.0, 9000.0),   # 35 kW at the same power as the mode 2 point: the first stays
]
RULE_CASES = [
    ("lowest power that meets the load", 10.0, 2, True),
    ("a larger load skips the smaller points", 20.0, 3, True),
    ("strictly more than the load", 35.0, 4, True),
    ("nothing meets: the largest capacity", 80.0, 4, False),
]


@pytest.mark.parametrize("name,required,index,met", RULE_CASES, ids=[c[0] for c in RULE_CASES])
def test_selection_rule(name, required, index, met):
    modes, xs, ys, supply, power = (np.array(c, dtype=float) for c in zip(*CANDIDATES))
    ventilation = replay.MIN_VENTILATION_AIR < replay.DESIGN_SUPPLY_FLOW * xs * ys
    chosen, was_met, capacity, _ = replay.select(modes, supply, power / 1000.0, xs, 24.0, required, ventilation)
    assert (chosen, was_met) == (index, met)
    assert capacity[4] == pytest.approx(70.0)


def test_candidates_cover_the_region_on_the_units_grid():
    xs, ys = replay.candidate_points((0.15, 1.0, 1.0, 0.15), (0.0, 0.0, 0.5, 0.5))
    # X 0.15 to 1.0 in 43 steps of 0.02 (rounded to the region), Y 0 to 0.5 in 26.
    assert xs.size == 43 * 26
    assert (xs[0], ys[0]) == (0.15, 0.0) and (xs[-1], ys[-1]) == (1.0, 0.5)
    assert xs[1] > xs[0] and ys[1] == ys[0]
