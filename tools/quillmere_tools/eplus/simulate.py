"""EnergyPlus run in a folder of its own, and its outputs read back.

EnergyPlus unpacks an FMU into tmp-fmus/ under its working folder, not its output folder, so
each run gets its own folder as both (two runs from one folder would overwrite each other's
unpacked FMU). What EnergyPlus and the unit write on the console (the unit's texts have no
line breaks and land on EnergyPlus's standard output) is kept in energyplus_stdout.txt and
energyplus_stderr.txt of that folder.

The results are read from EnergyPlus's SQLite output (eplusout.sql): every reported variable at
every zone step of the weather-file run period, warm-up days excluded, in one pass over its
ReportData table (shared among a few forked processes when it is large).
"""

from __future__ import annotations

import contextlib
import itertools
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import threading
import time
from dataclasses import dataclass, field
from pathlib import Path

import numpy as np

from quillmere_tools.eplus.installation import EnergyPlus

STDOUT_FILE = "energyplus_stdout.txt"
STDERR_FILE = "energyplus_stderr.txt"
UNPACKED_FMUS = "tmp-fmus"  # where EnergyPlus unpacks an FMU, in its working folder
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
        process = subprocess.Popen(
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
            start_new_session=True,  # a group of its own: ended below, never left running
            preexec_fn=_end_with_parent,
        )
        try:
            returncode = process.wait()
        except BaseException:  # a signal's exception, or anything else: EnergyPlus goes too
            end_group(process)
            raise
    wall = time.monotonic() - started
    # EnergyPlus leaves the FMU it unpacked (the unit's library, a few MB); the run folder
    # holds the FMU's own path in the model, so nothing is lost.
    shutil.rmtree(folder / UNPACKED_FMUS, ignore_errors=True)
    return EnergyPlusRun(folder, returncode, wall, read_err(folder / "eplusout.err"))


GRACE_S = 5.0  # what EnergyPlus gets to end after SIGTERM before SIGKILL


def end_group(process: subprocess.Popen) -> None:
    """Ends EnergyPlus's process group (SIGTERM, then SIGKILL after GRACE_S) and reaps it."""
    for number in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(process.pid, number)
        except (ProcessLookupError, PermissionError):
            break
        try:
            process.wait(timeout=GRACE_S)
            break
        except subprocess.TimeoutExpired:
            continue
    with contextlib.suppress(subprocess.TimeoutExpired):
        process.wait(timeout=GRACE_S)


_PR_SET_PDEATHSIG = 1


def _end_with_parent() -> None:
    """In the child before EnergyPlus starts: SIGTERM to it if this process dies outright
    (Linux's PR_SET_PDEATHSIG; elsewhere nothing)."""
    try:
        import ctypes

        ctypes.CDLL(None).prctl(_PR_SET_PDEATHSIG, int(signal.SIGTERM), 0, 0, 0)
    except (OSError, AttributeError):
        pass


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


def read_series(sql: Path, year: int = 2001, wanted=None) -> Series:
    """The zone-step variables of the weather-file run period from an eplusout.sql (those of
    `wanted`, (key, variable name) pairs, when given), each row stamped with the year EnergyPlus
    ran it (`year` only where the file gives none).

    One pass over ReportData (its values in the order EnergyPlus wrote them), scattered into
    one column per variable with NumPy: the table has no index on the variable, so a query per
    variable would read all of it once per variable."""
    connection = sqlite3.connect("file:%s?mode=ro" % sql, uri=True)
    try:
        times = connection.execute(
            "SELECT t.TimeIndex, t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Interval FROM Time t "
            "JOIN EnvironmentPeriods e ON t.EnvironmentPeriodIndex = e.EnvironmentPeriodIndex "
            "WHERE e.EnvironmentType = ? AND (t.WarmupFlag = 0 OR t.WarmupFlag IS NULL) AND t.IntervalType = -1 "
            "ORDER BY t.TimeIndex",
            (RUN_PERIOD_ENVIRONMENT,),
        ).fetchall()
        if not times:
            return Series([], 0.0, {})
        step_min = times[0][6]
        table = np.array([row[:1] + row[2:] for row in times], dtype=np.int64)
        years = np.array([row[1] or year for row in times], dtype=np.int64)
        starts = _step_starts(years, table[:, 1:])
        dictionary = connection.execute(
            "SELECT ReportDataDictionaryIndex, KeyValue, Name FROM ReportDataDictionary "
            "WHERE IsMeter = 0 AND ReportingFrequency = 'Zone Timestep'"
        ).fetchall()
        if wanted is not None:  # (key, name) pairs, any case of key: the others are not read
            keys = {(k.upper(), n) for k, n in wanted}
            dictionary = [d for d in dictionary if ((d[1] or "").upper(), d[2]) in keys]
        if not dictionary:
            return Series(starts, float(step_min) * 60.0, {})
        numbers = np.array([d[0] for d in dictionary], dtype=np.int64)
        # Rows of the run period's steps: their TimeIndex, one position each.
        first, last = int(table[0, 0]), int(table[-1, 0])
        position_of_time = np.full(last - first + 1, -1, dtype=np.int64)
        position_of_time[table[:, 0] - first] = np.arange(len(table))
        # every variable's number, meters and other frequencies too, is below base
        base = (
            int(
                connection.execute(
                    "SELECT MAX(ReportDataDictionaryIndex) FROM ReportDataDictionary"
                ).fetchone()[0]
            )
            + 1
        )
        column_of_number = np.full(base, -1, dtype=np.int64)  # -1: a variable not read
        column_of_number[numbers] = np.arange(len(numbers))
        # Each row as two numbers, its step and variable in one (exact in a double: both are
        # far below 2**26), and its value; rows without a value are left NaN.
        flat = _rows(
            sql, connection, base, first, last, tuple(numbers) if wanted is not None else ()
        )
        code = flat[:, 0].astype(np.int64)
        time_index, number = code // base - first, code % base
        column = column_of_number[number]
        position = position_of_time[time_index]
        keep = (column >= 0) & (position >= 0)
        grid = np.full((len(numbers), len(table)), np.nan)
        grid[column[keep], position[keep]] = flat[keep, 1]
        values = {
            ((key or "").upper(), name): grid[i] for i, (_, key, name) in enumerate(dictionary)
        }
        return Series(starts, float(step_min) * 60.0, values)
    finally:
        connection.close()


READERS = 4  # processes that read a large sql's rows, a share each
ROWS_PER_READER = 250_000  # fewer rows than this are read in this process


def _rows_of(
    sql: Path, base: int, first: int, last: int, rows: tuple, only: tuple = ()
) -> np.ndarray:
    """(code, value) of the rows of ReportData with ReportDataIndex in `rows` (inclusive) and a
    value, whose step lies in first ... last: code = TimeIndex * base + the variable's number
    (exact in a double: both are far below 2**26); of the variables `only` (their numbers)
    when given."""
    connection = sqlite3.connect("file:%s?mode=ro" % sql, uri=True)
    try:
        where = (
            "WHERE ReportDataIndex BETWEEN ? AND ? AND TimeIndex BETWEEN ? AND ? "
            "AND Value IS NOT NULL"
        ) + (
            " AND ReportDataDictionaryIndex IN (%s)" % ",".join("%d" % n for n in only)
            if only
            else ""
        )
        arguments = (rows[0], rows[1], first, last)
        count = connection.execute(
            "SELECT COUNT(*) FROM ReportData " + where, arguments
        ).fetchone()[0]
        cursor = connection.execute(
            "SELECT TimeIndex * %d + ReportDataDictionaryIndex, Value FROM ReportData %s"
            % (base, where),
            arguments,
        )
        return np.fromiter(
            itertools.chain.from_iterable(cursor), dtype=np.float64, count=2 * count
        ).reshape(count, 2)
    finally:
        connection.close()


def _rows(
    sql: Path, connection: sqlite3.Connection, base: int, first: int, last: int, only: tuple = ()
) -> np.ndarray:
    """The rows _rows_of gives, of the whole table: a large table split by ReportDataIndex
    (its primary key) among READERS processes, each reading its share in one pass (Python's
    conversion of the rows is what takes the time, about 0.5 us a value)."""
    low, high = connection.execute(
        "SELECT MIN(ReportDataIndex), MAX(ReportDataIndex) FROM ReportData"
    ).fetchone()
    if low is None:
        return np.zeros((0, 2))
    # Forked readers only from a process without other threads (a forked child of a threaded
    # process may find a lock held forever).
    if high - low + 1 < READERS * ROWS_PER_READER or threading.active_count() > 1:
        return _rows_of(sql, base, first, last, (low, high), only)
    import concurrent.futures
    import multiprocessing

    edges = np.linspace(low, high + 1, READERS + 1).astype(np.int64)
    shares = [(int(a), int(b) - 1) for a, b in zip(edges[:-1], edges[1:])]
    try:
        context = multiprocessing.get_context("fork")
    except ValueError:  # no fork here: one process reads it all
        return _rows_of(sql, base, first, last, (low, high), only)
    with concurrent.futures.ProcessPoolExecutor(READERS, mp_context=context) as pool:
        parts = list(pool.map(_rows_of, *zip(*[(sql, base, first, last, r, only) for r in shares])))
    return np.concatenate(parts)


def _step_starts(years: np.ndarray, table: np.ndarray) -> list:
    """ISO texts of each step's start from (year, [month, day, hour, minute, interval]) rows: a
    row stands at the end of its step, `interval` minutes after the step's start (hour 24 and
    the like are the next day's start, as the calendar reckons them)."""
    month, day, hour, minute, interval = (table[:, i] for i in range(5))
    dates = (
        (years - 1970).astype("datetime64[Y]").astype("datetime64[M]")
        + (month - 1).astype("timedelta64[M]")
    ).astype("datetime64[D]") + (day - 1).astype("timedelta64[D]")
    ends = dates.astype("datetime64[m]") + (hour * 60 + minute - interval).astype("timedelta64[m]")
    return np.datetime_as_string(ends, unit="m").tolist()
