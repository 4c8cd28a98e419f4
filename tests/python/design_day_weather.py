"""Outdoor weather for the design-day run.

The built-in day is a hot summer design day: the dry-bulb follows the usual daily-range
profile of cooling-load calculations (fraction of the daily range below the maximum, hour by
hour), from 24 degC at 05:00 to 41 degC at 14:00-15:00, with a constant humidity ratio of
0.0120 kg/kg (dew point about 16.8 degC), so that the relative humidity falls from about 64 %
at dawn to about 25 % in the afternoon. Values between the hours are interpolated linearly.

The run command reads its weather through `weather.py` (the named days, TMY3, EPW and CSV
tables); this module keeps the built-in day's own formula, against which `design_days` is
checked.
"""

import numpy as np

from quillmere_tools.brackwater import physics as unit_models

MAXIMUM_TEMP = 41.0
DAILY_RANGE = 17.0
HUMIDITY_RATIO = 0.0120
# Fraction of the daily range below the maximum at the end of hours 1 .. 24.
RANGE_FRACTION = (
    0.88,
    0.92,
    0.95,
    0.98,
    1.00,
    0.98,
    0.91,
    0.74,
    0.55,
    0.38,
    0.23,
    0.13,
    0.05,
    0.00,
    0.00,
    0.06,
    0.14,
    0.24,
    0.39,
    0.50,
    0.59,
    0.68,
    0.75,
    0.82,
)


class Weather:
    def __init__(self, hours, temps, rhs):
        self.hours = np.asarray(hours, dtype=float)
        self.temps = np.asarray(temps, dtype=float)
        self.rhs = np.asarray(rhs, dtype=float)
        if self.hours.size == 0 or np.any(np.diff(self.hours) <= 0.0):
            raise ValueError("weather times must be ascending and at least one row long")

    def at(self, hour):
        """(dry-bulb degC, relative humidity percent) at an hour from midnight."""
        return (
            float(np.interp(hour, self.hours, self.temps)),
            float(np.interp(hour, self.hours, self.rhs)),
        )


def design_day():
    hours = list(range(0, 25))
    # Hour 0 is the end of hour 24 of the day before.
    fractions = [RANGE_FRACTION[-1]] + list(RANGE_FRACTION)
    temps = [MAXIMUM_TEMP - f * DAILY_RANGE for f in fractions]
    rhs = [unit_models.relative_humidity_percent(t, HUMIDITY_RATIO) for t in temps]
    return Weather(hours, temps, rhs)
