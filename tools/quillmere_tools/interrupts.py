"""Ctrl-C (SIGINT) and SIGTERM held back over the few steps that must not be cut half-way.

Python runs a signal's handler in the main thread between two bytecodes, wherever that thread
is, so a KeyboardInterrupt (or the SystemExit the run command raises for SIGTERM) can land
between pointing file descriptor 1 somewhere and remembering where it pointed before, or in the
middle of removing a temporary folder. Inside `deferred()` such a signal is only noted; when the
block ends, the handlers that were there before are put back and each signal that came is given
to its handler then (SIG_DFL: the signal is sent again, so the process ends as it would have).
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
