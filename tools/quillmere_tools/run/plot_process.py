"""A run's plots drawn by a process of their own, so that they add little to the run's time.

The process starts with the run and imports matplotlib meanwhile (the run's checks and steps
need none of it, and importing it takes about half a second); when the results are ready it is
handed them, draws the plots (plots.py) and ends, while the run's own process writes the step
table. The plotting process ignores Ctrl-C, which is the run's to handle: a run that ends
before the plots are drawn ends the process (`close()`).
"""

from __future__ import annotations

import pickle
import signal
import subprocess
import sys
from pathlib import Path
from typing import Optional


class PlotProcess:
    """`draw(result, folder)` hands the results over; `wait()` returns the files written (or
    raises RuntimeError with the plotting process's error); `close()` ends the process."""

    def __init__(self) -> None:
        self._process: Optional[subprocess.Popen] = subprocess.Popen(
            [sys.executable, "-m", __name__], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def draw(self, result: object, folder: Path) -> None:
        assert self._process is not None and self._process.stdin is not None
        stdin, self._process.stdin = self._process.stdin, None
        try:
            with stdin:
                pickle.dump((result, Path(folder)), stdin, protocol=pickle.HIGHEST_PROTOCOL)
        except OSError:
            pass    # it ended already (a broken pipe); wait() says why

    def wait(self) -> list[Path]:
        assert self._process is not None
        output, errors = self._process.communicate()
        self._process = None
        try:
            outcome, value = pickle.loads(output)
        except Exception:   # no answer at all: it died
            raise RuntimeError("the plotting process ended without plots: %s"
                               % (errors.decode(errors="replace").strip().splitlines() or ["no message"])[-1]) from None
        if outcome != "done":
            raise RuntimeError("the plots could not be drawn: %s" % value)
        return [Path(name) for name in value]

    def close(self) -> None:
        if self._process is not None:
            self._process.kill()
            self._process.wait()
            self._process = None

    def __enter__(self) -> "PlotProcess":
        return self

    def __exit__(self, *exc) -> None:
        self.close()


def _serve() -> int:
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    import matplotlib                        # the import, while the run goes on (plots.py uses Agg)
    matplotlib.use("Agg")
    import matplotlib.pyplot                 # noqa: F401
    from quillmere_tools.run import plots
    try:
        result, folder = pickle.load(sys.stdin.buffer)
    except EOFError:                         # the run ended without results
        return 0
    try:
        answer = ("done", [str(p) for p in plots.plot_run(result, folder)])
    except Exception as error:   # reported to the run, which decides
        answer = ("failed", "%s: %s" % (type(error).__name__, error))
    pickle.dump(answer, sys.stdout.buffer)
    return 0


if __name__ == "__main__":
    sys.exit(_serve())
