"""The default unit's outdoor limits (ENV_CON) against the states its curves are trusted at: the
rows as worked by hand from the envelope, every trusted state inside them under the unit's strict
test, mode 0's curves exact below 10 degC, the check that refuses limits leaving trusted states
out, and runs through the FMU that report only air outside the trusted states, counted by mode
in the summary."""

import dataclasses
from pathlib import Path

import numpy as np
import psychrolib
import pytest

from quillmere_tools.unit import config_csv
from quillmere_tools.unit import polynomial
from quillmere_tools.brackwater import limits
from quillmere_tools.brackwater import physics
from quillmere_tools.run import engine
from quillmere_tools.run import results as run_results
from quillmere_tools.run import summary as run_summary

psychrolib.SetUnitSystem(psychrolib.SI)
LIMITS_TEXT = "Environmental conditions exceeded model limits./n"


@pytest.fixture(scope="module")
def unit(default_config_path):
    return config_csv.read_config(default_config_path)


def test_the_rows_are_the_trusted_states_box_as_worked_by_hand(unit):
    # The envelope's driest air has a dew point of -5 degC, a vapour pressure of 0.4018 kPa (over
    # ice); saturation is 10.098 kPa at 46 degC and 4.008 kPa at 29 degC (ASHRAE Fundamentals,
    # ch. 1, table 3): 3.98 % and 10.02 %, rounded up to a thousandth, 0.040 and 0.101.
    assert unit.limits[0][:4] == [-5.0, 29.0, 0.101, 1.0]
    for mode in (1, 2, 3):
        assert unit.limits[mode][:4] == [10.0, 46.0, 0.04, 1.0]
    assert 0.4018 / 10.098 == pytest.approx(0.0398, abs=1e-4) and 0.4018 / 4.008 == pytest.approx(
        0.1002, abs=1e-4
    )


def _inside(limit_row, temp, rh_fraction):
    low_t, high_t, low_rh, high_rh = limit_row[:4]
    return low_t < temp < high_t and low_rh < rh_fraction < high_rh


def _trusted_sample(mode, count=400, seed=20):
    """Random trusted states at which the mode can be chosen, away from the box's edges by more
    than the unit's and PsychroLib's humidity ratios differ: the envelope (10-46 degC, dew
    point -5-26 degC and below the dry-bulb, wet-bulb at most 28 degC); for mode 0 below 29 degC
    and from -5 degC at dew points from -5 degC."""
    rng = np.random.default_rng(seed + mode)
    low = -5.0 if mode == 0 else 10.0
    high = 29.0 if mode == 0 else 46.0
    out = []
    while len(out) < count:
        temp, dew = rng.uniform(low + 0.01, high - 0.01), rng.uniform(-5.0 + 0.05, 26.0)
        if dew > temp - 0.05:
            continue
        w = psychrolib.GetHumRatioFromTDewPoint(dew, 101325.0)
        if temp >= 10.0 and psychrolib.GetTWetBulbFromHumRatio(temp, w, 101325.0) > 28.0:
            continue
        out.append((temp, psychrolib.GetRelHumFromHumRatio(temp, w, 101325.0)))
    return out


@pytest.mark.parametrize("mode", range(4), ids=list(physics.MODE_NAMES))
def test_every_trusted_state_is_inside_the_modes_limits(unit, mode):
    states = _trusted_sample(mode)
    outside = [s for s in states if not _inside(unit.limits[mode], *s)]
    assert not outside
    # And the limits are not wider than the box of the trusted states: just beyond each edge
    # of the box lies air the unit reports.
    low_t, high_t, low_rh, high_rh = unit.limits[mode][:4]
    assert not _inside(unit.limits[mode], low_t - 0.1, 0.5) and not _inside(
        unit.limits[mode], high_t + 0.1, 0.2
    )
    assert not _inside(unit.limits[mode], 20.0, low_rh - 0.001) and high_rh == 1.0


def test_mode_0_supply_temperature_and_power_are_exact_below_10_degC(unit):
    # Mixing and fan heat, and the fans' draw, which the quadratic represents exactly whatever
    # the outdoor air: below 10 degC the supply temperature is the physics' to rounding, and the
    # power's error is the one it has at the same X and Y anywhere.
    rng = np.random.default_rng(7)
    rows, reference = [], []
    for _ in range(300):
        temp = rng.uniform(-5.0, 10.0)
        dew = rng.uniform(-5.0, temp)
        x, y = rng.uniform(0.15, 1.0), rng.uniform(0.0, 1.0)
        tr, rhr = rng.uniform(21.0, 29.0), rng.uniform(30.0, 65.0)
        rows.append(
            (
                temp,
                psychrolib.GetHumRatioFromTDewPoint(dew, 101325.0),
                tr,
                physics.humidity_ratio(tr, rhr),
                x,
                y,
            )
        )
        reference.append((30.0, 0.012, 24.0, 0.0093, x, y))
    for points in (rows, reference):
        variables = [np.array(c) for c in zip(*points)]
        physical = np.array([physics.evaluate_mode(0, *p) for p in points])
        fitted = [polynomial.evaluate(unit.curve(0, o), variables) for o in (0, 2)]
        if points is rows:
            supply_error = np.abs(fitted[0] - physical[:, 0])
            band_power_error = fitted[1] - physical[:, 2]
        else:
            reference_power_error = fitted[1] - physical[:, 2]
    assert supply_error.max() < 1e-9
    assert np.allclose(band_power_error, reference_power_error, rtol=0.0, atol=1e-9)


def test_limits_that_leave_trusted_states_out_are_refused(monkeypatch):
    # Mode 1 with the humidity limit of 60 % it once had: humid nights inside the envelope
    # (24 degC at 64 %, dew point 16.8 degC) would be reported.
    narrowed = list(physics.ENVELOPES)
    narrowed[1] = dataclasses.replace(narrowed[1], rh_high=0.6)
    monkeypatch.setattr(physics, "ENVELOPES", tuple(narrowed))
    assert limits.leaves_out(1) and not limits.leaves_out(2)
    entry = limits.ModeLimits(1, (10.0, 46.0, 0.04, 0.6), (0.7, 7.5, 350.0), None, [])
    with pytest.raises(ValueError, match="mode 1's limits .* leave out trusted states"):
        limits.check_limits([entry])


def test_a_mode_0_band_beyond_its_tolerance_is_refused():
    band = limits.ModeLimits(
        0, (-5.0, 29.0, 0.101, 1.0), (1e-6, 10.6, 140.0), (1e-3, 5.0, 100.0), []
    )
    with pytest.raises(ValueError, match="not within its tolerance"):
        limits.check_limits([band])
    # Its supply humidity is reported, not held: 11 % against 10.6 % passes.
    limits.check_limits([dataclasses.replace(band, band_worst=(4e-14, 11.1, 139.0))])


@pytest.mark.parametrize(
    "day", ["builtin", "phoenix-design-day", "fresno-design-day", "tampa-design-day"]
)
def test_the_named_design_days_report_nothing(fmu_path, day):
    result = engine.run(
        engine.RunOptions(fmu=Path(fmu_path), weather=day, step_s=900.0), show=lambda line: None
    )
    assert not any(LIMITS_TEXT in (t or "") for t in result.steps["unit_console"])
    assert set(run_summary.limits_steps_by_mode(result).values()) == {0}
    assert (
        "steps outside the mode's outdoor limits: 0\n" in run_results.format_summary(result) + "\n"
    )


def test_air_drier_than_the_trusted_states_is_reported_and_counted_by_mode(fmu_path, tmp_path):
    # A working day in January: 5 degC at 80 % (dew point 1.9 degC, in mode 0's band) until noon,
    # then 12 degC at 5 % (dew point -25 degC, drier than any trusted state). The occupied
    # zone needs cooling, which outdoor air this cold gives in mode 0.
    weather = tmp_path / "january.csv"
    weather.write_text("time_h,outdoor_temp,outdoor_rh\n0,5,80\n12,5,80\n12.25,12,5\n24,12,5\n")
    result = engine.run(
        engine.RunOptions(fmu=Path(fmu_path), weather=str(weather), step_s=900.0),
        show=lambda line: None,
    )
    steps = result.steps
    modes = [int(m) for m in steps["FMUmode"]]
    reported = [k for k, t in enumerate(steps["unit_console"]) if t and LIMITS_TEXT in t]
    dry_mode_0 = [k for k, m in enumerate(modes) if m == 0 and float(steps["outdoor_rh"][k]) == 5.0]
    humid_mode_0 = [
        k for k, m in enumerate(modes) if m == 0 and float(steps["outdoor_rh"][k]) == 80.0
    ]
    assert dry_mode_0 and humid_mode_0
    assert reported == dry_mode_0
    counts = run_summary.limits_steps_by_mode(result)
    assert counts == {
        "Ventilation": len(dry_mode_0),
        "IndirectEvaporative": 0,
        "VapourCompression": 0,
        "IndirectEvaporativeAndVapourCompression": 0,
    }
    run_results.write_summary(result, tmp_path)
    rows = (tmp_path / run_results.SUMMARY_CSV).read_text().splitlines()
    assert "steps outside the mode's outdoor limits,Ventilation,,%d,steps" % len(dry_mode_0) in rows
    assert "steps outside the mode's outdoor limits: %d, Ventilation %d" % (
        len(dry_mode_0),
        len(dry_mode_0),
    ) in run_results.format_summary(result)
