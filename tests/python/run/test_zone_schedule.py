"""The lumped zone's week: 1 January 2001 is a Monday, so the days of the year 0-4 of every
week are working days and 5-6 the weekend; a working day is occupied from 08:00 to 18:00
(both by default), and a design day is always a working day."""

import pytest

from quillmere_tools.run import zone


@pytest.mark.parametrize(
    "hour_of_year, working, occupied",
    [
        (0.0, True, False),  # Monday 1 January, 00:00
        (8.0, True, True),  # Monday, 08:00: the first occupied hour
        (17.99, True, True),
        (18.0, True, False),  # 18:00: no longer occupied
        (4 * 24.0 + 12.0, True, True),  # Friday 5 January, noon
        (5 * 24.0 + 12.0, False, False),  # Saturday 6 January, noon
        (6 * 24.0 + 12.0, False, False),  # Sunday 7 January, noon
        (7 * 24.0 + 12.0, True, True),  # Monday 8 January, noon
        (7 * 24.0 * 30 + 5 * 24.0 + 9.0, False, False),  # a Saturday 30 weeks on
        (7 * 24.0 * 51 + 2 * 24.0 + 9.0, True, True),  # a Wednesday in December
    ],
)
def test_working_days_and_occupied_hours(hour_of_year, working, occupied):
    options = zone.ZoneOptions()
    assert zone.is_working_day(hour_of_year, options, design_day=False) is working
    assert zone.is_occupied(hour_of_year, options, design_day=False) is occupied


def test_a_design_day_and_a_zone_occupied_at_weekends_work_every_day():
    saturday_noon = 5 * 24.0 + 12.0
    assert zone.is_working_day(saturday_noon, zone.ZoneOptions(), design_day=True)
    assert zone.is_working_day(saturday_noon, zone.ZoneOptions(weekends_occupied=True), False)
    assert zone.is_occupied(saturday_noon, zone.ZoneOptions(weekends_occupied=True), False)


@pytest.mark.parametrize(
    "hour, share",
    [
        (12.5, 1.0),  # half-way from 06:00 to 19:00: the peak
        (9.25, 0.5**0.5),  # a quarter of the way: sin(pi / 4)
        (15.75, 0.5**0.5),  # three quarters: sin(3 pi / 4)
        (6.0, 0.0),  # sunrise
        (19.0, 0.0),  # sunset
        (2.0, 0.0),
    ],
)
def test_without_irradiance_the_sun_is_half_a_sine_from_06_to_19(hour, share):
    options = zone.ZoneOptions(solar_peak_w=13000.0)
    gain = zone.solar_gain(24.0 * 40 + hour, float("nan"), options)
    assert gain == pytest.approx(13000.0 * share, rel=1e-12, abs=1e-9)


def test_with_irradiance_the_gain_is_the_peak_times_the_share_of_1000_w_m2():
    options = zone.ZoneOptions(solar_peak_w=13000.0)
    assert zone.solar_gain(4836.0, 500.0, options) == 6500.0
    assert zone.solar_gain(4836.0, -3.0, options) == 0.0  # a negative reading is no sun
