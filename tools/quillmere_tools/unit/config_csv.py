"""Writing and reading the unit's Config.csv. This is the tools' one reader of the file: it
reads as the unit's own reader does (config/ in C++), so that what the tools take for mode k is
what the unit takes for mode k.

How the unit reads: at most 1 MiB of the file; the first line is a header and is dropped
whatever it holds; a line ends at a line feed, and one carriage return before it is not part of
the line; a line longer than 1999 characters is skipped whole. Each further line falls into the
DataKey (up to the first comma), the ModeName (up to the second) and the number text (the rest;
with one comma the name and the number text are both what follows it, with none all three are
the whole line); nothing is trimmed. Every comma of the number text separates one number from
the next, and a piece is read by its leading decimal number (C white space skipped, then
sign, digits, point, digits, exponent), 0 where it has none. A row belongs to every section
whose word (SYSTEM_INPUTS, PERFRM_CRV, OP_CON, ENV_CON, in capitals) its key contains; an OP_CON
key with a capital X holds X corners and one with a capital Y holds Y corners, a later row of
the same key replacing the earlier one, and the modes are the X rows in byte order of their keys,
each paired by position with the Y row of the same rank. The ModeName is free text; the tools
name a mode after its X row's.

Layout written: a header line, then SYSTEM_INPUTS, the PERFRM_CRV rows in mode order (three per
mode, outputs 0, 1, 2), the OP_CON rows (X then Y of every mode; keys OP_CON_X<k>/OP_CON_Y<k>
sort in mode order for up to ten modes) and the ENV_CON rows in mode order. Every row is
DataKey,ModeName,numbers...; numbers are written with repr, the shortest text that reads back
as the same 64-bit value.
"""

from __future__ import annotations

import os
import re
import stat
from dataclasses import dataclass, field
from pathlib import Path
from typing import Optional, Union

from quillmere_tools.input_error import located

HEADER = "DataKey,ModeName,Values"
# The words that put a row into a section of the unit (by containment in the key, exact case).
SECTION_WORDS = ("SYSTEM_INPUTS", "PERFRM_CRV", "OP_CON", "ENV_CON")

MAX_LINE_LENGTH = 1999  # a line and its terminating zero fit the reader's 2000 characters
MAX_FILE_BYTES = 1024 * 1024  # the reader stops after this much of the file
COEFFICIENTS_PER_CURVE = 28
CURVES_PER_MODE = 3

SYSTEM_KEYWORD = "SYSTEM_INPUTS"
CURVE_KEYWORD = "PERFRM_CRV"
REGION_KEYWORD = "OP_CON"
LIMIT_KEYWORD = "ENV_CON"

# The C locale's white space (str.lstrip() would also take Latin-1's no-break space and others).
_C_SPACE = " \t\n\v\f\r"
_LEADING_DECIMAL = re.compile(r"[+-]?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:[eE][+-]?[0-9]+)?")


def format_number(value):
    return repr(float(value))


def curve_key(mode, output):
    return "PERFRM_CRV_%d_%d" % (mode, output)


def region_keys(mode):
    if not 0 <= mode <= 9:
        # OP_CON_X10 would sort before OP_CON_X2 and break the mode order.
        raise ValueError("the key scheme keeps mode order for modes 0 to 9 only")
    return "OP_CON_X%d" % mode, "OP_CON_Y%d" % mode


def _row(key, name, numbers):
    return ",".join([key, name] + [format_number(v) for v in numbers])


def write_config(path, system_inputs, mode_names, curves, regions, limits, notes=()):
    """curves[mode][output] = 28 coefficients; regions[mode] = (xs, ys); limits[mode] =
    (temp low, temp high, rh low, rh high) with the humidity as fractions. notes: (key, name,
    text) rows written after the header; their keys must hold none of the section words, so the
    unit passes over them."""
    lines = [HEADER]
    for key, name, text in notes:
        if any(word in key for word in SECTION_WORDS) or "\n" in text:
            raise ValueError(
                "a note row's key must hold no section word and its text no line break: %r" % key
            )
        lines.append(",".join([key, name, text]))
    lines.append(_row("SYSTEM_INPUTS", "Parameters", system_inputs))
    for mode, name in enumerate(mode_names):
        for output in range(3):
            lines.append(_row(curve_key(mode, output), name, curves[mode][output]))
    for mode, name in enumerate(mode_names):
        key_x, key_y = region_keys(mode)
        lines.append(_row(key_x, name, regions[mode][0]))
        lines.append(_row(key_y, name, regions[mode][1]))
    for mode, name in enumerate(mode_names):
        lines.append(_row("ENV_CON_%d" % mode, name, limits[mode]))
    text = "\n".join(lines) + "\n"
    with open(path, "w", encoding="ascii", newline="\n") as stream:
        stream.write(text)
    return text


def leading_number(piece: str) -> float:
    """One number piece as the unit converts it: its leading decimal number, else 0.0 (a value
    beyond the range of a double reads as infinity, one below it as zero)."""
    match = _LEADING_DECIMAL.match(piece.lstrip(_C_SPACE))
    return float(match.group(0)) if match else 0.0


def split_line(line: str) -> tuple[str, str, str]:
    """(DataKey, ModeName, number text) of one line, cut as the unit cuts it."""
    key, comma, rest = line.partition(",")
    if not comma:
        return line, line, line
    name, comma, numbers = rest.partition(",")
    return key, name, numbers if comma else rest


@dataclass(frozen=True)
class ConfigRow:
    line: int  # in the file, from 1 (the header is line 1)
    key: str
    name: str
    numbers: tuple  # one per piece of the number text


def _data_lines(data: bytes) -> tuple[list, list, bool]:
    """The data lines as the unit's line loop hands them out: [(line number, text)], the
    numbers of the lines skipped as too long, and whether the reading stopped at the size limit."""
    cut_short = len(data) > MAX_FILE_BYTES
    pieces = data[:MAX_FILE_BYTES].split(b"\n")
    if cut_short:
        pieces.pop()  # the line being read when the limit was reached is not handed out
    lines, too_long = [], []
    last = len(pieces) - 1
    for index in range(1, len(pieces)):
        text = pieces[index]
        ended_by_line_feed = index < last or cut_short
        if ended_by_line_feed and text.endswith(b"\r"):
            text = text[:-1]
        if len(text) > MAX_LINE_LENGTH:
            too_long.append(index + 1)
        else:
            lines.append((index + 1, text.decode("latin-1")))
    return lines, too_long, cut_short


def _byte_order(key: str) -> bytes:
    return key.encode("latin-1")


def _numbers(rows: list) -> list:
    return [list(row.numbers) for row in rows]


@dataclass
class UnitConfig:
    """A Config.csv as the unit files it. The list-shaped sections are in file order, the
    region rows in key order; every row keeps its line."""

    system_rows: list = field(default_factory=list)  # SYSTEM_INPUTS rows
    curve_rows: list = field(default_factory=list)  # PERFRM_CRV rows
    x_rows: list = field(
        default_factory=list
    )  # OP_CON rows with X, the last of each key, in key order
    y_rows: list = field(default_factory=list)  # OP_CON rows with Y, likewise
    limit_rows: list = field(default_factory=list)  # ENV_CON rows
    too_long_lines: list = field(default_factory=list)
    cut_short: bool = False  # the file is longer than the reader reads

    @property
    def system_inputs(self) -> list:
        """The SYSTEM_INPUTS numbers, all rows joined."""
        return [n for row in self.system_rows for n in row.numbers]

    # The numbers of each section's rows, as lists.
    curves = property(lambda self: _numbers(self.curve_rows))
    regions_x = property(lambda self: _numbers(self.x_rows))
    regions_y = property(lambda self: _numbers(self.y_rows))
    limits = property(lambda self: _numbers(self.limit_rows))

    @property
    def modes(self) -> int:
        """How many modes the unit builds at most: an X row needs a Y row to pair with."""
        return min(len(self.x_rows), len(self.y_rows))

    @property
    def mode_names(self) -> list:
        """The ModeName of each X row, in mode order."""
        return [row.name for row in self.x_rows]

    def curve(self, mode: int, output: int) -> list:
        """The 28 coefficients of one curve as the unit evaluates them (missing ones as 0)."""
        numbers = list(
            self.curve_rows[CURVES_PER_MODE * mode + output].numbers[:COEFFICIENTS_PER_CURVE]
        )
        return numbers + [0.0] * (COEFFICIENTS_PER_CURVE - len(numbers))


def parse_config(data: bytes) -> UnitConfig:
    """The file's bytes as the unit files them."""
    lines, too_long, cut_short = _data_lines(data)
    config = UnitConfig(too_long_lines=too_long, cut_short=cut_short)
    xs, ys = {}, {}
    for number, text in lines:
        key, name, number_text = split_line(text)
        sections = [
            word
            for word in (SYSTEM_KEYWORD, CURVE_KEYWORD, REGION_KEYWORD, LIMIT_KEYWORD)
            if word in key
        ]
        if not sections:
            continue
        row = ConfigRow(number, key, name, tuple(leading_number(p) for p in number_text.split(",")))
        if SYSTEM_KEYWORD in sections:
            config.system_rows.append(row)
        if CURVE_KEYWORD in sections:
            config.curve_rows.append(row)
        if REGION_KEYWORD in sections:
            if "X" in key:
                xs[key] = row
            if "Y" in key:
                ys[key] = row
        if LIMIT_KEYWORD in sections:
            config.limit_rows.append(row)
    config.x_rows = [xs[k] for k in sorted(xs, key=_byte_order)]
    config.y_rows = [ys[k] for k in sorted(ys, key=_byte_order)]
    return config


def read_bytes(path: Union[str, Path]) -> bytes:
    """The bytes of a Config.csv the unit would read: a regular file (checked on what was opened,
    so that a FIFO or a device under the name neither blocks nor runs for ever), up to one byte
    beyond the reader's limit."""
    try:
        descriptor = os.open(path, os.O_RDONLY | getattr(os, "O_NONBLOCK", 0))
    except FileNotFoundError:
        raise located(path, "no such configuration file") from None
    except OSError as error:
        raise located(path, "cannot be read (%s)" % (error.strerror or error)) from None
    with os.fdopen(descriptor, "rb") as stream:
        if not stat.S_ISREG(os.fstat(descriptor).st_mode):
            raise located(path, "is not a regular file (the unit reads only a regular file)")
        return stream.read(MAX_FILE_BYTES + 1)


def read_config(path: Union[str, Path], data: Optional[bytes] = None) -> UnitConfig:
    """A Config.csv as the unit files it (`data` when the caller has read it already)."""
    return parse_config(read_bytes(path) if data is None else data)
