"""Outdoor weather for a run, from any of the sources a modeller has.

Every source becomes one `WeatherSeries` on a common time axis: hours from 1 January 00:00 of
a non-leap reference year (2001, whose 1 January is a Monday; the occupancy schedule uses its
weekdays). Values between the file's time stamps are interpolated linearly in time; before the
first stamp of a partial file the first value is held for at most one hour.

Sources (the `weather` option):

- a name of the weather catalogue (run/weather_catalogue.py; `--weather list` prints it):
  "builtin", the built-in hot design day (24 degC at 05:00 to 41 degC at 14:00-15:00); the
  ASHRAE design days "phoenix-design-day", "fresno-design-day", "tampa-design-day": 24 hourly
  values, on the day's date (a design day repeats: hour 24 equals hour 0); the TMY3 years
  "greensboro" (shipped with pvlib), "tampa", "chicago", "golden", "sanfrancisco", "sterling"
  (shipped with EnergyPlus).
- a TMY3 file (read with pvlib.iotools.read_tmy3) or an EPW file (pvlib.iotools.read_epw; by
  the .epw extension or its LOCATION first line). Their values stand at the end of each hour
  (01:00 ... 24:00); a whole year is closed into a cycle, so 00:00 on 1 January takes the value
  of 24:00 on 31 December. Station pressure is taken from the file (TMY3 in mbar, EPW in Pa),
  and the global horizontal irradiance drives the zone's solar gains. Rows of 29 February are
  left out.
- a CSV with a header and the columns `time_h` (hours from 1 January 00:00, ascending),
  `outdoor_temp` (degC) and `outdoor_rh` (percent), optionally `pressure_pa` (else 101 325 Pa).
  It covers from its first to its last time; a last time within an hour of a whole day is
  taken to the end of that day (an hourly table 0 ... 23 covers the whole day).

Every file may carry a byte-order mark and CRLF line ends. Values are checked before a run:
temperatures within -60 ... 60 degC, relative humidity within 0 ... 100 % (a file whose
humidity never exceeds 1 is taken for fractions and refused), pressure 30 ... 110 kPa.
"""

from __future__ import annotations

import io
import os
from dataclasses import dataclass
from pathlib import Path
from typing import Optional

import numpy as np

from quillmere_tools import extras
from quillmere_tools.run import design_days
from quillmere_tools.run import weather_catalogue
from quillmere_tools.run import weather_fields
from quillmere_tools.input_error import located

REFERENCE_YEAR = 2001
HOURS_PER_YEAR = 8760.0
STANDARD_PRESSURE_PA = 101325.0
DAYS_BEFORE_MONTH = (0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365)
TEMP_RANGE_C = (-60.0, 60.0)
PRESSURE_RANGE_PA = (30000.0, 110000.0)
# Every name the catalogue takes, its old names of the design days included.
NAMED_SOURCES = weather_catalogue.NAMES + tuple(
    alias for entry in weather_catalogue.CATALOGUE for alias in entry.aliases
)


@dataclass
class WeatherSeries:
    """Outdoor states at time stamps (hours from 1 January 00:00 of the reference year)."""

    name: str
    hours: np.ndarray
    dry_bulb_c: np.ndarray
    rel_hum_pct: np.ndarray
    pressure_pa: np.ndarray
    ghi_w_m2: Optional[np.ndarray]  # None: the source has no irradiance
    start_h: float  # what the source covers
    end_h: float
    design_day: bool = False  # a design day: every hour is a working day's hour

    def at(self, times_h: np.ndarray) -> dict[str, np.ndarray]:
        """Linearly interpolated values at the given hours: dry bulb degC, relative humidity %,
        pressure Pa and (NaN without irradiance) global horizontal irradiance W/m2."""
        t = np.asarray(times_h, dtype=float)
        values = {
            name: np.interp(t, self.hours, getattr(self, name))
            for name in ("dry_bulb_c", "rel_hum_pct", "pressure_pa")
        }
        values["ghi_w_m2"] = (
            np.interp(t, self.hours, self.ghi_w_m2)
            if self.ghi_w_m2 is not None
            else np.full(t.shape, np.nan)
        )
        return values


def day_of_year_hour(month: int, day: int) -> float:
    """Hours from 1 January 00:00 to 00:00 of the given date in the reference year."""
    return (DAYS_BEFORE_MONTH[month - 1] + day - 1) * 24.0


def clock_text(hour: float) -> str:
    """'MM-DD HH:MM' of an hour of the reference year."""
    minutes = int(round(hour * 60.0))
    day, minute_of_day = divmod(minutes, 1440)
    month = max(m for m in range(1, 13) if DAYS_BEFORE_MONTH[m - 1] <= day) if day < 365 else 12
    day_of_month = day - DAYS_BEFORE_MONTH[month - 1] + 1
    if day >= 365:
        return "12-31 24:00"
    return "%02d-%02d %02d:%02d" % (month, day_of_month, minute_of_day // 60, minute_of_day % 60)


def pvlib_data_file(name: str) -> Path:
    pvlib = extras.require("pvlib", "the Greensboro weather")
    return Path(os.path.dirname(pvlib.__file__)) / "data" / name


def load(source: str) -> WeatherSeries:
    """The weather of a source name or file path; raises InputError on anything unusable."""
    entry = weather_catalogue.find(source) if source in NAMED_SOURCES else None
    if entry is not None and entry.is_design_day:
        series = design_day(entry.design_day)
        series.name = entry.name
        return series
    if entry is not None:
        path = weather_catalogue.year_file(entry)
        if not path.is_file():
            raise located(path, "missing: the weather %s is not installed" % entry.name)
        if entry.energyplus_file:
            series = read_epw(path)
            series.name = entry.name
            return series
        return read_tmy3(path, name=entry.name)
    path = Path(source)
    if not path.is_file():
        raise located(
            path,
            "no such weather file (or a weather name: %s; --weather list describes them)"
            % ", ".join(weather_catalogue.NAMES),
        )
    text = _read_text(path)
    first = text.split("\n", 1)[0]
    if "time_h" in first.split(","):
        return read_table_csv(path, text)
    if path.suffix.lower() == ".epw" or first.startswith("LOCATION"):
        return read_epw(path, text)
    return read_tmy3(path, text=text)


def _read_text(path: Path) -> str:
    try:
        raw = path.read_bytes()
    except OSError as error:
        raise located(path, "cannot be read (%s)" % error.strerror) from None
    try:
        text = raw.decode("utf-8-sig")
    except UnicodeDecodeError:
        text = raw.decode("latin-1")
    return text.replace("\r\n", "\n").replace("\r", "\n")


def design_day(name: str) -> WeatherSeries:
    """A design day on its date, repeating (hour 24 = hour 0)."""
    day = design_days.DESIGN_DAYS[name]
    hourly = design_days.hourly_weather(day)
    hours = np.append(np.asarray(hourly["hour"], dtype=float), 24.0)
    temps, rhs, pressures = (
        np.append(np.asarray(hourly[k], dtype=float), hourly[k][0])
        for k in ("dry_bulb_c", "rel_hum_pct", "pressure_pa")
    )
    month, day_of_month = day.month, day.day
    start = day_of_year_hour(month, day_of_month)
    return WeatherSeries(
        name, start + hours, temps, rhs, pressures, None, start, start + 24.0, design_day=True
    )


def read_table_csv(path: Path, text: Optional[str] = None) -> WeatherSeries:
    """The CSV table (time_h, outdoor_temp, outdoor_rh[, pressure_pa])."""
    text = _read_text(path) if text is None else text
    rows = weather_fields.csv_rows(path, text)
    header_line, header = next(rows, (1, []))
    fields = [f.strip() for f in header]
    missing = {"time_h", "outdoor_temp", "outdoor_rh"} - set(fields)
    if missing:
        raise located(path, "missing column(s) %s" % ", ".join(sorted(missing)), header_line)
    columns: dict[str, list[float]] = {
        "time_h": [],
        "outdoor_temp": [],
        "outdoor_rh": [],
        "pressure_pa": [],
    }
    at = {name: fields.index(name) for name in columns if name in fields}
    lines = []
    for line, row in rows:
        if not any(v.strip() for v in row):
            continue
        for name in columns:
            if name not in at:  # pressure_pa, optional
                columns[name].append(STANDARD_PRESSURE_PA)
            else:
                columns[name].append(weather_fields.number_field(path, line, row, at[name], name))
        lines.append(line)
    if not lines:
        raise located(path, "no data rows")
    hours = np.asarray(columns["time_h"])
    for k in range(1, hours.size):
        if not hours[k] > hours[k - 1]:
            raise located(
                path, "time_h must increase (%g after %g)" % (hours[k], hours[k - 1]), lines[k]
            )
    _check_values(
        path,
        lines,
        hours,
        np.asarray(columns["outdoor_temp"]),
        np.asarray(columns["outdoor_rh"]),
        np.asarray(columns["pressure_pa"]),
    )
    end = float(hours[-1])
    whole_days = np.ceil(end / 24.0) * 24.0
    if whole_days - end <= 1.0:
        end = max(end, whole_days)
    if hours[0] < 0.0 or end > HOURS_PER_YEAR:
        raise located(
            path,
            "time_h must lie within one year (0 ... 8760 h)",
            lines[0] if hours[0] < 0 else lines[-1],
        )
    return WeatherSeries(
        str(path),
        hours,
        np.asarray(columns["outdoor_temp"]),
        np.asarray(columns["outdoor_rh"]),
        np.asarray(columns["pressure_pa"]),
        None,
        float(hours[0]),
        end,
    )


def read_tmy3(path: Path, text: Optional[str] = None, name: Optional[str] = None) -> WeatherSeries:
    """A TMY3 file (two header lines; values at the end of each hour)."""
    pvlib = extras.require("pvlib", "reading a TMY3 file")
    text = _read_text(path) if text is None else text
    data_lines = weather_fields.check_tmy3(path, text)
    try:
        data, _ = pvlib.iotools.read_tmy3(io.StringIO(text), map_variables=True)
        dates = data["Date (MM/DD/YYYY)"].astype(str)
        clocks = data["Time (HH:MM)"].astype(str)
        months = np.array([int(d[0:2]) for d in dates])
        days = np.array([int(d[3:5]) for d in dates])
        ends = np.array([int(c.split(":")[0]) for c in clocks])
        temps = data["temp_air"].to_numpy(dtype=float)
        rhs = data["relative_humidity"].to_numpy(dtype=float)
        pressures = data["pressure"].to_numpy(dtype=float) * 100.0  # mbar
        ghi = data["ghi"].to_numpy(dtype=float)
    except Exception as error:  # pvlib and pandas raise many kinds on a file of another format
        raise located(
            path,
            "not a TMY3 file (%s: %s)" % (type(error).__name__, str(error).split("\n")[0][:80]),
        ) from None
    return _hour_ending_series(
        name or str(path), path, data_lines, months, days, ends, temps, rhs, pressures, ghi
    )


def read_epw(path: Path, text: Optional[str] = None) -> WeatherSeries:
    """An EPW file (eight header lines; values at the end of each hour)."""
    pvlib = extras.require("pvlib", "reading an EPW file")
    text = _read_text(path) if text is None else text
    data_lines = weather_fields.check_epw(path, text)
    try:
        data, _ = pvlib.iotools.read_epw(io.StringIO(text))
        months = data["month"].to_numpy(dtype=int)
        days = data["day"].to_numpy(dtype=int)
        ends = data["hour"].to_numpy(dtype=int)
        temps = data["temp_air"].to_numpy(dtype=float)
        rhs = data["relative_humidity"].to_numpy(dtype=float)
        pressures = data["atmospheric_pressure"].to_numpy(dtype=float)
        ghi = data["ghi"].to_numpy(dtype=float)
    except Exception as error:  # as for TMY3: a file of another format fails anywhere in pandas
        raise located(
            path,
            "not an EPW file (%s: %s)" % (type(error).__name__, str(error).split("\n")[0][:80]),
        ) from None
    return _hour_ending_series(
        str(path), path, data_lines, months, days, ends, temps, rhs, pressures, ghi
    )


def _hour_ending_series(
    name, path, data_lines, months, days, ends, temps, rhs, pressures, ghi
) -> WeatherSeries:
    if len(data_lines) != months.size:
        raise located(
            path,
            "%d data lines, but %d rows as pvlib reads the file" % (len(data_lines), months.size),
        )
    keep = ~((months == 2) & (days == 29))
    lines = np.asarray(data_lines)[keep]
    months, days, ends, temps, rhs, pressures, ghi = (
        a[keep] for a in (months, days, ends, temps, rhs, pressures, ghi)
    )
    if months.size == 0:
        raise located(path, "no data rows")
    for k in range(months.size):
        if not (1 <= months[k] <= 12 and 1 <= days[k] <= 31 and 1 <= ends[k] <= 24):
            raise located(
                path,
                "not a date and hour: %02d/%02d %02d:00" % (months[k], days[k], ends[k]),
                int(lines[k]),
            )
    hours = np.array([day_of_year_hour(int(m), int(d)) for m, d in zip(months, days)]) + ends
    for k in range(1, hours.size):
        if not hours[k] > hours[k - 1]:
            raise located(
                path,
                "the hours are not in order (%s after %s)"
                % (clock_text(hours[k]), clock_text(hours[k - 1])),
                int(lines[k]),
            )
    _check_values(path, lines, hours, temps, rhs, pressures)
    ghi = np.where(np.isfinite(ghi), np.maximum(ghi, 0.0), 0.0)
    if hours[0] == 1.0 and hours[-1] == HOURS_PER_YEAR:
        # A whole year: 00:00 on 1 January is 24:00 on 31 December.
        prepend = lambda a: np.concatenate(([a[-1]], a))
        return WeatherSeries(
            name,
            np.concatenate(([0.0], hours)),
            prepend(temps),
            prepend(rhs),
            prepend(pressures),
            prepend(ghi),
            0.0,
            HOURS_PER_YEAR,
        )
    return WeatherSeries(
        name, hours, temps, rhs, pressures, ghi, float(hours[0]) - 1.0, float(hours[-1])
    )


def _check_values(path, lines, hours, temps, rhs, pressures) -> None:
    """Physical ranges, with the line of the first value outside them."""
    checks = (
        (temps, TEMP_RANGE_C, "dry-bulb temperature %g degC is outside %g ... %g degC"),
        (rhs, (0.0, 100.0), "relative humidity %g %% is outside %g ... %g %%"),
        (pressures, PRESSURE_RANGE_PA, "pressure %g Pa is outside %g ... %g Pa"),
    )
    for values, (low, high), message in checks:
        bad = np.flatnonzero(~((values >= low) & (values <= high)))
        if bad.size:
            k = int(bad[0])
            raise located(path, message % (values[k], low, high), int(lines[k]))
    if rhs.size > 1 and float(np.max(rhs)) <= 1.0:
        raise located(
            path,
            "relative humidity never exceeds %g: it looks like fractions; give percent (50, not 0.5)"
            % float(np.max(rhs)),
            int(lines[int(np.argmax(rhs))]),
        )
