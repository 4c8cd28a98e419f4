"""The period of a run, as hours of the reference year (see weather.py).

Syntax of the `period` option:

- "year": the whole year, 1 January 00:00 to 31 December 24:00;
- a month: its English name or three-letter abbreviation ("jul", "July") or its number ("7");
- a date or a date range "MM-DD" or "MM-DD..MM-DD", both days included ("07-01..07-07");
- none: what the weather source covers (the day of a design day, the whole TMY3 or EPW year).
"""

from __future__ import annotations

import re
from typing import Optional

from quillmere_tools.input_error import OptionError
from quillmere_tools.run.weather import DAYS_BEFORE_MONTH, HOURS_PER_YEAR, day_of_year_hour

MONTHS = ("jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec")
MONTH_NAMES = (
    "january",
    "february",
    "march",
    "april",
    "may",
    "june",
    "july",
    "august",
    "september",
    "october",
    "november",
    "december",
)
_DATE = re.compile(r"^(\d{1,2})-(\d{1,2})$")


def _date_hour(text: str, period: str) -> float:
    match = _DATE.match(text.strip())
    if not match:
        raise OptionError("period", period, "%r is not a date MM-DD" % text)
    month, day = int(match.group(1)), int(match.group(2))
    if (
        not 1 <= month <= 12
        or not 1 <= day <= DAYS_BEFORE_MONTH[month] - DAYS_BEFORE_MONTH[month - 1]
    ):
        raise OptionError("period", period, "%s is not a day of the year (no 29 February)" % text)
    return day_of_year_hour(month, day)


def parse_period(period: Optional[str]) -> Optional[tuple[float, float]]:
    """(start, end) in hours of the reference year, or None for the source's own cover."""
    if period is None:
        return None
    text = period.strip().lower()
    if text == "year":
        return 0.0, HOURS_PER_YEAR
    month = None
    if text in MONTHS:
        month = MONTHS.index(text) + 1
    elif text in MONTH_NAMES:
        month = MONTH_NAMES.index(text) + 1
    elif text.isdigit():
        month = int(text)
        if not 1 <= month <= 12:
            raise OptionError("period", period, "a month number is 1 ... 12")
    if month is not None:
        return DAYS_BEFORE_MONTH[month - 1] * 24.0, DAYS_BEFORE_MONTH[month] * 24.0
    first, _, last = text.partition("..")
    start = _date_hour(first, period)
    end = _date_hour(last, period) + 24.0 if last else start + 24.0
    if end <= start:
        raise OptionError(
            "period",
            period,
            "the range ends before it starts (a range does not run past 31 December)",
        )
    return start, end
