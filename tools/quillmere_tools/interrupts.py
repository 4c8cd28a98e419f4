"""Ctrl-C (SIGINT) and SIGTERM: held back over the few steps that must not be cut half-way, and
never lost.

Python runs a signal's handler in the main thread between two bytecodes, wherever that thread
is, so a KeyboardInterrupt (or the SystemExit the run command raises for SIGTERM) can land
between pointing file descriptor 1 somewhere and remembering where it pointed before, or in the
middle of removing a temporary folder. Inside `deferred()` such a signal is only noted; when the
block ends, the handlers that were there before are put back and each signal that came is given
to its handler then (SIG_DFL: the signal is sent again, so the process ends as it would have).

The exception can also be lost: a library that swallows it (lxml's module set-up, imported while
the model description is read, clears an exception raised meanwhile) lets the run go on as if
no signal had come. Under `ending_on_signals()` (the commands) each signal is also noted, and
`check()`, called at the run's check points (after the input checks, every thousand steps,
between the result files), raises it again.
"""

from __future__ import annotations

import contextlib
import os
import signal
import tempfile
import threading
from typing import Iterator

HELD_SIGNALS = (signal.SIGINT, signal.SIGTERM)


@contextlib.contextmanager
def deferred() -> Iterator[None]:
    """Runs the block with SIGINT and SIGTERM noted instead of handled, then handles them.
    Outside the main thread (where Python runs no handlers) the block simply runs."""
    if threading.current_thread() is not threading.main_thread():
        yield
        return
    came: list[int] = []
    previous: dict[int, object] = {}
    try:
        for number in HELD_SIGNALS:
            previous[number] = signal.signal(number, lambda signum, frame: came.append(signum))
        yield
    finally:
        for number, handler in previous.items():
            signal.signal(number, handler)
        for number in dict.fromkeys(came):
            _handle(number, previous.get(number))


def _handle(number: int, handler: object) -> None:
    if callable(handler):
        handler(number, None)
    elif handler in (signal.SIG_DFL, None):
        os.kill(os.getpid(), number)


@contextlib.contextmanager
def temporary_folder(prefix: str) -> Iterator[str]:
    """A temporary folder (its path), removed on leaving however the block ends; the removal is
    not cut short by a signal. (If a signal comes before the block is entered, the folder goes
    with its TemporaryDirectory object.)"""
    holder = tempfile.TemporaryDirectory(prefix=prefix)
    try:
        yield holder.name
    finally:
        with deferred():
            holder.cleanup()


_came: list[int] = []  # signals that came under ending_on_signals(), in order


def _raise_for(number: int) -> None:
    if number == signal.SIGINT:
        raise KeyboardInterrupt
    raise SystemExit(128 + number)


@contextlib.contextmanager
def ending_on_signals() -> Iterator[None]:
    """SIGINT raises KeyboardInterrupt and SIGTERM SystemExit(143) (so that the process unwinds
    and removes its temporary folders), each also noted for check(). Main thread only."""

    def note(number: int, frame: object) -> None:
        _came.append(number)
        _raise_for(number)

    previous: dict[int, object] = {}
    try:
        for number in HELD_SIGNALS:
            previous[number] = signal.signal(number, note)
        yield
    finally:
        for number, handler in previous.items():
            signal.signal(number, handler)
        _came.clear()


def check() -> None:
    """Raises again the exception of a signal that came under ending_on_signals(), in case it was
    lost on the way; does nothing otherwise (and costs nothing)."""
    if _came:
        _raise_for(_came[0])
