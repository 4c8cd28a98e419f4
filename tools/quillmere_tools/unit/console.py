"""What the unit writes to standard output, caught per call and shown live.

The unit's library writes plain text to file descriptor 1 from C. Around each call into it,
descriptor 1 is pointed at a pipe that a reader thread drains, so that the text is shown on
standard error at once (with a prefix), even while the unit holds the calling thread in one of
its pauses, and is kept per call for the results. A marker written after each call tells the
reader where a call's text ends. Python's own standard output is left alone between calls.

Texts that the unit writes just before it pauses are recognised and announced, so that a run
never waits silently.

The capture works on POSIX systems only (it reaches the C library's descriptor 1 through
ctypes.CDLL(None)); the tools run on Linux, the one POSIX platform the FMU has a binary for.
Elsewhere UnitConsole refuses with UnsupportedPlatform.
"""

from __future__ import annotations

import ctypes
import os
import re
import sys
import threading
from typing import Callable, Optional, TextIO

from quillmere_tools.input_error import InputError
from quillmere_tools.unit import rule
# The unit's texts before its pauses (with their lengths) and its error texts, re-exported.
from quillmere_tools.unit.rule import ERROR_TEXTS, PAUSE_TEXTS

# What the unit writes when the point it chose lies in a mode whose outdoor limits (ENV_CON) the
# outdoor air leaves.
LIMITS_TEXT = rule.LIMITS_EXCEEDED
# Where one text of the unit ends and the next begins, in what a call wrote: the unit ends its
# texts with no line break (its limits text with a literal "/n"), so a call that writes two
# runs them together.
_TEXT_STARTS = re.compile("|".join([r"(?<=\./n)"] + ["(?=%s)" % re.escape(text) for text in (
    rule.NO_COOLING, rule.LIMITS_EXCEEDED, rule.INCONSISTENT_SOLUTION_SPACE)] + [r"(?=fmi[A-Z][A-Za-z]*: )"]))


def split_texts(text: str) -> list:
    """The unit's texts in what one call wrote, each without surrounding white space."""
    pieces = []
    for line in text.splitlines():
        pieces += [p.strip() for p in _TEXT_STARTS.split(line)]
    return [p for p in pieces if p]


# What the unit writes in a step in which no operating point passed its tests (its outputs are
# then zeros and mode 0).
NO_COOLING_TEXT = rule.NO_COOLING
_MARKER = b"\x00quillmere-call-end\x00"


def pause_announcements(text: str) -> list[str]:
    """One announcement per pause that the text starts, in the order of the texts."""
    found = []
    for message, seconds in PAUSE_TEXTS:
        start = text.find(message)
        while start >= 0:
            found.append((start, "the unit is pausing %d s: %s" % (seconds, message.strip())))
            start = text.find(message, start + len(message))
    return [announcement for _, announcement in sorted(found)]


class UnsupportedPlatform(InputError):
    """The unit's console cannot be caught on this platform."""


def check_platform() -> None:
    """UnsupportedPlatform anywhere but Linux."""
    platform = sys.platform
    if not platform.startswith("linux"):
        raise UnsupportedPlatform("the tools run the unit on Linux only (%s here): they catch its console text "
                                  "through the C library's standard output, which only POSIX systems offer, and "
                                  "the FMU has no binary for other POSIX systems; elsewhere use the FMU in "
                                  "another master (docs/fmu.md)" % platform)


class UnitConsole:
    """Catches descriptor 1 around calls; `call(fn)` returns (fn's result, the text it wrote)."""

    def __init__(self, show: Optional[Callable[[str], None]] = None, stream: TextIO = sys.stderr):
        check_platform()
        self._libc = ctypes.CDLL(None)
        self._read_end, self._write_end = os.pipe()
        self._stream = stream
        self._show = show if show is not None else self._show_line
        self._chunks: list[bytes] = []
        self._pending = b""
        self._done = threading.Event()
        self._announced = 0
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _show_line(self, text: str) -> None:
        print(text, file=self._stream, flush=True)

    def _read(self) -> None:
        while True:
            data = os.read(self._read_end, 65536)
            if not data:
                return
            self._pending += data
            while True:
                end = self._pending.find(_MARKER)
                text = self._pending if end < 0 else self._pending[:end]
                self._announce(text.decode("latin-1"))
                if end < 0:
                    break
                self._chunks.append(text)
                self._pending = self._pending[end + len(_MARKER):]
                self._announced = 0
                self._done.set()

    def _announce(self, text: str) -> None:
        announcements = pause_announcements(text)
        for line in announcements[self._announced:]:
            self._show(line)
        self._announced = len(announcements)

    def call(self, fn: Callable[[], object]) -> tuple[object, str]:
        sys.stdout.flush()
        self._libc.fflush(None)
        saved = os.dup(1)
        self._done.clear()
        os.dup2(self._write_end, 1)
        try:
            result = fn()
        finally:
            self._libc.fflush(None)
            os.write(1, _MARKER)
            os.dup2(saved, 1)
            os.close(saved)
            self._done.wait()
        return result, self._chunks.pop().decode("latin-1")

    def close(self) -> None:
        os.close(self._write_end)
        self._reader.join()
        os.close(self._read_end)

    def __enter__(self) -> "UnitConsole":
        return self

    def __exit__(self, *exc) -> None:
        self.close()
