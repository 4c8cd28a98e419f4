"""A run's plots drawn by processes of their own, so that they add little to the run's time.

The processes start with the run and import matplotlib meanwhile (the run's checks and steps
need none of it, and importing it takes about half a second); when the results are ready they
are handed them and draw the plots (plots.py), the run's plots shared out among them, while the
run's own process writes the step table. A year's three plots take about two seconds in one
process. The plotting processes ignore Ctrl-C, which is the run's to handle: a run that ends
before the plots are drawn ends them (`close()`).
"""

from __future__ import annotations

import pickle
import signal
import subprocess
import sys
from pathlib import Path
from typing import Optional

PROCESSES = 2   # a year's plots: the weeks in one, the carpets and the months in the other


class PlotProcess:
    """`draw(result, folder)` hands the results over; `wait()` returns the files written (in the
    order plots.py writes them) or raises RuntimeError with a plotting process's error;
    `close()` ends the processes."""

    def __init__(self, processes: int = PROCESSES) -> None:
        self._processes: list[subprocess.Popen] = [
            subprocess.Popen([sys.executable, "-m", __name__], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE) for _ in range(max(1, processes))]
        self._order: list = []     # the plots' files, in the order plots.py writes them

    def draw(self, result: object, folder: Path) -> None:
        from quillmere_tools.run import plots   # no matplotlib: only which plots the run gets
        names = plots.plots_for(result.summary.hours / 24.0)
        data = pickle.dumps(result, protocol=pickle.HIGHEST_PROTOCOL)
        count = len(self._processes)
        self._order = names
        for process, share in zip(self._processes, (names[k::count] for k in range(count))):
            stdin, process.stdin = process.stdin, None
            try:
                with stdin:
                    pickle.dump((Path(folder), share), stdin, protocol=pickle.HIGHEST_PROTOCOL)
                    stdin.write(data)
            except OSError:
                pass    # it ended already (a broken pipe); wait() says why

    def wait(self) -> list[Path]:
        drawn: dict = {}
        processes, self._processes = self._processes, []
        failure = None
        for process in processes:
            output, errors = process.communicate()
            try:
                outcome, value = pickle.loads(output)
            except Exception:   # no answer at all: it died
                failure = failure or ("the plotting process ended without plots: %s"
                                      % (errors.decode(errors="replace").strip().splitlines() or ["no message"])[-1])
                continue
            if outcome != "done":
                failure = failure or "the plots could not be drawn: %s" % value
            else:
                drawn.update((Path(name).name, Path(name)) for name in value)
        if failure:
            raise RuntimeError(failure)
        return [drawn[name] for name in self._order if name in drawn]

    def close(self) -> None:
        for process in self._processes:
            process.kill()
            process.wait()
        self._processes = []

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
        folder, names = pickle.load(sys.stdin.buffer)
        result = pickle.load(sys.stdin.buffer)
    except EOFError:                         # the run ended without results
        return 0
    try:
        answer = ("done", [str(p) for p in plots.plot_run(result, folder, names)])
    except Exception as error:   # reported to the run, which decides
        answer = ("failed", "%s: %s" % (type(error).__name__, error))
    pickle.dump(answer, sys.stdout.buffer)
    return 0


if __name__ == "__main__":
    sys.exit(_serve())
