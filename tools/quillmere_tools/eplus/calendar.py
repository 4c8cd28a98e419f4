"""The days a run needs and the days its weather file has.

EnergyPlus runs a RunPeriod day by day from the weather file; a day the file does not hold is
not an error to it: it wraps to the file's start (a file cut after 27 July gives the last four
days of a July run January's weather, stamped as July's). So every day of every RunPeriod of
the copy is looked up in the EPW file first, and a period the file does not cover is refused
naming the days it lacks.

Leap years: a RunPeriod with a leap year runs 29 February, which the weather file must then
hold. `--period` is written on the calendar of 2001 (every weekday a working day, as in
quillmere-run), unless the weather file holds 29 February: then on the calendar of that year, so
that the day is run, not dropped.
"""

from __future__ import annotations

import datetime
from pathlib import Path
from typing import Optional

from quillmere_tools.eplus import idf
from quillmere_tools.input_error import located

DEFAULT_YEAR = 2001
DAYS_SHOWN = 3


def epw_days(path: Path) -> tuple:
    """({(month, day)} the EPW file holds data for, the year of its 29 February or None)."""
    days, leap_year = set(), None
    with open(path, encoding="latin-1", errors="replace") as stream:
        for number, line in enumerate(stream, start=1):
            if number <= 8:  # the eight header lines
                continue
            fields = line.split(",", 5)
            try:
                year, month, day = int(fields[0]), int(fields[1]), int(fields[2])
            except (ValueError, IndexError):
                continue
            days.add((month, day))
            if (month, day) == (2, 29):
                leap_year = year
    return days, leap_year


def _int(text: str) -> Optional[int]:
    try:
        return int(float(text))
    except ValueError:
        return None


def period_dates(run_period: idf.IdfObject, default_year: int) -> list:
    """The dates a RunPeriod runs (its years, else `default_year`; an end before the start
    runs into the next year)."""
    f = run_period.fields + [""] * 7
    begin_year = _int(f[3]) or default_year
    end_year = _int(f[6]) or begin_year
    try:
        start = datetime.date(begin_year, _int(f[1]) or 1, _int(f[2]) or 1)
        end = datetime.date(end_year, _int(f[4]) or 12, _int(f[5]) or 31)
    except ValueError:
        return []  # a date EnergyPlus refuses itself, with its own message
    if end < start and not _int(f[6]):
        end = end.replace(year=end.year + 1)
    return [start + datetime.timedelta(days=n) for n in range((end - start).days + 1)]


def _spans(dates: list) -> list:
    spans, first, previous = [], None, None
    for d in dates:
        if first is None:
            first = previous = d
        elif d == previous + datetime.timedelta(days=1):
            previous = d
        else:
            spans.append((first, previous))
            first = previous = d
    if first is not None:
        spans.append((first, previous))
    text = lambda a, b: a.strftime("%m-%d") + ("" if a == b else ".." + b.strftime("%m-%d"))
    return [text(a, b) for a, b in spans]


def check_weather(objects: list, model: Path, weather: Path) -> None:
    """InputError naming the days of the copy's run periods that the weather file lacks."""
    days, leap_year = epw_days(weather)
    for run_period in idf.of_kind(objects, "RunPeriod"):
        dates = period_dates(run_period, leap_year or DEFAULT_YEAR)
        missing = [d for d in dates if (d.month, d.day) not in days]
        if not missing:
            continue
        spans = _spans(missing)
        shown = ", ".join(spans[:DAYS_SHOWN]) + (
            " and %d more" % (len(spans) - DAYS_SHOWN) if len(spans) > DAYS_SHOWN else ""
        )
        where = "%s:%d: " % (model, run_period.line) if run_period.line else "--period: "
        raise located(
            weather,
            "has no data for %d day(s) of the run period %s%s to %s (%s); EnergyPlus would run "
            "them on other days' weather: give a weather file that covers the period, or a "
            "shorter period"
            % (
                len(missing),
                where,
                dates[0].isoformat(),
                dates[-1].isoformat(),
                shown,
            ),
        )
