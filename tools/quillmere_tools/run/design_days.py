"""Named cooling design days: the unit's built-in hot day and three ASHRAE 0.4 % cooling days.

Each day is built the way cooling-load calculations build a design day (ASHRAE Handbook --
Fundamentals, chapter 14, "Climatic design information"): the dry-bulb at hour h is the maximum
less a fraction of the daily range, with the handbook's fraction for each hour; the humidity
ratio is constant through the day, fixed by the mean coincident wet-bulb at the maximum
dry-bulb and the station pressure. The relative humidity each hour follows from that humidity
ratio at the station pressure, which is what a weather station would report.

The unit itself works at the standard pressure of 101 325 Pa: it turns the relative humidity
it is given back into a humidity ratio at that pressure. A constant station humidity ratio
means a constant vapour pressure, so the unit also sees a constant humidity ratio through the
day (for Phoenix, at 97 342 Pa, about 4 % below the station's).

The station figures are the 0.4 % cooling design conditions (dry-bulb with mean coincident
wet-bulb, mean daily range) of the ASHRAE climatic design tables. The built-in day is the
one the run tools have always used: 41 degC maximum, 17 K range, 0.0120 kg/kg at 101 325 Pa.
"""

from dataclasses import dataclass
from typing import Dict, Optional

import numpy as np
import psychrolib

psychrolib.SetUnitSystem(psychrolib.SI)

STANDARD_PRESSURE_PA = 101325.0

# Fraction of the daily range below the maximum dry-bulb at the end of hours 1 .. 24 of the
# day, local standard time (ASHRAE Handbook -- Fundamentals, ch. 14). Hour 0 of
# a day is the end of hour 24 of the day before.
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


@dataclass(frozen=True)
class DesignDay:
    name: str  # "builtin", "phoenix", "fresno", "tampa"
    station: str  # e.g. "Phoenix Sky Harbor Intl AP"
    max_dry_bulb_c: float
    mean_coincident_wet_bulb_c: float
    daily_range_k: float
    pressure_pa: float
    month: int
    day: int
    # kg/kg. Given directly only for the built-in day, whose humidity has always been stated
    # as a humidity ratio; otherwise it follows from the coincident wet-bulb (humidity_ratio()).
    fixed_humidity_ratio: Optional[float] = None


def pressure_at_elevation(elevation_m: float) -> float:
    """Standard-atmosphere pressure (Pa) at an elevation (m), ASHRAE Fundamentals ch. 1 eq. 3."""
    return float(psychrolib.GetStandardAtmPressure(elevation_m))


def humidity_ratio(day: DesignDay) -> float:
    """The day's constant humidity ratio (kg/kg)."""
    if day.fixed_humidity_ratio is not None:
        return day.fixed_humidity_ratio
    return float(
        psychrolib.GetHumRatioFromTWetBulb(
            day.max_dry_bulb_c, day.mean_coincident_wet_bulb_c, day.pressure_pa
        )
    )


def relative_humidity_percent(
    temp_c: float, w: float, pressure_pa: float = STANDARD_PRESSURE_PA
) -> float:
    """Relative humidity (percent) of air at a dry-bulb and humidity ratio; a state beyond
    saturation reads 100 %."""
    vapour = psychrolib.GetVapPresFromHumRatio(w, pressure_pa)
    return min(100.0, 100.0 * vapour / psychrolib.GetSatVapPres(temp_c))


_BUILTIN_W = 0.0120
_BUILTIN_MAX = 41.0

DESIGN_DAYS: Dict[str, DesignDay] = {
    "builtin": DesignDay(
        name="builtin",
        station="Built-in hot design day",
        max_dry_bulb_c=_BUILTIN_MAX,
        mean_coincident_wet_bulb_c=float(
            psychrolib.GetTWetBulbFromHumRatio(_BUILTIN_MAX, _BUILTIN_W, STANDARD_PRESSURE_PA)
        ),
        daily_range_k=17.0,
        pressure_pa=STANDARD_PRESSURE_PA,
        month=7,
        day=21,
        fixed_humidity_ratio=_BUILTIN_W,
    ),
    "phoenix": DesignDay(
        name="phoenix",
        station="Phoenix Sky Harbor Intl AP",
        max_dry_bulb_c=43.4,
        mean_coincident_wet_bulb_c=21.1,
        daily_range_k=12.0,
        pressure_pa=97342.0,
        month=7,
        day=21,
    ),
    # The tables give Fresno's elevation (100 m); its pressure is the standard atmosphere's
    # there. The day is the 21st of its hottest month, July.
    "fresno": DesignDay(
        name="fresno",
        station="Fresno Air Terminal",
        max_dry_bulb_c=39.8,
        mean_coincident_wet_bulb_c=21.8,
        daily_range_k=16.4,
        pressure_pa=pressure_at_elevation(100.0),
        month=7,
        day=21,
    ),
    "tampa": DesignDay(
        name="tampa",
        station="Tampa International AP",
        max_dry_bulb_c=33.6,
        mean_coincident_wet_bulb_c=25.2,
        daily_range_k=7.9,
        pressure_pa=101253.0,
        month=8,
        day=21,
    ),
}


def hourly_weather(day: DesignDay) -> Dict[str, np.ndarray]:
    """The day's 24 hourly values, hour 0 ... 23 local standard time:
    "hour" (h), "dry_bulb_c" (degC), "rel_hum_pct" (percent, at the station pressure) and
    "pressure_pa" (Pa, constant)."""
    hours = np.arange(24, dtype=float)
    fractions = [RANGE_FRACTION[(h - 1) % 24] for h in range(24)]
    temps = [day.max_dry_bulb_c - f * day.daily_range_k for f in fractions]
    w = humidity_ratio(day)
    rhs = [relative_humidity_percent(t, w, day.pressure_pa) for t in temps]
    return {
        "hour": hours,
        "dry_bulb_c": np.array(temps, dtype=float),
        "rel_hum_pct": np.array(rhs, dtype=float),
        "pressure_pa": np.full(24, day.pressure_pa, dtype=float),
    }
