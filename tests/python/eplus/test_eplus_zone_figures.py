"""The coupled run's zone figures from the step table, counted by hand, and the humidity ratio
it forms from EnergyPlus's dry-bulb and relative humidity, against published saturation
pressures."""

import numpy as np
import pytest

from quillmere_tools.eplus import results as eplus_results


def test_hours_against_the_set_points_in_force_at_each_step():
    # Half-hour steps: cooling set point 24 then 27 degC (a night set-up), heating 21 then 15.6.
    temp = np.array([24.4, 24.6, 26.0, 27.6, 20.6, 20.4, 15.2, 15.0])
    cooling = np.array([24.0, 24.0, 27.0, 27.0, 24.0, 24.0, 27.0, 27.0])
    heating = np.array([21.0, 21.0, 15.6, 15.6, 21.0, 21.0, 15.6, 15.6])
    rh = np.array([55.0, 61.0, 65.0, 59.0, 70.0, 40.0, 61.0, 30.0])
    occupied = np.array([True, True, False, False, True, True, False, False])
    heating_w = np.array([0.0, 0.0, 0.0, 0.0, 0.0, 1000.0, 2000.0, 0.0])
    figures = eplus_results.zone_figures(temp, rh, occupied, cooling, heating, heating_w, 0.5)
    # above cooling + 0.5 K: 24.6 > 24.5 and 27.6 > 27.5 -> 2 steps; below heating - 0.5 K:
    # 20.4 < 20.5 and 15.0 < 15.1 -> 2 steps (20.6 and 15.2 are not)
    assert figures["hours_above_cooling_setpoint"] == 1.0
    assert figures["hours_below_heating_setpoint"] == 1.0
    assert figures["unmet_hours"] == 2.0
    assert figures["heating_energy_kwh"] == 1.5  # 3000 W for half an hour
    assert figures["heating_hours"] == 1.0
    assert figures["occupied_hours_above_60_rh"] == 1.0  # 61 % and 70 % occupied


@pytest.mark.parametrize(
    "temp_c, saturation_pa",
    # Saturation pressure over water (ASHRAE Handbook Fundamentals, thermodynamic properties of
    # water at saturation): 10, 20, 30 and 40 degC.
    [(10.0, 1228.1), (20.0, 2339.3), (30.0, 4246.8), (40.0, 7384.9)],
)
def test_the_humidity_ratio_of_saturated_air(temp_c, saturation_pa):
    pressure = 101325.0
    expected = 0.621945 * saturation_pa / (pressure - saturation_pa)
    got = eplus_results._humidity_ratio(
        np.array([temp_c]), np.array([100.0]), np.array([pressure])
    )[0]
    assert got == pytest.approx(expected, rel=1e-3)
    half = eplus_results._humidity_ratio(np.array([temp_c]), np.array([50.0]), np.array([pressure]))
    assert half[0] == pytest.approx(
        0.621945 * 0.5 * saturation_pa / (pressure - 0.5 * saturation_pa), rel=1e-3
    )


def test_hours_of_the_year_of_each_time_s_own_year():
    # 1 January 01:30 is 1.5 h into 2001; 31 December 23:00 of the leap year 2004 is 365 days and
    # 23 hours into it
    hours = eplus_results.hours_of_year(["2001-01-01T01:30", "2004-12-31T23:00"])
    assert list(hours) == [1.5, 365 * 24.0 + 23.0]


@pytest.mark.parametrize(
    "values, text",
    [
        ([24.0, 24.0, np.nan], "24 degC"),  # one set point throughout
        ([24.0, 27.0, 24.0], "24 to 27 degC"),  # a set-up at night
        ([np.nan, np.nan], "none reported"),
    ],
)
def test_the_set_points_in_force_are_told_as_a_range(values, text):
    assert eplus_results._range_text(np.array(values)) == text
