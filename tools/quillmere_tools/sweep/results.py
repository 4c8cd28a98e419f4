"""The sweep's results table: one row per case, kept in `DIR/results.csv` (and
`DIR/results.parquet` when pyarrow is importable).

The file is rewritten whole, sorted by case number, each time a case finishes (through a
temporary file renamed over it), so that a sweep that is stopped or dies loses no finished
case and never leaves a half-written table. Numbers are written in their shortest exact form,
so that they read back to the same doubles.
"""

from __future__ import annotations

import contextlib
import csv
import math
import os
import uuid
from pathlib import Path
from typing import Any, Iterable, Iterator

from quillmere_tools import interrupts
from quillmere_tools.input_error import InputError
from quillmere_tools.run.output_folder import write_failed

RESULTS_NAME = "results.csv"
PARQUET_NAME = "results.parquet"
STATUS_OK = "ok"
STATUS_FAILED = "failed"
# The case ran to its end, but in some steps the unit could not provide cooling (the message
# says why): its figures are those of a unit that did not do its job.
STATUS_NO_COOLING = "no cooling"
# Columns of every row besides the parameters and the per-mode energies, in file order.
LEADING = ("case",)
RESULT_COLUMNS = ("status", "total_energy_kwh")
TRAILING = ("wall_time_s", "worker", "message", "result_dir")
MODE_ENERGY = "energy_kwh[%s]"
MODE_HOURS = "hours[%s]"


class ResultsError(InputError):
    """Results of another shape, or a results folder that is not to be written over."""


def mode_energy_column(mode: str) -> str:
    return MODE_ENERGY % mode


def mode_hours_column(mode: str) -> str:
    return MODE_HOURS % mode


def _text(value: Any) -> str:
    if value is None:
        return ""
    if isinstance(value, float):
        return repr(value) if math.isfinite(value) else str(value)
    return str(value)


def _value(text: str) -> Any:
    """Numbers back as floats (case numbers as int); text as it is; empty as None."""
    if text == "":
        return None
    try:
        return int(text) if text.isdigit() else float(text)
    except ValueError:
        return text


class ResultsTable:
    def __init__(self, folder: Path, parameter_names: Iterable[str]):
        self.folder = Path(folder)
        self.parameter_names = tuple(parameter_names)
        self.rows: dict[tuple[str, ...], dict[str, Any]] = {}

    @property
    def path(self) -> Path:
        return self.folder / RESULTS_NAME

    def key(self, row: dict[str, Any]) -> tuple[str, ...]:
        return tuple(_text(row.get(name)) for name in self.parameter_names)

    def add(self, row: dict[str, Any]) -> None:
        self.rows[self.key(row)] = row

    def done_keys(self) -> set[tuple[str, ...]]:
        """The cases that need no new run: those that ran to the end (also without cooling in
        some steps: running them again gives the same). Failed cases are run
        again on resuming (the fault may have been mended, or a worker lost)."""
        return {
            key
            for key, row in self.rows.items()
            if row.get("status") in (STATUS_OK, STATUS_NO_COOLING)
        }

    def columns(self) -> list[str]:
        modes: list[str] = []
        extra: list[str] = []
        fixed = set(LEADING) | set(self.parameter_names) | set(RESULT_COLUMNS) | set(TRAILING)
        for row in self.sorted_rows():
            for column in row:
                if column in fixed:
                    continue
                by_mode = column.startswith(MODE_ENERGY.split("%")[0]) or column.startswith(
                    MODE_HOURS.split("%")[0]
                )
                target = modes if by_mode else extra
                if column not in target:
                    target.append(column)
        return (
            list(LEADING)
            + list(self.parameter_names)
            + list(RESULT_COLUMNS)
            + modes
            + extra
            + list(TRAILING)
        )

    def sorted_rows(self) -> list[dict[str, Any]]:
        return sorted(self.rows.values(), key=lambda row: int(row["case"]))

    def load(self) -> None:
        """Reads an existing results.csv of the same sweep (for resuming)."""
        try:
            with open(self.path, newline="", encoding="utf-8") as stream:
                reader = csv.DictReader(stream)
                header = reader.fieldnames or []
                missing = [
                    n for n in LEADING + self.parameter_names + ("status",) if n not in header
                ]
                if missing:
                    raise ResultsError(
                        "%s:1: not the results of this sweep: no column(s) %s"
                        % (self.path, ", ".join(missing))
                    )
                for line, record in enumerate(reader, start=2):
                    if None in record or any(v is None for v in record.values()):
                        raise ResultsError(
                            "%s:%d: the row does not match the header" % (self.path, line)
                        )
                    row = {name: _value(text) for name, text in record.items()}
                    for name in self.parameter_names:
                        row[name] = record[name]  # parameters stay as written: they are the key
                    if not isinstance(row["case"], int):
                        raise ResultsError(
                            "%s:%d: case %r is not a case number"
                            % (self.path, line, record["case"])
                        )
                    self.add(row)
        except OSError as error:
            raise ResultsError(
                "%s: cannot read: %s" % (self.path, error.strerror or error)
            ) from None
        except UnicodeDecodeError:
            raise ResultsError("%s: not UTF-8 text" % self.path) from None

    def write(self) -> None:
        """Writes the table whole and renames it over results.csv, with signals held back; on a
        failure (a full disk) the file is as it was and OutputError says so."""
        columns = self.columns()
        try:
            with interrupts.deferred():
                self.folder.mkdir(parents=True, exist_ok=True)
                with replacing(self.path) as temporary:
                    with open(temporary, "w", newline="", encoding="utf-8") as stream:
                        writer = csv.writer(stream)
                        writer.writerow(columns)
                        for row in self.sorted_rows():
                            writer.writerow([_text(row.get(column)) for column in columns])
        except OSError as error:
            raise write_failed(self.folder, RESULTS_NAME, error) from None

    def write_parquet(self) -> Path | None:
        """results.parquet beside the CSV, when pyarrow is importable; None otherwise."""
        try:
            import pyarrow
            import pyarrow.parquet
        except ImportError:
            return None
        columns = self.columns()
        rows = self.sorted_rows()
        data = {}
        for column in columns:
            values = [row.get(column) for row in rows]
            if column in self.parameter_names or not all(
                v is None or isinstance(v, (int, float)) for v in values
            ):
                values = [None if v is None else _text(v) for v in values]
            data[column] = values
        target = self.folder / PARQUET_NAME
        try:
            with interrupts.deferred():
                with replacing(target) as temporary:
                    pyarrow.parquet.write_table(pyarrow.table(data), str(temporary))
        except OSError as error:
            raise write_failed(self.folder, PARQUET_NAME, error) from None
        return target


@contextlib.contextmanager
def replacing(target: Path) -> Iterator[Path]:
    """A temporary name of this writer's own beside `target` (never one that another writer
    uses too), renamed over `target` when the block ends, removed when it raises: the file is
    never seen half-written (the results table, the report, the plot)."""
    temporary = target.with_name("%s.%s.partial" % (target.name, uuid.uuid4().hex[:12]))
    os.close(
        os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o666)
    )  # the user's umask applies
    try:
        yield temporary
        os.replace(temporary, target)
    except BaseException:
        with contextlib.suppress(OSError):
            temporary.unlink()
        raise
