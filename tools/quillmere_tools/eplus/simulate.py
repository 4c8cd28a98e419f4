"""EnergyPlus run in a folder of its own, and its outputs read back.

EnergyPlus unpacks an FMU into tmp-fmus/ under its working folder, not its output folder, so
each run gets its own folder as both (two runs from one folder would overwrite each other's
unpacked FMU). What EnergyPlus and the unit write on the console (the unit's texts have no
line breaks and land on EnergyPlus's standard output) is kept in energyplus_stdout.txt and
energyplus_stderr.txt of that folder.

The results are read from EnergyPlus's SQLite output (eplusout.sql): every reported variable at
every zone step of the weather-file run period, warm-up days excluded.
"""

from __future__ import annotations

import re
import sqlite3
import subprocess
import time
from dataclasses import dataclass, field
from pathlib import Path

import numpy as np

from quillmere_tools.eplus.installation import EnergyPlus

STDOUT_FILE = "energyplus_stdout.txt"
STDERR_FILE = "energyplus_stderr.txt"
RUN_PERIOD_ENVIRONMENT = 3  # EnvironmentType of a weather-file run period in the SQLite file


@dataclass
class ErrSummary:
    warnings: int
    severe: int
    fatal: int
    completed: bool
    severe_lines: list = field(
        default_factory=list
    )  # each severe or fatal message with its continuation lines
    last_line: str = ""


@dataclass
class EnergyPlusRun:
    folder: Path
    returncode: int
    wall_s: float
    err: ErrSummary


_COUNTS = re.compile(
    r"EnergyPlus (Completed Successfully|Terminated--Fatal Error Detected)[-.]* *(\d+) Warning; *(\d+) Severe"
)


def read_err(path: Path) -> ErrSummary:
    """The counts and the severe and fatal messages of an eplusout.err file."""
    if not path.is_file():
        return ErrSummary(0, 0, 0, False, ["EnergyPlus wrote no %s" % path.name], "")
    lines = path.read_text(encoding="latin-1", errors="replace").splitlines()
    messages, current = [], None
    warnings = severe = fatal = 0
    completed = False
    last = ""
    for line in lines:
        text = line.strip()
        if text.startswith("** Warning **"):
            warnings += 1
            current = None
        elif text.startswith("** Severe  **") or text.startswith("**  Fatal  **"):
            if "Fatal" in text[:14]:
                fatal += 1
            else:
                severe += 1
            current = [text]
            messages.append(current)
        elif text.startswith("**   ~~~   **") and current is not None:
            current.append(text)
        else:
            current = None
        match = _COUNTS.search(text)
        if match:
            completed = match.group(1) == "Completed Successfully"
            warnings, severe = int(match.group(2)), int(match.group(3))
            last = text.lstrip("* ")
    return ErrSummary(warnings, severe, fatal, completed, [" / ".join(m) for m in messages], last)


def run_energyplus(
    energyplus: EnergyPlus, model: Path, weather: Path, folder: Path
) -> EnergyPlusRun:
    """EnergyPlus on `model` with `weather`, in `folder` (working and output folder)."""
    started = time.monotonic()
    with open(folder / STDOUT_FILE, "wb") as out, open(folder / STDERR_FILE, "wb") as err:
        done = subprocess.run(
            [
                str(energyplus.binary),
                "--weather",
                str(weather),
                "--output-directory",
                str(folder),
                str(model),
            ],
            cwd=str(folder),
            stdout=out,
            stderr=err,
            stdin=subprocess.DEVNULL,
        )
    wall = time.monotonic() - started
    return EnergyPlusRun(folder, done.returncode, wall, read_err(folder / "eplusout.err"))


@dataclass
class Series:
    """Reported variables at every zone step of the run period."""

    times: list  # ISO texts "2001-MM-DDTHH:MM" of each step's start
    step_s: float
    values: dict  # (key upper case, variable name) -> array

    def get(self, key: str, name: str) -> np.ndarray:
        return self.values[(key.upper(), name)]

    def has(self, key: str, name: str) -> bool:
        return (key.upper(), name) in self.values


def read_series(sql: Path, year: int = 2001) -> Series:
    """The zone-step variables of the weather-file run period from an eplusout.sql."""
    connection = sqlite3.connect("file:%s?mode=ro" % sql, uri=True)
    try:
        times = connection.execute(
            "SELECT t.TimeIndex, t.Month, t.Day, t.Hour, t.Minute, t.Interval FROM Time t "
            "JOIN EnvironmentPeriods e ON t.EnvironmentPeriodIndex = e.EnvironmentPeriodIndex "
            "WHERE e.EnvironmentType = ? AND (t.WarmupFlag = 0 OR t.WarmupFlag IS NULL) AND t.IntervalType = -1 "
            "ORDER BY t.TimeIndex",
            (RUN_PERIOD_ENVIRONMENT,),
        ).fetchall()
        if not times:
            return Series([], 0.0, {})
        index = {row[0]: i for i, row in enumerate(times)}
        step_min = times[0][5]
        starts = []
        for _, month, day, hour, minute, interval in times:
            # a row stands at the end of its step: the step starts `interval` minutes earlier
            end = np.datetime64("%04d-%02d-%02dT00:00" % (year, month, day)) + np.timedelta64(
                hour * 60 + minute, "m"
            )
            starts.append(str(end - np.timedelta64(int(interval), "m"))[:16])
        dictionary = connection.execute(
            "SELECT ReportDataDictionaryIndex, KeyValue, Name FROM ReportDataDictionary "
            "WHERE IsMeter = 0 AND ReportingFrequency = 'Zone Timestep'"
        ).fetchall()
        values = {}
        for number, key, name in dictionary:
            column = np.full(len(times), np.nan)
            for time_index, value in connection.execute(
                "SELECT TimeIndex, Value FROM ReportData WHERE ReportDataDictionaryIndex = ?",
                (number,),
            ):
                position = index.get(time_index)
                if position is not None:
                    column[position] = value
            values[((key or "").upper(), name)] = column
        return Series(starts, float(step_min) * 60.0, values)
    finally:
        connection.close()
