"""What the unit writes to standard output, caught per call and shown live.

The unit's library writes plain text to file descriptor 1 from C and flushes it at once
(platform/Console.cpp), so all a call wrote is in place when the call returns. For as long as a
`UnitConsole` is open, descriptor 1 points at a temporary file of its own (removed from the
file system from the start, so nothing is left behind whatever happens); after each call the
caller asks `take()` for what the call wrote, which costs one `lseek` when it wrote nothing, as
on almost every step. Python's own standard output keeps going where descriptor 1 went before.

While the unit holds the calling thread in one of its pauses, a watcher thread, which looks at
the file a few times a second, announces the pause ("the unit is pausing 100 s: ...") from the
text the unit wrote just before it, so that a run never waits silently; the text itself is
still the call's, and each pause is announced once. The unit pauses for the first fault of each
kind only (a missing curve row, another mode's, ...: one pause), and so is it announced.

Opening and closing are done with SIGINT and SIGTERM held back (interrupts.py), so that a signal
at any moment leaves descriptor 1 pointing where it pointed before and no thread behind.

The capture works on POSIX systems only (descriptors, `lseek`, `pread`, and the C library's
`fflush` through ctypes.CDLL(None)); the tools run on Linux, the one POSIX platform the FMU has a
binary for. Elsewhere UnitConsole refuses with UnsupportedPlatform.
"""

from __future__ import annotations

import ctypes
import fcntl
import io
import os
import re
import sys
import tempfile
import threading
from typing import Callable, Optional, TextIO

from quillmere_tools import interrupts
from quillmere_tools.input_error import InputError
from quillmere_tools.unit import rule

# The unit's texts before its pauses (with their lengths) and its error texts, re-exported.
from quillmere_tools.unit.rule import PAUSE_TEXTS

ERROR_TEXTS = rule.ERROR_TEXTS

# What the unit writes when the point it chose lies in a mode whose outdoor limits (ENV_CON) the
# outdoor air leaves.
LIMITS_TEXT = rule.LIMITS_EXCEEDED
# Where one text of the unit ends and the next begins, in what a call wrote: the unit ends its
# texts with no line break (its limits text with a literal "/n"), so a call that writes two
# runs them together.
_TEXT_STARTS = re.compile(
    "|".join(
        [r"(?<=\./n)"]
        + [
            "(?=%s)" % re.escape(text)
            for text in (rule.NO_COOLING, rule.LIMITS_EXCEEDED, rule.INCONSISTENT_SOLUTION_SPACE)
        ]
        + [r"(?=fmi[23]?[A-Z][A-Za-z]*: )"]
    )
)
# How often the watcher looks for a pause while a call runs, s: an announcement comes at most
# this long after the pause began (the pauses last 40 s and 100 s).
WATCH_S = 0.1
# Once this much has been taken, the file is emptied, so that a unit that writes on every step
# of a long run does not fill the temporary folder's disk.
EMPTY_AT_BYTES = 1 << 20


def split_texts(text: str) -> list:
    """The unit's texts in what one call wrote, each without surrounding white space."""
    pieces = []
    for line in text.splitlines():
        pieces += [p.strip() for p in _TEXT_STARTS.split(line)]
    return [p for p in pieces if p]


# What the unit writes in a step in which no operating point passed its tests (its outputs are
# then zeros and mode 0).
NO_COOLING_TEXT = rule.NO_COOLING


def _pause_texts_in(text: str) -> list:
    """(position, message, seconds) of every pause text in `text`, in the order written."""
    found = []
    for message, seconds in PAUSE_TEXTS:
        start = text.find(message)
        while start >= 0:
            found.append((start, message, seconds))
            start = text.find(message, start + len(message))
    return sorted(found)


def pause_announcements(text: str, paused: frozenset = frozenset()) -> list[str]:
    """One announcement per pause that the text starts, in the order of the texts. The unit
    pauses at the first fault of each kind in a unit model only (rule.PAUSE_KINDS); `paused`
    holds the kinds it paused for before this text."""
    announcements, kinds = [], set(paused)
    for _, message, seconds in _pause_texts_in(text):
        kind = rule.PAUSE_KINDS[message]
        if kind not in kinds:
            kinds.add(kind)
            announcements.append("the unit is pausing %d s: %s" % (seconds, message.strip()))
    return announcements


def paused_kinds(text: str) -> frozenset:
    """The kinds of fault whose pauses the text reports."""
    return frozenset(rule.PAUSE_KINDS[message] for _, message, _ in _pause_texts_in(text))


class UnsupportedPlatform(InputError):
    """The unit's console cannot be caught on this platform."""


def check_platform() -> None:
    """UnsupportedPlatform anywhere but Linux."""
    platform = sys.platform
    if not platform.startswith("linux"):
        raise UnsupportedPlatform(
            "the tools run the unit on Linux only (%s here): they catch its console text "
            "through the C library's standard output, which only POSIX systems offer, and "
            "the FMU has no binary for other POSIX systems; elsewhere use the FMU in "
            "another master (docs/fmu.md)" % platform
        )


def _writes_to_descriptor_1(stream: object) -> bool:
    try:
        return stream is not None and stream.fileno() == 1
    except (
        AttributeError,
        OSError,
        ValueError,
    ):  # io.UnsupportedOperation is an OSError and a ValueError
        return False


class UnitConsole:
    """Descriptor 1 caught from opening to `close()`; `take()` returns what was written since the
    last `take()`, `call(fn)` returns (fn's result, the text it wrote)."""

    def __init__(self, show: Optional[Callable[[str], None]] = None, stream: TextIO = sys.stderr):
        check_platform()
        self._stream = stream
        self._show = show if show is not None else self._show_line
        self._lock = threading.Lock()
        self._taken = 0  # bytes of the file handed out (or emptied)
        self._announced = 0  # announcements made for the text after _taken
        self._paused: frozenset = frozenset()  # kinds of fault the unit paused for in earlier calls
        self._watched_to = 0  # the file's length when the watcher last looked
        self._closing = threading.Event()
        self._open = False
        self._watcher: Optional[threading.Thread] = None
        try:
            with interrupts.deferred():
                self._start()
        except BaseException:  # a signal that came meanwhile is handled as the block ends
            self.close()
            raise

    def _start(self) -> None:
        self._capture = tempfile.TemporaryFile(prefix="quillmere-console-")
        self._fd = self._capture.fileno()
        # Appends land at the end whatever the descriptors' shared offset, so the file can be
        # emptied under descriptor 1.
        fcntl.fcntl(self._fd, fcntl.F_SETFL, fcntl.fcntl(self._fd, fcntl.F_GETFL) | os.O_APPEND)
        self._python_stdout = sys.stdout if _writes_to_descriptor_1(sys.stdout) else None
        if self._python_stdout is not None:
            self._python_stdout.flush()
        self._libc = ctypes.CDLL(None)
        self._libc.fflush(None)
        self._saved = os.dup(1)
        os.dup2(self._fd, 1)
        self._open = True
        if self._python_stdout is not None:
            sys.stdout = io.TextIOWrapper(
                io.FileIO(self._saved, "w", closefd=False),
                encoding=self._python_stdout.encoding,
                errors=self._python_stdout.errors,
                line_buffering=self._python_stdout.line_buffering,
            )
        self._watcher = threading.Thread(
            target=self._watch, name="quillmere-console-watcher", daemon=True
        )
        self._watcher.start()

    def _show_line(self, text: str) -> None:
        print(text, file=self._stream, flush=True)

    def take(self) -> str:
        """What the unit wrote since the last take ("" on almost every step: one lseek)."""
        end = os.lseek(self._fd, 0, os.SEEK_END)
        return self._take_to(end) if end != self._taken else ""

    def call(self, fn: Callable[[], object]) -> tuple[object, str]:
        """Runs fn and returns (its result, the text written meanwhile)."""
        result = fn()
        return result, self.take()

    def _unread(self, end: int) -> str:
        return os.pread(self._fd, end - self._taken, self._taken).decode("latin-1")

    def _take_to(self, end: int) -> str:
        with self._lock:
            text = self._unread(end)
            self._announce(text)
            self._announced = 0
            self._paused |= paused_kinds(text)
            self._taken = end
            if end >= EMPTY_AT_BYTES:
                os.ftruncate(self._fd, 0)
                self._taken = self._watched_to = 0
        return text

    def _announce(self, text: str) -> None:
        """Shows the announcements of the pauses `text` starts that were not shown yet."""
        announcements = pause_announcements(text, self._paused)
        for line in announcements[self._announced :]:
            self._show(line)
        self._announced = max(self._announced, len(announcements))

    def look(self) -> None:
        """Announces the pauses that the text of the call under way starts, as far as it is
        written; what the watcher does every WATCH_S."""
        with self._lock:
            end = os.lseek(self._fd, 0, os.SEEK_END)
            if end != self._watched_to and end > self._taken:
                self._announce(self._unread(end))
            self._watched_to = end

    def _watch(self) -> None:
        while not self._closing.wait(WATCH_S):
            self.look()

    def close(self) -> None:
        """Points descriptor 1 back where it pointed before and ends the watcher (idempotent)."""
        with interrupts.deferred():
            if not self._open:
                return
            self._open = False
            self._libc.fflush(None)
            if self._python_stdout is not None and sys.stdout is not self._python_stdout:
                sys.stdout.flush()
                sys.stdout = self._python_stdout
            os.dup2(self._saved, 1)
            os.close(self._saved)
            self._closing.set()
            if self._watcher is not None:
                self._watcher.join()
            self._capture.close()

    def __enter__(self) -> "UnitConsole":
        return self

    def __exit__(self, *exc) -> None:
        self.close()
