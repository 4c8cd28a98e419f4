"""The zone's heating and ventilation schedule, through the real FMU, against closed forms.

A cold day with no gains (constant -5 degC outdoors, no internal or solar gains) asks the unit
for nothing, so the zone's temperature is the heater's alone:
- without heating, explicit Euler of C dT/dt = UA (T_out - T) gives T_k = T_out + (T_0 - T_out)
  q^k with q = 1 - dt UA / C, and every step that leaves the zone below the heating set point
  of that step by more than 0.5 K is an unmet hour;
- with heating, a step that starts on its set point needs UA (T_sp - T_out) to stay there, and
  the first occupied step, which starts on the 15 degC set-back, needs C 5 K / dt more.
"""

import math
from pathlib import Path

import numpy as np
import pytest

from quillmere_tools.input_error import InputError
from quillmere_tools.run import engine
from quillmere_tools.run.zone import ZoneOptions

STEP_S = 3600.0
OUTDOOR = -5.0
QUIET = dict(sensible_gain_w=0.0, latent_gain_w=0.0, solar_peak_w=0.0)


@pytest.fixture(scope="module")
def cold_day(tmp_path_factory):
    path = tmp_path_factory.mktemp("cold") / "cold.csv"
    # 1 January 2001 is a Monday: occupied 08:00-18:00.
    path.write_text("time_h,outdoor_temp,outdoor_rh\n0,%g,80\n24,%g,80\n" % (OUTDOOR, OUTDOOR))
    return str(path)


def run(fmu_path, weather, **zone):
    options = engine.RunOptions(
        fmu=Path(fmu_path), weather=weather, step_s=STEP_S, zone=ZoneOptions(**zone)
    )
    return engine.run(options, show=lambda line: None)


def test_without_heating_the_zone_floats_as_euler_says_and_the_cold_hours_are_unmet(
    fmu_path, cold_day
):
    result = run(fmu_path, cold_day, heating=False, **QUIET)
    zone = result.options.zone
    q = 1.0 - STEP_S * zone.conductance_w_k / zone.capacitance_j_k
    expected = OUTDOOR + (zone.setpoint_c - OUTDOOR) * q ** np.arange(24)
    np.testing.assert_allclose(result.steps["zone_temp"], expected, rtol=0, atol=1e-9)
    assert np.all(result.steps["heating"] == 0.0) and result.summary.heating_energy_kwh == 0.0
    assert np.all(result.steps["FMUmode"] == -1)
    # Without a heater the cold hours are unmet all the same: the temperature at a step's start
    # against the set point of the step that led there (15 degC until 09:00, 20 degC to 19:00).
    in_force = np.array([15.0] * 9 + [20.0] * 10 + [15.0] * 5)
    cold = int(np.count_nonzero(expected < in_force - 0.5))
    assert cold == 24 - 3  # 24, 19.8 and 16.3 degC at 00:00, 01:00 and 02:00 are not too cold
    assert result.summary.hours_below_heating_setpoint == cold == result.summary.unmet_hours


def test_heating_holds_its_set_points_and_costs_what_the_closed_form_says(fmu_path, cold_day):
    result = run(fmu_path, cold_day, initial_temp_c=15.0, **QUIET)
    zone = result.options.zone
    steps, s = result.steps, result.summary
    occupied = steps["occupied"]
    assert list(occupied) == [0] * 8 + [1] * 10 + [0] * 6
    setpoints = np.where(occupied == 1, zone.heating_setpoint_c, zone.heating_setback_c)
    temps, heating, ua = steps["zone_temp"], steps["heating"], zone.conductance_w_k
    # 18:00 drops to the set-back: the zone floats from 20 degC for one hour, then is held at 15.
    floating = 20.0 + STEP_S / zone.capacitance_j_k * ua * (OUTDOOR - 20.0)
    assert heating[18] == 0.0 and temps[19] == pytest.approx(floating, abs=1e-9)
    # Every other step ends on its set point (temperatures are those at the start of a step).
    ended = [k for k in range(23) if k != 18]
    np.testing.assert_allclose(temps[1:][ended], setpoints[ended], rtol=0, atol=1e-9)
    held = [k for k in range(24) if k not in (8, 18, 19)]  # start and end on the same set point
    np.testing.assert_allclose(heating[held], ua * (setpoints[held] - OUTDOOR), rtol=1e-12)
    # 08:00 starts on the set-back and is raised by 5 K within the hour; 19:00 is caught at 15.
    assert heating[8] == pytest.approx(
        zone.capacitance_j_k * 5.0 / STEP_S + ua * (15.0 - OUTDOOR), rel=1e-12
    )
    assert heating[19] == pytest.approx(
        zone.capacitance_j_k * (15.0 - floating) / STEP_S + ua * (floating - OUTDOOR), rel=1e-12
    )
    assert s.heating_energy_kwh == pytest.approx(float(np.sum(heating)) / 1000.0, rel=1e-12)
    assert s.heating_hours == 23.0
    # 08:00 starts on the set-back that held the hour before: no hour is unmet.
    assert s.hours_below_heating_setpoint == 0.0 == s.unmet_hours
    assert s.total_energy_kwh == 0.0  # the heater is the zone's, not the unit's


def test_a_zone_started_warm_floats_down_to_its_set_back_and_is_never_below(fmu_path, cold_day):
    result = run(fmu_path, cold_day, **QUIET)
    temps = result.steps["zone_temp"]
    assert temps[0] == 24.0 and np.all(np.diff(temps[:3]) < 0.0)  # no heat while above 15 degC
    assert result.steps["heating"][0] == 0.0
    assert temps[8] == pytest.approx(
        15.0, abs=1e-9
    )  # the set-back's, raised to 20 degC during 08:00
    assert result.summary.hours_below_heating_setpoint == 0.0


def test_a_heater_held_under_its_set_point_leaves_the_hours_unmet(fmu_path, cold_day):
    # Started at 10 degC under a 20 degC set point all day: the heater lifts it within the first
    # hour, whose start is the one hour below.
    result = run(fmu_path, cold_day, initial_temp_c=10.0, heating_setback_c=20.0, **QUIET)
    assert result.summary.hours_below_heating_setpoint == 1.0 == result.summary.unmet_hours


@pytest.mark.parametrize(
    "always, expected", [(False, [0.0] * 8 + [0.5] * 10 + [0.0] * 6), (True, [0.5] * 24)]
)
def test_minimum_outdoor_air_is_asked_for_in_occupied_hours_only_unless_always(
    fmu_path, always, expected
):
    result = run(fmu_path, "builtin", ventilate_always=always)
    assert list(result.steps["MinVentilationAir"]) == expected
    # The unit honours what it is asked: every running step carries more than the minimum.
    running = result.steps["FMUmode"] >= 0
    assert np.all(
        result.steps["VentilationAir"][running] > result.steps["MinVentilationAir"][running]
    )


def test_only_occupied_humid_hours_are_counted(fmu_path, tmp_path):
    # Muggy and mild: at night there is little to cool and the infiltration brings the zone's
    # humidity up; by day the unit runs.
    weather = tmp_path / "muggy.csv"
    weather.write_text("time_h,outdoor_temp,outdoor_rh\n0,25,95\n24,25,95\n")
    result = run(fmu_path, str(weather))
    steps = result.steps
    humid, occupied = steps["zone_rh"] > 60.0, steps["occupied"] == 1
    assert np.any(humid & ~occupied) and np.any(
        humid & occupied
    )  # the figure counts only the second
    assert (
        result.summary.occupied_hours_above_60_rh
        == float(np.count_nonzero(humid & occupied)) * STEP_S / 3600.0
    )


@pytest.mark.parametrize(
    "zone, message",
    [
        (
            dict(heating_setpoint_c=25.0),
            "heating set point 25 degC must be a temperature at or below the cooling set point",
        ),
        (dict(heating_setback_c=math.nan), "heating set-back nan degC"),
    ],
)
def test_heating_set_points_above_cooling_are_refused(fmu_path, zone, message):
    with pytest.raises(InputError, match=message):
        engine.check_inputs(engine.RunOptions(fmu=Path(fmu_path), zone=ZoneOptions(**zone)))
