"""The fields of weather files read strictly, with the line of every fault.

A number is ASCII digits with an optional sign, decimal point and exponent ("-3.5", "1e3"),
blanks around it allowed: Python's own `float` would also take "1_0" (as 10), Arabic-Indic
digits, "nan" and "infinity", and pandas hands such texts to it. TMY3 and EPW files are checked
here line by line (the header lines, then the fields that a run uses on every data line)
before pvlib reads them, so that a fault is reported with its line rather than as whatever
pandas makes of it. A field longer than the csv module takes (128 KiB) is a fault of its line too.
"""

from __future__ import annotations

import csv
import io
import re
from pathlib import Path
from typing import Iterator, Optional, Sequence

from quillmere_tools.input_error import located

_NUMBER = re.compile(r"[+-]?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:[eE][+-]?[0-9]+)?")
_WHOLE = re.compile(r"[0-9]+")
_BLANKS = " \t"
DAYS_IN_MONTH = (
    31,
    29,
    31,
    30,
    31,
    30,
    31,
    31,
    30,
    31,
    30,
    31,
)  # 29 February is allowed here, left out later


def strict_number(text: Optional[str]) -> Optional[float]:
    """The number the text writes, or None when it is not one (see the module's note)."""
    if text is None:
        return None
    text = text.strip(_BLANKS)
    return float(text) if _NUMBER.fullmatch(text) else None


def _whole(text: str) -> Optional[int]:
    text = text.strip(_BLANKS)
    return int(text) if _WHOLE.fullmatch(text) else None


def csv_rows(path: Path, text: str) -> Iterator[tuple[int, list[str]]]:
    """(line number, fields) of every line of the text, empty lines left out; a line the csv
    module cannot split (a field over 128 KiB, say) raises InputError with its line."""
    reader = csv.reader(io.StringIO(text))
    while True:
        try:
            fields = next(reader)
        except StopIteration:
            return
        except csv.Error as error:
            raise located(
                path, "cannot be read as comma-separated values: %s" % error, reader.line_num
            ) from None
        if fields:
            yield reader.line_num, fields


def number_field(path: Path, line: int, fields: Sequence[str], index: int, name: str) -> float:
    """The field `index` of a line as a number; InputError naming the line otherwise."""
    value = strict_number(fields[index]) if index < len(fields) else None
    if value is None:
        raise located(
            path,
            "%s is not a number: %r" % (name, fields[index] if index < len(fields) else ""),
            line,
        )
    return value


def _check_date(
    path: Path, line: int, month: Optional[int], day: Optional[int], hour: Optional[int], text: str
) -> None:
    if (
        month is None
        or day is None
        or hour is None
        or not (1 <= month <= 12 and 1 <= day <= DAYS_IN_MONTH[month - 1] and 1 <= hour <= 24)
    ):
        raise located(path, "not a date and hour ending: %r" % text, line)


# ---- TMY3 -----------------------------------------------------------------------------------

TMY3_HEAD = ("USAF", "name", "state", "time zone", "latitude", "longitude", "altitude")
TMY3_COLUMNS = {
    "date": "Date (MM/DD/YYYY)",
    "time": "Time (HH:MM)",
    "temp": "Dry-bulb (C)",
    "rh": "RHum (%)",
    "pressure": "Pressure (mbar)",
    "ghi": "GHI (W/m^2)",
}
_TMY3_DATE = re.compile(r"([0-9]{2})/([0-9]{2})/[0-9]{4}")
_TMY3_TIME = re.compile(r"([0-9]{2}):[0-9]{2}")


def check_tmy3(path: Path, text: str) -> list[int]:
    """Checks a TMY3 file's two header lines and every data line; returns the data lines' numbers."""
    rows = csv_rows(path, text)
    first = next(rows, None)
    if first is None or first[0] != 1:
        raise located(path, "not a TMY3 file: the first line is empty", 1)
    _, head = first
    if (
        len(head) < len(TMY3_HEAD)
        or _whole(head[0]) is None
        or any(strict_number(f) is None for f in head[3:7])
    ):
        raise located(
            path,
            "not a TMY3 file: the first line must be %s, with numbers for the last four"
            % ",".join(TMY3_HEAD),
            1,
        )
    second = next(rows, None)
    if second is None or second[0] != 2:
        raise located(path, "not a TMY3 file: the second line (the column names) is missing", 2)
    header = [name.strip() for name in second[1]]
    missing = [name for name in TMY3_COLUMNS.values() if name not in header]
    if missing:
        raise located(
            path, "not a TMY3 file: no column(s) %s in the header" % ", ".join(missing), 2
        )
    at = {key: header.index(name) for key, name in TMY3_COLUMNS.items()}
    lines = []
    for line, fields in rows:
        if len(fields) != len(header):
            raise located(
                path, "the line has %d fields, the header %d" % (len(fields), len(header)), line
            )
        date = _TMY3_DATE.fullmatch(fields[at["date"]].strip(_BLANKS))
        clock = _TMY3_TIME.fullmatch(fields[at["time"]].strip(_BLANKS))
        _check_date(
            path,
            line,
            int(date.group(1)) if date else None,
            int(date.group(2)) if date else None,
            int(clock.group(1)) if clock else None,
            "%s %s" % (fields[at["date"]], fields[at["time"]]),
        )
        for key in ("temp", "rh", "pressure", "ghi"):
            number_field(path, line, fields, at[key], TMY3_COLUMNS[key])
        lines.append(line)
    return lines


# ---- EPW ------------------------------------------------------------------------------------

EPW_HEADER_LINES = 8
EPW_FIELDS = 35
# Positions in a data line (EnergyPlus Auxiliary Programs, the weather file's data dictionary).
EPW_YEAR, EPW_MONTH, EPW_DAY, EPW_HOUR = 0, 1, 2, 3
EPW_NUMBERS = {
    6: "dry-bulb temperature",
    8: "relative humidity",
    9: "atmospheric pressure",
    13: "global horizontal radiation",
}


def check_epw(path: Path, text: str) -> list[int]:
    """Checks an EPW file's LOCATION line and every data line (after the eight header lines);
    returns the data lines' numbers."""
    rows = csv_rows(path, text)
    first = next(rows, None)
    if (
        first is None
        or first[0] != 1
        or first[1][0].strip() != "LOCATION"
        or len(first[1]) < 10
        or any(strict_number(f) is None for f in first[1][6:10])
    ):
        raise located(
            path,
            "not an EPW file: the first line must be LOCATION,city,state,country,source,WMO,"
            "latitude,longitude,time zone,elevation, with numbers for the last four",
            1,
        )
    lines = []
    for line, fields in rows:
        if line <= EPW_HEADER_LINES:
            continue
        if len(fields) != EPW_FIELDS:
            raise located(
                path,
                "the line has %d fields; an EPW data line has %d" % (len(fields), EPW_FIELDS),
                line,
            )
        if _whole(fields[EPW_YEAR]) is None:
            raise located(path, "the year is not a whole number: %r" % fields[EPW_YEAR], line)
        month, day, hour = (_whole(fields[k]) for k in (EPW_MONTH, EPW_DAY, EPW_HOUR))
        _check_date(path, line, month, day, hour, ",".join(fields[EPW_MONTH : EPW_HOUR + 1]))
        for index, name in EPW_NUMBERS.items():
            number_field(path, line, fields, index, name)
        lines.append(line)
    return lines
