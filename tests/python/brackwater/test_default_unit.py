"""The default unit: the committed Config.csv is what the generator makes, and it describes a
unit the model can run."""

import itertools
import os

import numpy as np
import psychrolib
import pytest

from quillmere_tools.unit import config_csv
from quillmere_tools.brackwater import generate as generate_default_unit
from quillmere_tools.unit import polynomial
from quillmere_tools.unit import rule
from quillmere_tools.brackwater import physics

from conftest import REPO_ROOT

RESOURCES = os.path.join(REPO_ROOT, "resources", "BrackwaterConfig")


@pytest.fixture(scope="module")
def unit(default_config_path):
    return config_csv.read_config(default_config_path)


def test_regenerating_reproduces_both_files_byte_for_byte(tmp_path):
    generate_default_unit.generate(str(tmp_path))
    for name in ("Config.csv", "FitErrors.md"):
        with (
            open(os.path.join(RESOURCES, name), "rb") as committed,
            open(tmp_path / name, "rb") as fresh,
        ):
            assert fresh.read() == committed.read(), name


def test_layout_of_the_file(default_config_path, unit):
    with open(default_config_path) as stream:
        lines = stream.read().split("\n")
    assert lines[0] == config_csv.HEADER
    assert len(unit.system_inputs) >= 3
    assert unit.system_inputs[0] == 7.0
    assert len(unit.curves) == 12 and all(len(c) == 28 for c in unit.curves)
    assert len(unit.regions_x) == len(unit.regions_y) == len(unit.limits) == 4
    curve_keys = [line.split(",")[0] for line in lines if line.startswith("PERFRM_CRV")]
    assert curve_keys == [config_csv.curve_key(m, o) for m in range(4) for o in range(3)]
    assert unit.mode_names == list(physics.MODE_NAMES)


def rated(mode_curve):
    return polynomial.evaluate(mode_curve, [np.array([v]) for v in rule.RATED_POINT])[0]


def rated_supply_by_hand():
    """Mode 2 at the rated conditions, worked from the stated parameters with PsychroLib alone:
    45 % outdoor air at 37.78 degC gives a mixed air of 31.06 degC; the coil at full speed
    carries 123 kW * (1 + 0.030 (wet-bulb - 19.44) - 0.008 (37.78 - 35)); the leaving state lies
    on the straight line from the entering air to saturation at the apparatus dew point, with a
    bypass factor of 0.10, at the enthalpy the load leaves; the supply fan (700 Pa, 5.83 m3/s,
    efficiency 0.62) heats the air by 0.93 K."""
    psychrolib.SetUnitSystem(psychrolib.SI)
    y = 0.45
    t_in = y * 37.78 + (1 - y) * 25.55555556
    w_in = y * 0.010058395 + (1 - y) * 0.0095145622
    wet_bulb = psychrolib.GetTWetBulbFromHumRatio(t_in, w_in, 101325.0)
    load = 123.0 * (1 + 0.030 * (wet_bulb - 19.44) - 0.008 * (37.78 - 35.0))
    h_out = psychrolib.GetMoistAirEnthalpy(t_in, w_in) / 1000.0 - load / 7.0

    def leaving_w(t_out):
        adp = (t_out - 0.10 * t_in) / 0.90
        w_adp = psychrolib.GetSatHumRatio(adp, 101325.0)
        return min(w_in, w_adp + 0.10 * (w_in - w_adp))

    low, high = 0.0, t_in  # bisection: the dry-bulb the leaving enthalpy gives on the line
    for _ in range(60):
        t_out = 0.5 * (low + high)
        if psychrolib.GetTDryBulbFromEnthalpyAndHumRatio(h_out * 1000.0, leaving_w(t_out)) > t_out:
            low = t_out
        else:
            high = t_out
    fan_kw = 7.0 / 1.2014 * 700.0 / 0.62 / 1000.0
    return t_out + fan_kw / (7.0 * 1.006)


def test_mode_2_rated_supply_temperature_and_sizing(unit):
    # At 350 cfm/ton the coil cannot bring this mixed air below about 15 degC at full flow.
    by_hand = rated_supply_by_hand()
    assert 15.0 < by_hand < 16.5
    supply = rated(unit.curve(2, 0))
    assert supply == pytest.approx(by_hand, abs=0.02)
    assert physics.rated_supply_temp() == pytest.approx(by_hand, abs=0.02)
    # The rated capacity in SYSTEM_INPUTS is the one the unit counts from that curve.
    assert unit.system_inputs[1] == pytest.approx(
        7.0 * (rule.RATED_RETURN_TEMP_C - supply), rel=1e-12
    )
    assert 63.0 < unit.system_inputs[1] < 73.0


def dense_grid(xs, ys):
    # A grid of its own, offset from the generator's fitting and check grids.
    states = []
    for to, rho, tr, rhr in itertools.product(
        np.linspace(10, 46, 10),
        np.linspace(5, 95, 10),
        np.linspace(20, 30, 4),
        np.linspace(20, 70, 4),
    ):
        states.append((to, physics.humidity_ratio(to, rho), tr, physics.humidity_ratio(tr, rhr)))
    rows = [
        s + (x, y)
        for s in states
        for x in np.linspace(min(xs), max(xs), 9)
        for y in np.linspace(min(ys), max(ys), 9)
    ]
    return [np.array(c) for c in zip(*rows)]


@pytest.mark.parametrize("mode", range(4), ids=list(physics.MODE_NAMES))
def test_power_is_never_negative_over_region_and_climate(unit, mode):
    power = polynomial.evaluate(
        unit.curve(mode, 2), dense_grid(unit.regions_x[mode], unit.regions_y[mode])
    )
    assert power.min() >= 0.0


@pytest.mark.parametrize("mode", range(4), ids=list(physics.MODE_NAMES))
def test_limits_are_fractions_and_regions_counter_clockwise_from_the_min_corner(unit, mode):
    t_low, t_high, rh_low, rh_high = unit.limits[mode][:4]
    assert t_low < t_high
    assert 0.0 <= rh_low < rh_high <= 1.0
    xs, ys = unit.regions_x[mode][:4], unit.regions_y[mode][:4]
    assert (xs[0], ys[0]) == (min(xs), min(ys))
    signed_area = sum(xs[i] * ys[(i + 1) % 4] - xs[(i + 1) % 4] * ys[i] for i in range(4)) / 2.0
    assert signed_area > 0.0
    assert rule.RATED_FLOW_FRACTION <= max(xs) and min(
        ys
    ) <= rule.RATED_OUTDOOR_AIR_FRACTION <= max(ys)


def test_physical_models_behave_as_their_modes():
    state = (35.0, 0.008, 24.0, 0.0093, 0.8, 0.2)
    vent, evap, dx, both = (physics.evaluate_mode(m, *state) for m in range(4))
    mixed = 0.2 * 35.0 + 0.8 * 24.0
    assert vent[0] > mixed  # fan heat only
    assert evap[0] < vent[0]  # cooled toward the wet-bulb
    assert 10.0 < dx[0] < evap[0]
    assert both[0] <= dx[0] + 0.5
    assert vent[2] < evap[2] < dx[2]


def envelope_sample(mode, count=2500, seed=14):
    """Random states of the climate envelope (seeded; independent of the generator's grids):
    outdoor 10-46 degC with a dew point of -5-26 degC at most the dry-bulb and a wet-bulb at
    most 28 degC, return 21-29 degC at 30-65 % RH, X and Y inside the mode's region."""
    rng = np.random.default_rng(seed + mode)
    rows, classes = [], []
    xs, ys = physics.ENVELOPES[mode].corners_x, physics.ENVELOPES[mode].corners_y
    while len(rows) < count:
        to, dew = rng.uniform(10.0, 46.0), rng.uniform(-5.0, 26.0)
        if dew > to:
            continue
        wo = psychrolib.GetHumRatioFromTDewPoint(dew, 101325.0)
        if psychrolib.GetTWetBulbFromHumRatio(to, wo, 101325.0) > 28.0:
            continue
        tr, rhr = rng.uniform(21.0, 29.0), rng.uniform(30.0, 65.0)
        x, y = rng.uniform(min(xs), max(xs)), rng.uniform(min(ys), max(ys))
        if not physics.inside_region(xs, ys, x, y):
            continue
        rows.append((to, wo, tr, physics.humidity_ratio(tr, rhr), x, y))
        classes.append("mild" if to < 27.0 else ("hot-humid" if dew >= 16.0 else "hot-dry"))
    return [np.array(c) for c in zip(*rows)], np.array(classes)


@pytest.fixture(scope="module")
def samples(unit):
    out = {}
    for mode in range(4):
        variables, classes = envelope_sample(mode)
        fitted = [polynomial.evaluate(unit.curve(mode, o), variables) for o in range(3)]
        physical = [
            np.array(c)
            for c in zip(
                *(physics.evaluate_mode(mode, *p) for p in zip(*(v.tolist() for v in variables)))
            )
        ]
        out[mode] = (variables, classes, fitted, physical)
    return out


@pytest.mark.parametrize("mode", range(4), ids=list(physics.MODE_NAMES))
def test_fitted_supply_humidity_stays_within_its_tolerance_of_saturation(samples, mode):
    _, _, fitted, _ = samples[mode]
    assert fitted[1].max() <= 100.0 + generate_default_unit.RH_TOLERANCE


@pytest.mark.parametrize("mode", range(4), ids=list(physics.MODE_NAMES))
def test_fitted_power_never_falls_below_the_modes_own_fans_and_pump(samples, mode):
    variables, _, fitted, _ = samples[mode]
    draw = np.array(
        [physics.mode_fixed_draw(mode, x, y) for x, y in zip(variables[4], variables[5])]
    )
    assert np.all(fitted[2] >= draw)


@pytest.mark.parametrize("mode", [1, 2, 3], ids=list(physics.MODE_NAMES[1:]))
def test_cooling_mode_supplies_no_warmer_than_its_inlet_where_the_physics_cools(samples, mode):
    variables, _, fitted, physical = samples[mode]
    inlet = variables[5] * variables[0] + (1.0 - variables[5]) * variables[2]
    tolerance = generate_default_unit.SUPPLY_TOLERANCE
    # Where the physics cools clearly, the fit never warms; where it cools by less than the
    # fit's tolerance, the fit stays within that tolerance of the inlet.
    clearly = physical[0] < inlet - tolerance
    barely = (physical[0] < inlet) & ~clearly
    assert np.any(clearly)
    assert np.all(fitted[0][clearly] <= inlet[clearly])
    assert np.all(fitted[0][barely] <= inlet[barely] + tolerance)


@pytest.mark.parametrize(
    "mode,climate", [(m, c) for m in (2, 3) for c in ("hot-dry", "hot-humid", "mild")]
)
def test_compressor_modes_fit_their_physics_in_every_climate_class(samples, mode, climate):
    _, classes, fitted, physical = samples[mode]
    chosen = classes == climate
    assert np.count_nonzero(chosen) > 100
    rated_power = physics.evaluate_mode(2, *rule.RATED_POINT)[2]
    power_rms = np.sqrt(np.mean((fitted[2][chosen] - physical[2][chosen]) ** 2))
    supply_rms = np.sqrt(np.mean((fitted[0][chosen] - physical[0][chosen]) ** 2))
    assert power_rms <= 0.05 * rated_power
    assert supply_rms <= 0.5
