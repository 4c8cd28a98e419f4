"""What the unit writes to standard output, caught per call and shown live.

The unit's library writes plain text to file descriptor 1 from C. Around each call into it,
descriptor 1 is pointed at a pipe that a reader thread drains, so that the text is shown on
standard error at once (with a prefix), even while the unit holds the calling thread in one of
its pauses, and is kept per call for the results. A marker written after each call tells the
reader where a call's text ends. Python's own standard output is left alone between calls.

Texts that the unit writes just before it pauses are recognised and announced, so that a run
never waits silently.
"""

from __future__ import annotations

import ctypes
import os
import re
import sys
import threading
from typing import Callable, Optional, TextIO

# Text the unit writes before each of its pauses, and how long it then holds the thread.
PAUSE_TEXTS = (
    ("tried to open and failed", 40),
    ("error no SystemPerformanceParameters read from config file \n", 100),
    ("error in call to request B coefficient curve\n", 100),
    ("error in call to request environmental constraint\n", 100),
    ("error no operational contraints read from config file \n", 100),
    ("error operational constraint X row without Y row in config file \n", 100),
)
# Where one text of the unit ends and the next begins, in what a call wrote: the unit ends its
# texts with no line break (its limits text with a literal "/n"), so a call that writes two
# runs them together.
_TEXT_STARTS = re.compile(r"(?<=\./n)|(?=Model was not able to provide cooling\.)|(?=Environmental conditions exceeded)"
                          r"|(?=Error in CModeSolutionSpace)|(?=fmi[A-Z][A-Za-z]*: )")


def split_texts(text: str) -> list:
    """The unit's texts in what one call wrote, each without surrounding white space."""
    pieces = []
    for line in text.splitlines():
        pieces += [p.strip() for p in _TEXT_STARTS.split(line)]
    return [p for p in pieces if p]


# The texts that mean the unit reported an error: every pause, and a region it refused.
ERROR_TEXTS = tuple(text for text, _ in PAUSE_TEXTS) + ("Error in CModeSolutionSpace for mose ",)
# What the unit writes in a step in which no operating point passed its tests (its outputs are
# then zeros and mode 0).
NO_COOLING_TEXT = "Model was not able to provide cooling."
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


class UnitConsole:
    """Catches descriptor 1 around calls; `call(fn)` returns (fn's result, the text it wrote)."""

    def __init__(self, show: Optional[Callable[[str], None]] = None, stream: TextIO = sys.stderr):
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
