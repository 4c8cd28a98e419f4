"""quillmere-sweep: many runs of the unit over parameter variants, spread over worker processes
(and machines) by Dask's distributed scheduler.

    quillmere-sweep SWEEP.toml --out DIR [--workers N | --scheduler ADDRESS] [--resume]

Every case is one run of the run engine in a worker process of its own; the results table is
DIR/results.csv (and DIR/results.parquet when pyarrow is installed), one row per case, with the
summary plot DIR/summary.png. Exit codes: 0 every case ran, 1 some case failed or some case's unit
could not provide cooling in some steps (status "no cooling"), 2 bad input or a folder that
cannot take the results (a full disk), 130 / 143 / 129 stopped by SIGINT / SIGTERM / SIGHUP (the
finished cases are in the table, nothing half-written, every process of the sweep ended;
--resume goes on).
"""

from __future__ import annotations

import argparse
import contextlib
import logging
import concurrent.futures
import dataclasses
import multiprocessing
import multiprocessing.spawn
import os
import shutil
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path
from typing import Any, Callable, Iterator, Optional

# Only the standard library and interrupts.py before main() has taken the signals: the sweep's
# own imports (NumPy, FMPy, Dask: a second) come after, so that a signal while they are under
# way is the sweep's to handle, not a traceback.
from quillmere_tools import cli_options, interrupts

PROGRAM = "quillmere-sweep"
# After the first signal, the sweep stops in order (its cases, its cluster, its processes, its
# temporary folder, its lock); a second signal, or this many seconds, and it stops at once.
STOP_WITHIN_S = 10.0
MISSING = None


def _load() -> None:
    """Imports the sweep's modules into this module's namespace."""
    global unit_checker, unit_console, fmu_archive, extras, plot_process, out_lock
    global run_weather, sweep_file, sweep_results, InputError, sweep_report, sweep_runner
    global processes, MISSING
    from quillmere_tools.unit import checker as unit_checker
    from quillmere_tools.unit import console as unit_console
    from quillmere_tools.unit import fmu_archive
    from quillmere_tools import extras
    from quillmere_tools.run import plot_process
    from quillmere_tools.run import out_lock
    from quillmere_tools.run import weather as run_weather
    from quillmere_tools.sweep import sweep_file
    from quillmere_tools.sweep import results as sweep_results
    from quillmere_tools.input_error import InputError

    try:  # the sweep extra (dask, distributed) and matplotlib; main() says what is missing
        from quillmere_tools.sweep import report as sweep_report
        from quillmere_tools.sweep import runner as sweep_runner
        from quillmere_tools.sweep import processes

        # matplotlib is imported only for the summary plot, once there are results.
        extras.require_installed("matplotlib", "the sweep's summary plot")
    except extras.MissingDependency as missing:
        MISSING = missing


def default_fmu() -> Path:
    """As the run command: $QUILLMERE_FMU, else the package's own, else this checkout's
    build/product, else Quillmere.fmu in the current folder."""
    return Path(cli_options.default_fmu())


def parse_arguments(argv: list[str] | None) -> argparse.Namespace:
    parser = cli_options.command_parser(PROGRAM, __doc__, sweep_file.__doc__.split("\n", 2)[2])
    parser.add_argument("sweep", type=Path, help="the sweep file (TOML)")
    cli_options.add_out_folder(
        parser,
        required=True,
        type=Path,
        contents="results.csv, results.parquet, summary.png, cases/",
    )
    cli_options.add_fmu(parser, first="the sweep file's fmu", type=Path)
    where = parser.add_mutually_exclusive_group()
    where.add_argument(
        "--workers",
        type=int,
        default=None,
        help="worker processes of the local cluster (default: as many as fill whole rounds "
        "of the cases on this machine's %d cores, never more than cores or cases: "
        "16 cases on 15 cores run as 2 rounds on 8 workers). A sweep costs about 3 s "
        "besides its cases (imports, the cluster's start and close, the plot; "
        "docs/sweeps.md)" % sweep_runner.available_cores(),
    )
    where.add_argument(
        "--scheduler",
        default=None,
        help="run on an existing Dask cluster instead: the scheduler's address (tcp://host:8786) "
        "or the file that dask scheduler --scheduler-file writes",
    )
    parser.add_argument(
        "--resume",
        action="store_true",
        help="go on with DIR/results.csv: run only the cases it has no finished row for "
        "(failed cases again)",
    )
    parser.add_argument(
        "--case-results",
        action="store_true",
        help="also write each case's own result folder, DIR/cases/case-NNNN",
    )
    parser.add_argument(
        "--plot-x",
        default=None,
        help="the parameter along the summary plot's x axis (default: the first numeric one varied)",
    )
    cli_options.add_no_progress(parser)
    args = parser.parse_args(argv)
    if args.workers is not None and args.workers < 1:
        parser.error("--workers must be at least 1")
    return args


def fail(message: str) -> int:
    _say("%s: %s" % (PROGRAM, message))
    return 2


def prepare(args: argparse.Namespace) -> "sweep_file.Sweep":
    """The sweep to run, checked as far as that can be done before any worker starts: the sweep
    file and case table, the FMU, the output folder. Each case's own inputs (weather, period,
    configuration) are checked by the engine in its worker, and a refusal is that case's row."""
    unit_console.check_platform()
    sweep = sweep_file.read_sweep(args.sweep, fmu=args.fmu, default_fmu=default_fmu())
    if args.plot_x is not None and args.plot_x not in sweep.parameter_names:
        raise InputError(
            "--plot-x %s: not a parameter of the sweep (%s)"
            % (args.plot_x, ", ".join(sweep.parameter_names))
        )
    if args.out.exists() and not args.out.is_dir():
        raise InputError("%s: --out names an existing file; give a folder" % args.out)
    fmu_archive.inspect_fmu(sweep.base.fmu)
    # The checker is looked up once, here, so that every worker runs the same one.
    checker = unit_checker.find_checker(sweep.base.checker)
    if checker is not None:
        sweep = dataclasses.replace(
            sweep, base=dataclasses.replace(sweep.base, checker=checker.absolute())
        )
    return sweep


class _Stopping:
    """What the sweep holds while it runs, so that a signal can say what was kept and, on a
    second signal, end everything at once: the folder, the sweep, its lock and temporary folder."""

    def __init__(self) -> None:
        self.out: Optional[Path] = None
        self.sweep: Any = None  # the sweep read and checked
        self.lock: Any = None  # the out_lock.OutLock held
        self.scratch: Optional[str] = None  # the sweep's temporary folder
        self.first: Optional[int] = None
        self.clock: Optional[threading.Timer] = None

    def each(self, number: int, first: bool) -> None:
        """Every signal: the first starts the clock of an orderly stop, a later one stops now."""
        if first:
            self.first = number
            # From here on, Dask's complaints about workers and connections going away are the
            # stop's doing, not news: the one line says what happened.
            for name in ("distributed", "tornado", "asyncio"):
                logging.getLogger(name).setLevel(logging.CRITICAL + 1)
            self.clock = threading.Timer(STOP_WITHIN_S, os.kill, (os.getpid(), number))
            self.clock.daemon = True
            self.clock.start()
            return
        self.at_once()

    def at_once(self) -> None:
        """Ends every process the sweep started, removes its temporary folder, releases its lock,
        says what was kept and ends the process. The results table is never cut half-way: it is
        written whole under a name of its own and renamed into place, with signals held back."""
        with contextlib.suppress(Exception):
            processes.end_all(grace_s=0)
        if self.scratch is not None:
            shutil.rmtree(self.scratch, ignore_errors=True)
        self.remove_partials()
        if self.lock is not None:
            with contextlib.suppress(Exception):
                self.lock.release()
        _say(self.line(self.first or signal.SIGTERM))
        os._exit(interrupts.exit_code(self.first or signal.SIGTERM))

    def remove_partials(self) -> None:
        """Files of the sweep's that a process it ended had begun to write aside (the summary
        plot's process killed while it drew): never renamed in, removed."""
        if self.out is None or not self.out.is_dir():
            return
        for name in (
            sweep_results.RESULTS_NAME,
            sweep_results.PARQUET_NAME,
            "summary.png",
            "report.html",
        ):
            for partial in self.out.glob("%s.*.partial" % name):
                with contextlib.suppress(OSError):
                    partial.unlink()

    def line(self, number: int) -> str:
        """The one line of a stopped sweep: what is in the results table now."""
        stopped = "%s: stopped by %s" % (PROGRAM, interrupts.name(number))
        if self.sweep is None or self.out is None:
            return "%s while checking the inputs; nothing written" % stopped
        table = sweep_results.ResultsTable(self.out, self.sweep.parameter_names)
        if not table.path.exists():
            return "%s; no case had finished, nothing written" % stopped
        try:
            table.load()
        except InputError:
            return "%s; %s is as it was" % (stopped, table.path)
        failed = sum(
            1 for row in table.rows.values() if row.get("status") == sweep_results.STATUS_FAILED
        )
        finished = len(table.done_keys()) + failed
        return "%s; %d of %d case(s) finished%s and are in %s; --resume runs the others" % (
            stopped,
            finished,
            len(self.sweep.cases),
            " (%d failed)" % failed if failed else "",
            table.path,
        )


def _say(line: str) -> None:
    """A line on standard error, which may be gone (a terminal hung up)."""
    with contextlib.suppress(OSError, ValueError):
        print(line, file=sys.stderr, flush=True)


@contextlib.contextmanager
def holding(
    out: Path,
    resume: bool,
    checked: Callable[[], "sweep_file.Sweep"],
    stopping: Optional[_Stopping] = None,
) -> Iterator["sweep_file.Sweep"]:
    """The sweep that `checked` gives (the checks before any worker starts), with the sweep's
    hold on its folder (out_lock.py) while the block runs: a second sweep on the same folder is
    refused (FolderInUse), and the check that no results are there is made under the lock. A
    folder that the lock created is removed again when nothing else was put there."""
    sweep = checked()
    with out_lock.held(out, PROGRAM, lambda line: _say("%s: %s" % (PROGRAM, line))) as lock:
        if stopping is not None:
            stopping.lock = lock
        try:
            sweep_runner.open_results(sweep, out, resume)
            if stopping is not None:
                stopping.sweep = sweep
            yield sweep
        finally:
            if stopping is not None:
                if interrupts.came() is not None:  # stopped: before the folder is let go
                    with interrupts.deferred():
                        stopping.remove_partials()
                stopping.lock = None


def _read(reading: dict) -> dict:
    """The series read; a source that could not be read is left to the workers, whose cases then
    fail with the engine's own message."""
    series = {}
    for source, future in reading.items():
        try:
            series[source] = future.result()
        except Exception:  # InputError, OSError, or the reading process lost: the workers read it
            pass
    return series


def _on_a_terminal() -> bool:
    """The progress bar is drawn only on a terminal: in a log it would be carriage returns."""
    return sys.stderr.isatty()


def main(argv: list[str] | None = None) -> int:
    """The command. SIGINT, SIGTERM and SIGHUP at any moment stop the sweep in order: the cases
    under way are cancelled, every process the sweep started ends, its temporary folder goes,
    its lock is released, and one line says what the results table keeps; exit code 130, 143 or
    129 (interrupts.py)."""
    stopping = _Stopping()
    with interrupts.ending_on_signals(stopping.each):
        try:
            # Imports are not cut half-way: a signal raised inside a C extension's import comes
            # out as an ImportError (NumPy's) or leaves threads of a half-made module behind.
            with interrupts.noted() as importing:
                _load()
            interrupts.resume(importing)
            return _main(argv, stopping)
        except (KeyboardInterrupt, SystemExit) as stop:
            number = interrupts.signal_of(stop)
            if number is None:
                raise
            # Every process the sweep started has ended by now: a file one of them was still
            # writing aside when it was ended (the summary plot, killed inside its drawing) goes.
            with interrupts.deferred():
                stopping.remove_partials()
            _say(stopping.line(number))
            return interrupts.exit_code(number)
        finally:
            if stopping.clock is not None:  # stopped in time: no need to stop at once
                stopping.clock.cancel()


def _main(argv: list[str] | None, stopping: _Stopping) -> int:
    if MISSING is not None:
        return fail(str(MISSING))
    args = parse_arguments(argv)
    try:
        interrupts.check()
        with holding(args.out, args.resume, lambda: prepare(args), stopping) as sweep:
            stopping.out = args.out
            interrupts.check()
            return _sweep(args, sweep, stopping)
    except InputError as error:
        return fail(str(error))


def _sweep(args: argparse.Namespace, sweep: "sweep_file.Sweep", stopping: _Stopping) -> int:
    # Dask's local directories (the workers' unpacked FMUs among them) go into a temporary folder
    # of the sweep's own, removed when it ends, however it ends, after every process it started.
    with interrupts.temporary_folder("quillmere-sweep-") as scratch:
        stopping.scratch = scratch
        try:
            with (
                sweep_runner.dask.config.set({"temporary-directory": scratch}),
                _children_ignoring_the_terminal(Path(scratch)),
            ):
                # The summary plot's process imports matplotlib while the cases run, and draws
                # while the cluster closes.
                plotter = plot_process.PlotProcess(processes=1)
                try:
                    return _sweep_with(args, sweep, plotter)
                finally:
                    plotter.close()
        finally:
            with interrupts.deferred():
                processes.end_all()
                stopping.scratch = None


@contextlib.contextmanager
def _children_ignoring_the_terminal(folder: Path) -> Iterator[None]:
    """The processes that multiprocessing starts meanwhile (the weather reader, the workers,
    their resource tracker) start with SIGINT and SIGHUP ignored and `folder` as their TMPDIR: a terminal's Ctrl-C or hang-up
    reaches every process of its job, and these would otherwise die of it, with a traceback,
    while they import; the sweep hears it and stops them in order. A signal ignored across exec
    stays ignored, and Python then leaves it so: they start through a shell that ignores them."""
    if os.name != "posix" or not sys.executable:
        yield
        return
    starter = folder / "python-ignoring-the-terminal"
    quoted = lambda text: "'%s'" % text.replace("'", "'\\''")
    # Their temporary files go into the sweep's temporary folder too: a worker ended in the
    # middle of a case (a scheduler's SIGTERM to every process of the job) leaves them there.
    starter.write_text(
        "#!/bin/sh\ntrap '' INT HUP\nTMPDIR=%s\nexport TMPDIR\nexec %s \"$@\"\n"
        % (quoted(str(folder)), quoted(sys.executable))
    )
    starter.chmod(0o700)
    try:  # a temporary folder on a file system mounted noexec cannot start it: go without
        works = interrupts.run_child([str(starter), "-S", "-c", ""], timeout=30).returncode == 0
    except (OSError, subprocess.SubprocessError):
        works = False
    if not works:
        yield
        return
    before = multiprocessing.spawn.get_executable()
    multiprocessing.set_executable(str(starter))
    try:
        yield
    finally:
        multiprocessing.set_executable(before)


def _ignore_interrupt() -> None:
    """In the weather reader: Ctrl-C at the terminal reaches it too, and is the sweep's."""
    signal.signal(signal.SIGINT, signal.SIG_IGN)


def _sweep_with(
    args: argparse.Namespace, sweep: "sweep_file.Sweep", plotter: "plot_process.PlotProcess"
) -> int:
    cases = len(sweep.cases)
    start = time.perf_counter()
    try:
        pending = sweep_runner.pending_cases(sweep, args.out, args.resume)
        workers = max(
            1,
            min(
                sweep_runner.default_workers(len(pending))
                if args.workers is None
                else args.workers,
                len(pending),
            ),
        )
        # The cases' weather is read by a process of its own while the cluster starts (each takes
        # about a second; in this process the two would take turns).
        sources = list(
            dict.fromkeys(sweep_file.case_options(sweep.base, case).weather for case in pending)
        )
        if sweep.energyplus:
            sources = []  # EnergyPlus reads its own weather, in each case's run
        reader = concurrent.futures.ProcessPoolExecutor(
            1, mp_context=multiprocessing.get_context("spawn"), initializer=_ignore_interrupt
        )
        try:
            reading = {source: reader.submit(run_weather.load, source) for source in sources}
            with sweep_runner.sweep_client(args.scheduler, workers) as client:
                _say(
                    "quillmere-sweep: %d case(s) on %d worker(s)%s"
                    % (
                        cases,
                        len(client.scheduler_info().get("workers", {})),
                        " at %s" % args.scheduler if args.scheduler else "",
                    )
                )
                interrupts.check()
                weather = _read(reading)
                reader.shutdown(wait=False)
                outcome = sweep_runner.run_sweep(
                    sweep,
                    args.out,
                    client,
                    resume=args.resume,
                    case_results=args.case_results,
                    progress=not args.no_progress and _on_a_terminal(),
                    weather=weather,
                )
                if outcome.interrupted:
                    # The rows are written; the table's other form follows them, then the sweep
                    # stops as the signal asks (the cluster closes on the way out).
                    with interrupts.deferred():
                        outcome.table.write_parquet()
                    interrupts.check()  # raises for the signal that stopped the loop
                    raise KeyboardInterrupt  # stopped by a KeyboardInterrupt of its own
                plotter.call(
                    "quillmere_tools.sweep.plot:plot_into",
                    outcome.table.sorted_rows(),
                    list(sweep.parameter_names),
                    args.out,
                    x=args.plot_x,
                )
        finally:
            reader.shutdown(wait=False, cancel_futures=True)
    except InputError as error:
        return fail(str(error))
    except OSError as error:
        return fail(
            "cannot reach the scheduler %s: %s" % (args.scheduler, error)
            if args.scheduler
            else str(error)
        )
    wall = time.perf_counter() - start

    table = outcome.table
    interrupts.check()
    try:
        table.write_parquet()
        try:
            plot = plotter.wait()
        except OSError as error:  # the plot's file could not be written: the disk, most likely
            raise sweep_results.write_failed(args.out, "summary.png", error) from None
        report = sweep_report.write_report(
            sweep, table.sorted_rows(), table.columns(), args.out, plot, wall
        )
    except InputError as error:
        return fail(str(error))
    _say(
        "quillmere-sweep: %d case(s) run, %d already done, %d failed, %.1f s; results in %s%s, report %s"
        % (
            outcome.ran,
            outcome.skipped,
            outcome.failed,
            wall,
            table.path,
            "" if plot is None else ", plot %s" % plot,
            report,
        )
    )
    no_cooling = 0
    for row in table.sorted_rows():
        if row.get("status") == sweep_results.STATUS_FAILED:
            _say("  case %s failed: %s" % (row["case"], row.get("message")))
        elif row.get("status") == sweep_results.STATUS_NO_COOLING:
            no_cooling += 1
            _say("  case %s: no cooling: %s" % (row["case"], row.get("message")))
    return 1 if outcome.failed or no_cooling else 0


if __name__ == "__main__":
    sys.exit(main())
