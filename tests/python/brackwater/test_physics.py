"""The default unit's physical models against hand working and PsychroLib: the coil's mass and
energy balance and where it condenses, its capacity and power trends, the exchanger on the
outdoor air, the fan law and the rated figures at the AHRI point."""

import math

import psychrolib
import pytest

from quillmere_tools.brackwater import rating
from quillmere_tools.brackwater import physics

psychrolib.SetUnitSystem(psychrolib.SI)
P = 101325.0
FLOW = 7.0


def enthalpy(t, w):
    return psychrolib.GetMoistAirEnthalpy(t, w) / 1000.0


COIL_CASES = [
    # name, entering dry-bulb, entering dew point, outdoor, X, wet coil expected
    ("AHRI entering air, wet coil", 26.67, None, 35.0, 1.0, True),
    ("humid zone air at part speed", 25.0, 17.0, 30.0, 0.4, True),
    ("desert mixed air, dry coil", 30.0, 4.0, 43.0, 1.0, False),
    ("dry air at the lowest speed", 24.0, 2.0, 35.0, 0.15, False),
    ("hot humid outdoor air mixed in", 29.0, 22.0, 33.0, 0.7, True),
]


@pytest.mark.parametrize("name,t_in,dew,outdoor,x,wet", COIL_CASES, ids=[c[0] for c in COIL_CASES])
def test_coil_conserves_energy_and_water_and_condenses_only_below_the_dew_point(
    name, t_in, dew, outdoor, x, wet
):
    if dew is None:
        w_in = psychrolib.GetHumRatioFromTWetBulb(t_in, physics.AHRI_ENTERING_WET_BULB, P)
    else:
        w_in = psychrolib.GetHumRatioFromTDewPoint(dew, P)
    t_out, w_out, load, _ = physics.coil(t_in, w_in, outdoor, x)
    # Energy: the load is what the air loses, to a micro-watt.
    assert load == pytest.approx(
        FLOW * x * (enthalpy(t_in, w_in) - enthalpy(t_out, w_out)), abs=1e-9
    )
    # Water: never added; removed only when the coil runs below the entering dew point.
    dew_in = psychrolib.GetTDewPointFromHumRatio(t_in, w_in, P)
    adp = (t_out - physics.bypass_factor(physics.BRACKWATER, x) * t_in) / (
        1.0 - physics.bypass_factor(physics.BRACKWATER, x)
    )
    assert w_out <= w_in
    assert (w_out < w_in) == wet == (adp < dew_in)
    # The leaving air is real air: not beyond saturation.
    assert w_out <= psychrolib.GetSatHumRatio(t_out, P) * (1.0 + 1e-12)
    # The load is the compressor's capacity at speed X.
    assert 0.5 * x * 123.0 < load < 1.5 * x * 123.0


def test_capacity_rises_with_entering_wet_bulb_and_falls_with_outdoor_temperature():
    # 3 % per K of wet-bulb and -0.8 % per K outdoor, stated in the model's parameters.
    base = physics.full_speed_capacity(physics.BRACKWATER, 19.44, 35.0)
    assert base == pytest.approx(123.0, abs=1e-12)
    assert physics.full_speed_capacity(physics.BRACKWATER, 21.44, 35.0) == pytest.approx(
        123.0 * 1.06, rel=1e-12
    )
    assert physics.full_speed_capacity(physics.BRACKWATER, 19.44, 45.0) == pytest.approx(
        123.0 * 0.92, rel=1e-12
    )


@pytest.mark.parametrize(
    "outdoor,expected_eer_change", [(30.0, "higher"), (40.0, "lower"), (46.0, "lower")]
)
def test_net_eer_falls_as_the_outdoor_air_warms(outdoor, expected_eer_change):
    rated = rating.standard_rating().net_eer
    other = rating.run_at(physics.BRACKWATER, outdoor, 1.0).net_eer
    assert (other > rated) == (expected_eer_change == "higher")


def test_rated_figures_at_the_ahri_point_by_hand():
    rated = rating.standard_rating()
    # Gross total: the rated capacity, the entering wet-bulb being the rating's.
    assert rated.gross_total_kw == pytest.approx(123.0, abs=1e-6)
    # Supply fan: 7 kg/s / 1.2014 kg/m3 = 5.8265 m3/s at 700 Pa and efficiency 0.62: 6578 W,
    # 12 346 cfm, 0.533 W/cfm.
    fan = physics.supply_fan_power(physics.BRACKWATER, 1.0)
    assert fan == pytest.approx(6.578, abs=0.001)
    cfm = 7.0 / 1.2014 * 2118.88
    assert fan * 1000.0 / cfm == pytest.approx(0.533, abs=0.001)
    # Net: 123 - 6.578 = 116.42 kW = 397.2 kBtu/h for 25.5 + 2.6 + 6.578 = 34.68 kW: EER 11.46.
    assert rated.net_total_kw == pytest.approx(116.42, abs=0.01)
    assert rated.power_kw == pytest.approx(34.678, abs=0.001)
    assert rated.net_eer == pytest.approx(11.455, abs=0.005)
    assert rated.net_eer >= rating.MINIMUM_EER
    # 12 346 cfm over 123 / 3.5169 = 34.97 tons: 353 cfm/ton.
    assert rating.cfm_per_ton(physics.BRACKWATER, rated.gross_total_kw) == pytest.approx(
        353.0, abs=0.5
    )
    assert 0.70 < rated.gross_sensible_kw / rated.gross_total_kw < 0.80


def test_ieer_weights_part_load_points_at_their_outdoor_temperatures():
    value, points = rating.ieer()
    assert [p.load_fraction for p in points] == [1.0, 0.75, 0.5, 0.25]
    rated_net = points[0].net_total_kw
    for point, temp in zip(points, (35.0, 27.5, 20.0, 18.33)):
        assert point.outdoor_temp == temp
        assert point.net_total_kw == pytest.approx(point.load_fraction * rated_net, rel=1e-6)
    assert value == pytest.approx(
        sum(w * p.net_eer for w, p in zip((0.020, 0.617, 0.238, 0.125), points)), rel=1e-12
    )
    # Part load at cooler outdoor air is more efficient, and the whole sits above the minimum
    # and within what variable-speed units of this size reach.
    assert points[0].net_eer < points[1].net_eer < points[2].net_eer
    assert rating.MINIMUM_IEER < value < 20.0


@pytest.mark.parametrize("x,y", [(1.0, 1.0), (0.5, 1.0), (0.3, 0.6)])
def test_exchanger_cools_the_outdoor_air_toward_its_wet_bulb(x, y):
    outdoor, w_out, ret, w_ret = 38.0, 0.007, 24.0, 0.0093
    wet_bulb = psychrolib.GetTWetBulbFromHumRatio(outdoor, w_out, P)
    effectiveness = 0.80 - 0.10 * x * y
    assert 0.6 <= effectiveness <= 0.8
    precooled = outdoor - effectiveness * (outdoor - wet_bulb)
    mixed = y * precooled + (1.0 - y) * ret
    fans = physics.supply_fan_power(physics.BRACKWATER, x) + physics.exchanger_primary_fan_power(
        physics.BRACKWATER, x, y
    )
    supply, rh, power = physics.evaluate_mode(1, outdoor, w_out, ret, w_ret, x, y)
    assert supply == pytest.approx(mixed + fans / (FLOW * x * 1.006), abs=0.002)
    # Sensible only: the supply keeps the mixed humidity ratio.
    w_mixed = y * w_out + (1.0 - y) * w_ret
    assert rh == pytest.approx(
        100.0 * psychrolib.GetRelHumFromHumRatio(supply, w_mixed, P), abs=1e-6
    )
    # Scavenger fan with the square of the outdoor air flow (2.0 kW at the design flow), pump 0.75 kW.
    assert power == pytest.approx(1000.0 * (fans + 2.0 * (x * y) ** 2 + 0.75), rel=1e-9)


def test_exchanger_without_outdoor_air_only_adds_fan_heat():
    ventilation = physics.evaluate_mode(0, 38.0, 0.007, 24.0, 0.0093, 0.6, 0.0)
    evaporative = physics.evaluate_mode(1, 38.0, 0.007, 24.0, 0.0093, 0.6, 0.0)
    assert evaporative[0] == pytest.approx(ventilation[0], abs=1e-12)
    # No outdoor air through the exchanger: its scavenger fan stands, its pump still runs.
    assert evaporative[2] - ventilation[2] == pytest.approx(750.0, abs=1e-6)


@pytest.mark.parametrize(
    "x,share",
    [(1.0, 1.0), (0.5, 0.5 * (0.35 + 0.65 * 0.25)), (0.15, 0.15 * (0.35 + 0.65 * 0.0225))],
)
def test_supply_fan_follows_the_fan_law_with_a_fixed_pressure_share(x, share):
    assert physics.supply_fan_power(physics.BRACKWATER, x) == pytest.approx(6.578 * share, rel=1e-3)


def test_compressor_modes_turn_down_to_the_lowest_speed_in_proportion():
    # The same entering air at full and at 10 % speed: the coil load scales with the speed
    # within a few per cent (only the bypass factor and the condensing differ).
    w_in = psychrolib.GetHumRatioFromTWetBulb(26.67, 19.44, P)
    full = physics.coil(26.67, w_in, 35.0, 1.0)[2]
    lowest = physics.coil(26.67, w_in, 35.0, 0.1)[2]
    assert lowest / full == pytest.approx(0.1, rel=0.05)
    assert math.isclose(min(physics.ENVELOPES[2].corners_x), 0.1)


def test_compressor_modes_reach_a_few_kilowatts_at_their_lowest_speed_on_a_hot_evening():
    # 34 degC outdoor at 0.012 kg/kg, zone 24 degC: at X = 0.11 the minimum ventilation of
    # 0.5 kg/s needs Y = 0.65 (inside the region, whose upper edge runs from Y 0.8 at X 0.1
    # to 0.5 at X 1); the compressor at 11 % speed then delivers only a few kW to the zone.
    x, y = 0.11, 0.65
    assert physics.inside_region(
        physics.ENVELOPES[2].corners_x, physics.ENVELOPES[2].corners_y, x, y
    )
    assert not physics.inside_region(
        physics.ENVELOPES[2].corners_x, physics.ENVELOPES[2].corners_y, 1.0, 0.6
    )
    supply = physics.evaluate_mode(2, 34.0, 0.012, 24.0, 0.0093, x, y)[0]
    assert 2.0 < 1.0 * 7.0 * x * (24.0 - supply) < 8.0
