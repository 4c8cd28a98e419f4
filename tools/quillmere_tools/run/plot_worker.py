"""A plotting process of plot_process.py: it imports matplotlib at once, then reads one job
from standard input (a run's plots, or a call of one drawing function), draws, and answers on
standard output: ("done", kind, what was drawn), ("oserror", kind, (errno, text, file)) for a
file that could not be written, or ("failed", kind, the error). It ignores Ctrl-C, which is
the command's to handle."""

from __future__ import annotations

import importlib
import pickle
import signal
import sys


def _serve() -> int:
    signal.signal(signal.SIGINT, signal.SIG_IGN)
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
    except OSError as error:  # a file that cannot be written: the command names it
        answer = ("oserror", job[0], (error.errno, error.strerror, error.filename))
    except Exception as error:  # reported to the command, which decides
        answer = ("failed", job[0], "%s: %s" % (type(error).__name__, error))
    pickle.dump(answer, sys.stdout.buffer)
    return 0


if __name__ == "__main__":
    sys.exit(_serve())
