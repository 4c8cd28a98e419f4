"""SIGINT, SIGTERM and SIGHUP during a coupled run: EnergyPlus is stopped, the output folder is
left as it was, one line says so, and the command exits 128 + the signal's number (130, 143,
129), as a shell reports a program a signal ended.

Under `stopping_on_signals()` each of the three raises Stopped in the main thread; Stopped is a
BaseException, so that no `except Exception` on the way swallows it. EnergyPlus runs in a
process group of its own (simulate.py), so a Ctrl-C at the terminal reaches only this process,
which ends EnergyPlus's group itself (and EnergyPlus ends too when this process dies outright,
where the system can arrange it).
"""

from __future__ import annotations

import contextlib
import signal
import threading
from typing import Iterator

SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)


class Stopped(BaseException):
    """A signal asked the run to stop."""

    def __init__(self, number: int):
        super().__init__(number)
        self.number = number

    @property
    def name(self) -> str:
        return signal.Signals(self.number).name

    @property
    def exit_code(self) -> int:
        return 128 + self.number


def _raise(number: int, frame: object) -> None:
    raise Stopped(number)


@contextlib.contextmanager
def stopping_on_signals() -> Iterator[None]:
    """Runs the block with SIGINT, SIGTERM and SIGHUP raising Stopped (main thread only; in
    another thread the block simply runs)."""
    if threading.current_thread() is not threading.main_thread():
        yield
        return
    previous = {}
    try:
        for number in SIGNALS:
            previous[number] = signal.signal(number, _raise)
        yield
    finally:
        for number, handler in previous.items():
            signal.signal(number, handler)
