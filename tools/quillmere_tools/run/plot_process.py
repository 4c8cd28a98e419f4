"""Plots drawn by processes of their own, so that they add little to a command's time.

The processes start with the command and import matplotlib meanwhile (a run's checks and steps,
or a sweep's cases, need none of it, and importing it takes about half a second); when the
results are ready they are handed them and draw, while the command's own process goes on (a
run writes its step table, a sweep closes its cluster). `draw(result, folder)` shares a run's
plots (plots.py) out among the processes (a year's three plots take about two seconds in one);
`call("module:function", ...)` has the first process call one drawing function (the sweep's
summary plot), named so that this process need not import its module. The plotting processes ignore Ctrl-C, which is the command's to handle: a command that
ends before the plots are drawn ends them (`close()`).
"""

from __future__ import annotations

import contextlib
import errno
import importlib
import pickle
import signal
import subprocess
import sys
from pathlib import Path
from typing import Any

from quillmere_tools import interrupts

PROCESSES = 2  # a year's plots: the weeks in one, the carpets and the months in the other
# Errors of a plot's file that are the disk's (full, over quota, read-only, failing), not the
# plotting's: wait() raises them as OSError, so that a command says so in one line.
# How long close() waits for a process it asked to end before it kills it, seconds.
CLOSE_WITHIN_S = 2.0
_DISK_ERRORS = (errno.ENOSPC, errno.EDQUOT, errno.EFBIG, errno.EROFS, errno.EIO)


class PlotProcess:
    """`draw()` or `call()` hands the work over; `wait()` returns what was drawn (the run's plot
    files in the order plots.py writes them, or the function's result), or raises OSError for a
    file that the disk could not take (full, over quota, read-only) and RuntimeError with a plotting process's other
    errors; `close()` ends the processes."""

    def __init__(self, processes: int = PROCESSES) -> None:
        # Started with the signals only noted, then acted on once every process is known (a
        # signal raising inside Popen after the fork would leave a process no one knows of).
        with interrupts.noted() as came:
            self._processes: list[subprocess.Popen] = [
                subprocess.Popen(
                    [sys.executable, "-m", __name__],
                    stdin=subprocess.PIPE,
                    stdout=subprocess.PIPE,
                    stderr=subprocess.PIPE,
                )
                for _ in range(max(1, processes))
            ]
        try:
            interrupts.resume(came)
        except BaseException:
            self.close()
            raise
        self._order: list = []  # the run's plot files, in the order plots.py writes them

    def _send(self, jobs: list) -> None:
        """One job (pickled pieces, written one after the other) to each process, in order; a
        process with none gets None."""
        for process, job in zip(
            self._processes, jobs + [(pickle.dumps(None),)] * len(self._processes)
        ):
            stdin, process.stdin = process.stdin, None
            try:
                with stdin:
                    for piece in job:
                        stdin.write(piece)
            except OSError:
                pass  # it ended already (a broken pipe); wait() says why

    def draw(self, result: Any, folder: Path) -> None:
        """The run's plots into `folder`, shared out among the processes."""
        from quillmere_tools.run import plots as run_plots  # no matplotlib: which plots only

        self._order = run_plots.plots_for(result.summary.hours / 24.0)
        data = pickle.dumps(result, protocol=pickle.HIGHEST_PROTOCOL)
        count = len(self._processes)
        self._send(
            [
                (pickle.dumps(("plots", Path(folder), self._order[k::count])), data)
                for k in range(count)
            ]
        )

    def call(self, target: str, *args: Any, **kwargs: Any) -> None:
        """The function `target` ("module:function") called with the arguments in the first process."""
        self._send(
            [(pickle.dumps(("call", target, args, kwargs), protocol=pickle.HIGHEST_PROTOCOL),)]
        )

    def wait(self) -> Any:
        drawn: dict = {}
        called = None
        processes, self._processes = self._processes, []
        failure = None
        written = None  # the first OSError of a plot's file
        for process in processes:
            output, errors = process.communicate()
            try:
                outcome, kind, value = pickle.loads(output)
            except Exception:  # no answer at all: it died
                failure = failure or (
                    "the plotting process ended without plots: %s"
                    % (errors.decode(errors="replace").strip().splitlines() or ["no message"])[-1]
                )
                continue
            if outcome == "oserror":  # a file of the plots could not be written: a full disk
                written = written or OSError(*value)
                continue
            if outcome != "done":
                failure = failure or "the plots could not be drawn: %s" % value
            elif kind == "plots":
                drawn.update((Path(name).name, Path(name)) for name in value)
            elif kind == "call":
                called = value
        if written is not None:
            raise written
        if failure:
            raise RuntimeError(failure)
        return [drawn[name] for name in self._order if name in drawn] if self._order else called

    def close(self) -> None:
        """Ends the processes: asked first (SIGTERM), so that one writing a file removes what
        it had written of it; killed after CLOSE_WITHIN_S."""
        for process in self._processes:
            with contextlib.suppress(OSError):
                process.terminate()
        for process in self._processes:
            try:
                process.wait(timeout=CLOSE_WITHIN_S)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self._processes = []

    def __enter__(self) -> "PlotProcess":
        return self

    def __exit__(self, *exc) -> None:
        self.close()


def _serve() -> int:
    signal.signal(signal.SIGINT, signal.SIG_IGN)  # a terminal's Ctrl-C and hang-up are the
    signal.signal(signal.SIGHUP, signal.SIG_IGN)  # command's, which then ends this process
    # Asked to end (close()): unwind, so that a file being written aside is removed, not left.
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(128 + number))
    import matplotlib  # the import, while the command goes on (Agg, as the plots use)

    matplotlib.use("Agg")
    import matplotlib.pyplot

    try:
        job = pickle.load(sys.stdin.buffer)
        if job is None:  # no work for this process
            pickle.dump(("done", None, None), sys.stdout.buffer)
            return 0
        if job[0] == "plots":
            from quillmere_tools.run import plots as run_plots

            folder, names = job[1:]
            result = pickle.load(sys.stdin.buffer)
            work = lambda: [str(p) for p in run_plots.plot_run(result, folder, names)]
        else:
            target, args, kwargs = job[1:]
            module, name = target.split(":")
            function = getattr(importlib.import_module(module), name)
            work = lambda: function(*args, **kwargs)
    except EOFError:  # the command ended without results
        return 0
    try:
        answer = ("done", job[0], work())
    except OSError as error:
        if error.errno not in _DISK_ERRORS:
            answer = ("failed", job[0], "%s: %s" % (type(error).__name__, error))
        else:  # a file that the disk cannot take: the command names it, as for its own files
            answer = ("oserror", job[0], (error.errno, error.strerror, error.filename))
    except Exception as error:  # reported to the command, which decides
        answer = ("failed", job[0], "%s: %s" % (type(error).__name__, error))
    pickle.dump(answer, sys.stdout.buffer)
    return 0


if __name__ == "__main__":
    sys.exit(_serve())
