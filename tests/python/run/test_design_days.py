"""The named cooling design days: the daily-range profile, the constant humidity and the station
pressure, against hand-worked values."""

import numpy as np
import psychrolib
import pytest

import design_day_weather
from quillmere_tools.run import design_days

psychrolib.SetUnitSystem(psychrolib.SI)

# name, maximum dry-bulb, daily range, pressure Pa, humidity ratio kg/kg worked by hand with
# the handbook's wet-bulb relation W = ((2501 - 2.326 t*) Ws* - 1.006 (t - t*)) /
# (2501 + 1.86 t - 4.186 t*), Ws* from the saturation pressure at t* and the station pressure.
DAYS = [
    ("phoenix", 43.4, 12.0, 97342.0, 0.007144),
    ("fresno", 39.8, 16.4, 100129.4, 0.009148),
    ("tampa", 33.6, 7.9, 101253.0, 0.016777),
    ("builtin", 41.0, 17.0, 101325.0, 0.0120),
]


@pytest.mark.parametrize("name,maximum,daily_range,pressure,w", DAYS, ids=[d[0] for d in DAYS])
def test_day_runs_from_its_minimum_at_dawn_to_its_maximum_in_the_afternoon(
    name, maximum, daily_range, pressure, w
):
    day = design_days.DESIGN_DAYS[name]
    weather = design_days.hourly_weather(day)
    temps = weather["dry_bulb_c"]
    assert list(weather["hour"]) == list(range(24))
    # End of hour 5 is the coolest (fraction 1.00), the ends of hours 14 and 15 the hottest.
    assert temps[5] == pytest.approx(maximum - daily_range, abs=1e-12)
    assert temps[14] == temps[15] == pytest.approx(maximum, abs=1e-12)
    assert temps.min() == temps[5] and temps.max() == temps[14]
    # Hour 0 closes hour 24 of the day before: 0.82 of the range below the maximum.
    assert temps[0] == pytest.approx(maximum - 0.82 * daily_range, abs=1e-12)
    assert np.all(weather["pressure_pa"] == day.pressure_pa)
    assert day.pressure_pa == pytest.approx(pressure, abs=0.1)
    assert design_days.humidity_ratio(day) == pytest.approx(w, abs=2e-6)


@pytest.mark.parametrize("name", ["phoenix", "fresno", "tampa", "builtin"])
def test_humidity_ratio_is_constant_and_the_afternoon_wet_bulb_is_the_coincident_one(name):
    day = design_days.DESIGN_DAYS[name]
    weather = design_days.hourly_weather(day)
    ws = [
        psychrolib.GetHumRatioFromRelHum(t, rh / 100.0, day.pressure_pa)
        for t, rh in zip(weather["dry_bulb_c"], weather["rel_hum_pct"])
    ]
    assert max(ws) - min(ws) < 1e-12
    wet_bulb = psychrolib.GetTWetBulbFromRelHum(
        weather["dry_bulb_c"][14], weather["rel_hum_pct"][14] / 100.0, day.pressure_pa
    )
    assert wet_bulb == pytest.approx(day.mean_coincident_wet_bulb_c, abs=0.01)


def test_fresno_pressure_is_the_standard_atmosphere_at_100_m():
    # 101 325 (1 - 2.25577e-5 * 100) ** 5.2559 Pa, worked by hand: 100 129.4 Pa.
    assert design_days.pressure_at_elevation(100.0) == pytest.approx(100129.4, abs=0.1)
    assert design_days.DESIGN_DAYS["fresno"].pressure_pa == design_days.pressure_at_elevation(100.0)


def test_built_in_day_gives_the_run_tools_own_hourly_values_to_the_bit():
    weather = design_days.hourly_weather(design_days.DESIGN_DAYS["builtin"])
    today = design_day_weather.design_day()
    assert np.array_equal(weather["dry_bulb_c"], today.temps[:24])
    assert np.array_equal(weather["rel_hum_pct"], today.rhs[:24])


@pytest.mark.parametrize(
    "name,dawn_rh,afternoon_rh",
    [
        # Relative humidity at the station pressure, worked by hand from the humidity ratio's
        # vapour pressure p W / (0.621945 + W) over the saturation pressure at the hour's dry-bulb
        # (steam-table values interpolated linearly, hence the 0.1 % tolerance).
        ("phoenix", 24.03, 12.52),
        ("fresno", 50.41, 19.87),
        ("tampa", 80.50, 51.08),
    ],
    ids=["hot-dry", "hot-dry valley", "hot-humid"],
)
def test_relative_humidity_at_dawn_and_in_the_afternoon(name, dawn_rh, afternoon_rh):
    weather = design_days.hourly_weather(design_days.DESIGN_DAYS[name])
    assert weather["rel_hum_pct"][5] == pytest.approx(dawn_rh, abs=0.1)
    assert weather["rel_hum_pct"][14] == pytest.approx(afternoon_rh, abs=0.1)


def test_every_day_names_itself_and_its_station():
    assert sorted(design_days.DESIGN_DAYS) == ["builtin", "fresno", "phoenix", "tampa"]
    for key, day in design_days.DESIGN_DAYS.items():
        assert day.name == key and day.station
        assert 1 <= day.month <= 12 and 1 <= day.day <= 31
