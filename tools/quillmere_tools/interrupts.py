"""Ctrl-C (SIGINT), SIGTERM and SIGHUP: held back over the few steps that must not be cut half-way,
and never lost.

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

Only the first signal raises: a later one (a second Ctrl-C while the command cleans up after the
first) is noted, so that the removal of temporary folders and the ending of child processes is
not cut short; a command that wants to hear of each signal (the sweep stops at once on the
second) gives `each`. A signal that the command was started with ignored (`nohup` ignores
SIGHUP, a shell's background job SIGINT) stays ignored. Exit codes are 128 + the signal's
number: 130 (SIGINT), 143 (SIGTERM), 129 (SIGHUP).
"""

from __future__ import annotations

import contextlib
import functools
import os
import signal
import subprocess
import sys
import tempfile
import threading
from typing import Any, Callable, Iterator, Optional, Sequence

HELD_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)


class Stopped(SystemExit):
    """What SIGTERM and SIGHUP raise under ending_on_signals(): a SystemExit whose code is the
    exit code (143, 129), so that code that lets SystemExit through ends the process with it."""

    def __init__(self, number: int):
        super().__init__(128 + number)
        self.signal = number


def exit_code(number: int) -> int:
    """The exit code of a command ended by the signal `number`: 128 + its number."""
    return 128 + number


def name(number: int) -> str:
    """ "SIGTERM" for signal.SIGTERM."""
    return signal.Signals(number).name


def signal_of(stop: BaseException) -> Optional[int]:
    """The signal that raised `stop` (KeyboardInterrupt: SIGINT; Stopped: its own), else None."""
    if isinstance(stop, KeyboardInterrupt):
        return signal.SIGINT
    if isinstance(stop, Stopped):
        return stop.signal
    if isinstance(stop, SystemExit) and stop.code in (exit_code(n) for n in HELD_SIGNALS):
        return int(stop.code) - 128  # type: ignore[arg-type]
    return None


class Noted:
    """The signals that came inside a `noted()` or `deferred()` block, in order."""

    def __init__(self) -> None:
        self.numbers: list[int] = []
        self._event = threading.Event()

    def note(self, number: int, frame: object = None) -> None:
        self.numbers.append(number)
        self._event.set()

    def is_set(self) -> bool:
        return self._event.is_set()

    def wait(self, timeout: float) -> bool:
        """Waits up to `timeout` seconds for a signal; True when one has come."""
        return self._event.wait(timeout)

    def first(self) -> Optional[int]:
        return self.numbers[0] if self.numbers else None


@contextlib.contextmanager
def noted() -> Iterator[Noted]:
    """Runs the block with SIGINT, SIGTERM and SIGHUP only noted (the Noted object yielded says
    which came); the handlers that were there before are put back when it ends and nothing is
    raised: the caller decides, and `resume()` then goes on as the signals ask. For a loop that
    looks for them between its steps, and for calls into a library that must not be cut
    half-way (Dask's cluster starting and closing). Under ending_on_signals() each signal is
    also noted there (for check()) and told to its `each`. Outside the main thread the block
    simply runs."""
    came = Noted()
    if threading.current_thread() is not threading.main_thread():
        yield came
        return

    def note(number: int, frame: object) -> None:
        came.note(number)
        if _ending:
            first = not _came
            _came.append(number)
            if _each[0] is not None:
                _each[0](number, first)

    previous: dict[int, object] = {}
    try:
        for number in HELD_SIGNALS:
            if signal.getsignal(number) is not signal.SIG_IGN:
                previous[number] = signal.signal(number, note)
        yield came
    finally:
        for number, handler in previous.items():
            signal.signal(number, handler)


def resume(came: Noted) -> None:
    """After a noted() block: under ending_on_signals(), raises for the first signal that came
    there (as check() does); elsewhere hands each signal that came to its handler."""
    if _ending:
        check()
        return
    for number in dict.fromkeys(came.numbers):
        deliver(number)


def deliver(number: int) -> None:
    """Hands the signal `number` to its handler now (SIG_DFL: the signal is sent again)."""
    _handle(number, signal.getsignal(number))


@contextlib.contextmanager
def deferred() -> Iterator[Noted]:
    """Runs the block with SIGINT, SIGTERM and SIGHUP noted instead of handled, then handles
    them. Outside the main thread (where Python runs no handlers) the block simply runs."""
    came = Noted()
    if threading.current_thread() is not threading.main_thread():
        yield came
        return
    previous: dict[int, object] = {}
    try:
        for number in HELD_SIGNALS:
            if signal.getsignal(number) is not signal.SIG_IGN:
                previous[number] = signal.signal(number, came.note)
        yield came
    finally:
        for number, handler in previous.items():
            signal.signal(number, handler)
        for number in dict.fromkeys(came.numbers):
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
_ending: list[bool] = []  # not empty while ending_on_signals() is in force
_each: list = [None]  # its `each`


def _raise_for(number: int) -> None:
    if number == signal.SIGINT:
        raise KeyboardInterrupt
    raise Stopped(number)


def came() -> Optional[int]:
    """The first signal that came under ending_on_signals(), or None."""
    return _came[0] if _came else None


@contextlib.contextmanager
def ending_on_signals(each: Optional[Callable[[int, bool], None]] = None) -> Iterator[None]:
    """SIGINT raises KeyboardInterrupt, SIGTERM and SIGHUP Stopped (SystemExit 143, 129), so that
    the process unwinds and removes its temporary folders; each is also noted for check(). Only
    the first raises: later ones are only noted. `each(number, first)`, when given, hears of
    every signal first (it may end the process). Signals ignored when the block starts stay
    ignored. Main thread only."""

    def note(number: int, frame: object) -> None:
        first = not _came
        _came.append(number)
        if each is not None:
            each(number, first)
        if first:
            _raise_for(number)

    previous: dict[int, object] = {}
    try:
        _ending.append(True)
        _each[0] = each
        for number in HELD_SIGNALS:
            if signal.getsignal(number) is not signal.SIG_IGN:
                previous[number] = signal.signal(number, note)
        yield
    finally:
        for number, handler in previous.items():
            signal.signal(number, handler)
        _came.clear()
        _ending.clear()
        _each[0] = None


def check() -> None:
    """Raises again the exception of a signal that came under ending_on_signals(), in case it was
    lost on the way; does nothing otherwise (and costs nothing)."""
    if _came:
        _raise_for(_came[0])


def stopped_text(number: int) -> str:
    """How a command's line names the signal that stopped it: "stopped by SIGTERM"."""
    return "stopped by %s" % name(number)


def one_line_on_signals(program: str, kept: str = "nothing written") -> Callable:
    """For a command's main(): under ending_on_signals(), so that SIGINT, SIGTERM and SIGHUP
    unwind it (its temporary folders removed, files it writes aside never renamed in) and end
    it with one line, "PROGRAM: stopped by SIGTERM; nothing written" (`kept` says what is left),
    and exit code 130, 143 or 129 instead of a traceback or no word at all."""

    def wrap(main: Callable[..., int]) -> Callable[..., int]:
        @functools.wraps(main)
        def wrapped(*args: object, **kwargs: object) -> int:
            with ending_on_signals():
                try:
                    return main(*args, **kwargs)
                except (KeyboardInterrupt, SystemExit) as stop:
                    number = signal_of(stop)
                    if number is None:
                        raise
                    with contextlib.suppress(OSError, ValueError):
                        print(
                            "%s: %s; %s" % (program, stopped_text(number), kept),
                            file=sys.stderr,
                            flush=True,
                        )
                    return exit_code(number)

        return wrapped

    return wrap


def run_child(
    arguments: Sequence[str], timeout: Optional[float] = None, **popen: Any
) -> subprocess.CompletedProcess:
    """subprocess.run(arguments, capture_output=True, ...), but the child is never left behind:
    it starts with the signals only noted (a signal raising inside Popen after the fork would
    leave a child that no one knows of), and however this process is stopped afterwards, a
    signal that came meanwhile included, the child is killed."""
    with noted() as came:
        process = subprocess.Popen(
            arguments, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **popen
        )
    with process:
        try:
            resume(came)
            output, errors = process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.communicate()
            raise
        except BaseException:
            process.kill()
            raise
    return subprocess.CompletedProcess(arguments, process.returncode, output, errors)
