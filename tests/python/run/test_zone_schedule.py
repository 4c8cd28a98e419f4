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
