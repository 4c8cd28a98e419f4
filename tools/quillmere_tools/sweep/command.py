"""quillmere-sweep: many runs of the unit over parameter variants, spread over worker processes
(and machines) by Dask's distributed scheduler.

    quillmere-sweep SWEEP.toml --out DIR [--workers N | --scheduler ADDRESS] [--resume]

Every case is one run of the run engine in a worker process of its own; the results table is
DIR/results.csv (and DIR/results.parquet when pyarrow is installed), one row per case, with the
summary plot DIR/summary.png. Exit codes: 0 every case ran, 1 some case failed, some case's unit could
not provide cooling in some steps (status "no cooling"), or the sweep was interrupted (the
finished rows are written; --resume goes on), 2 bad input.
"""

from __future__ import annotations

import argparse
import contextlib
import concurrent.futures
import dataclasses
import multiprocessing
import os
import sys
import time
from pathlib import Path
from typing import Callable, Iterator

from quillmere_tools.unit import checker as unit_checker
from quillmere_tools.unit import console as unit_console
from quillmere_tools.unit import fmu_archive, product
from quillmere_tools import extras
from quillmere_tools.run import plot_process
from quillmere_tools.sweep import out_lock
from quillmere_tools.run import weather as weather_sources
from quillmere_tools.sweep import sweep_file
from quillmere_tools.sweep import results as sweep_results
from quillmere_tools.input_error import InputError

try:  # the sweep extra (dask, distributed) and matplotlib; main() says what is missing
    from quillmere_tools.sweep import report as sweep_report
    from quillmere_tools.sweep import runner as sweep_run

    # matplotlib is imported only for the summary plot, once there are results.
    extras.require_installed("matplotlib", "the sweep's summary plot")
    MISSING = None
except extras.MissingDependency as missing:
    MISSING = missing

PROGRAM = "quillmere-sweep"


def default_fmu() -> Path:
    """As the run command: $QUILLMERE_FMU, else the package's own, else this checkout's
    build/product, else Quillmere.fmu in the current folder."""
    return product.find_fmu()


def parse_arguments(argv: list[str] | None) -> argparse.Namespace:
    parser = argparse.ArgumentParser(
        prog=PROGRAM,
        description=__doc__.split("\n\n")[0],
        formatter_class=argparse.RawDescriptionHelpFormatter,
        epilog=sweep_file.__doc__.split("\n", 2)[2],
    )
    parser.add_argument("sweep", type=Path, help="the sweep file (TOML)")
    parser.add_argument(
        "--out",
        type=Path,
        required=True,
        help="folder of the results: results.csv, results.parquet, summary.png, cases/",
    )
    parser.add_argument(
        "--fmu",
        type=Path,
        default=None,
        help="the unit's FMU (default: the sweep file's fmu, else $QUILLMERE_FMU, else the "
        "package's own, else this checkout's build/product, else Quillmere.fmu here; now %s)"
        % default_fmu(),
    )
    where = parser.add_mutually_exclusive_group()
    where.add_argument(
        "--workers",
        type=int,
        default=None,
        help="worker processes of the local cluster (default: as many as fill whole rounds "
        "of the cases on this machine's %d cores, never more than cores or cases: "
        "16 cases on 15 cores run as 2 rounds on 8 workers). A sweep costs about 3 s "
        "besides its cases (imports, the cluster's start and close, the plot; "
        "docs/sweeps.md)" % sweep_run.available_cores(),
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
    parser.add_argument("--no-progress", action="store_true", help="no progress bar")
    args = parser.parse_args(argv)
    if args.workers is not None and args.workers < 1:
        parser.error("--workers must be at least 1")
    return args


def fail(message: str) -> int:
    print("%s: %s" % (PROGRAM, message), file=sys.stderr)
    return 2


def prepare(args: argparse.Namespace) -> sweep_file.Sweep:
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


@contextlib.contextmanager
def holding(
    out: Path, resume: bool, checked: Callable[[], sweep_file.Sweep]
) -> Iterator[sweep_file.Sweep]:
    """The sweep that `checked` gives (the checks before any worker starts), with the sweep's
    hold on its folder (out_lock.py) while the block runs: a second sweep on the same folder is
    refused (FolderInUse), and the check that no results are there is made under the lock. A
    folder that the lock created is removed again when nothing else was put there."""
    sweep = checked()
    created = not out.exists()
    try:
        lock = out_lock.acquire(
            out, PROGRAM, lambda line: print("%s: %s" % (PROGRAM, line), file=sys.stderr)
        )
        try:
            sweep_run.open_results(sweep, out, resume)
            yield sweep
        finally:
            lock.release()
    finally:
        if created:
            with contextlib.suppress(OSError):
                out.rmdir()  # only when empty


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


def main(argv: list[str] | None = None) -> int:
    if MISSING is not None:
        return fail(str(MISSING))
    args = parse_arguments(argv)
    try:
        with holding(args.out, args.resume, lambda: prepare(args)) as sweep:
            return _sweep(args, sweep)
    except InputError as error:
        return fail(str(error))
    except KeyboardInterrupt:  # while checking the inputs; the sweep handles its own
        print(
            "%s: interrupted while checking the inputs; nothing written" % PROGRAM, file=sys.stderr
        )
        return 130


def _sweep(args: argparse.Namespace, sweep: sweep_file.Sweep) -> int:
    # The summary plot's process imports matplotlib while the cases run, and draws while the
    # cluster closes.
    plotter = plot_process.PlotProcess(processes=1)
    try:
        return _sweep_with(args, sweep, plotter)
    finally:
        plotter.close()


def _sweep_with(
    args: argparse.Namespace, sweep: sweep_file.Sweep, plotter: plot_process.PlotProcess
) -> int:
    cases = len(sweep.cases)
    start = time.perf_counter()
    try:
        pending = sweep_run.pending_cases(sweep, args.out, args.resume)
        workers = max(
            1,
            min(
                sweep_run.default_workers(len(pending)) if args.workers is None else args.workers,
                len(pending),
            ),
        )
        # The cases' weather is read by a process of its own while the cluster starts (each takes
        # about a second; in this process the two would take turns).
        sources = list(
            dict.fromkeys(sweep_file.case_options(sweep.base, case).weather for case in pending)
        )
        reader = concurrent.futures.ProcessPoolExecutor(
            1, mp_context=multiprocessing.get_context("spawn")
        )
        try:
            reading = {source: reader.submit(weather_sources.load, source) for source in sources}
            with sweep_run.sweep_client(args.scheduler, workers) as client:
                print(
                    "quillmere-sweep: %d case(s) on %d worker(s)%s"
                    % (
                        cases,
                        len(client.scheduler_info().get("workers", {})),
                        " at %s" % args.scheduler if args.scheduler else "",
                    ),
                    file=sys.stderr,
                )
                weather = _read(reading)
                reader.shutdown(wait=False)
                outcome = sweep_run.run_sweep(
                    sweep,
                    args.out,
                    client,
                    resume=args.resume,
                    case_results=args.case_results,
                    progress=not args.no_progress,
                    weather=weather,
                )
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
    except KeyboardInterrupt:  # before the sweep loop took over Ctrl-C, or the second one
        print(
            "%s: interrupted; the cases finished so far are in %s"
            % (PROGRAM, args.out / sweep_results.RESULTS_NAME),
            file=sys.stderr,
        )
        return 1
    except OSError as error:
        return fail(
            "cannot reach the scheduler %s: %s" % (args.scheduler, error)
            if args.scheduler
            else str(error)
        )
    wall = time.perf_counter() - start

    table = outcome.table
    try:
        table.write_parquet()
        plot = plotter.wait()
        report = sweep_report.write_report(
            sweep, table.sorted_rows(), table.columns(), args.out, plot, wall
        )
    except KeyboardInterrupt:
        print(
            "%s: interrupted; the cases finished are in %s" % (PROGRAM, table.path), file=sys.stderr
        )
        return 1
    print(
        "quillmere-sweep: %d case(s) run, %d already done, %d failed, %.1f s; results in %s%s, report %s"
        % (
            outcome.ran,
            outcome.skipped,
            outcome.failed,
            wall,
            table.path,
            "" if plot is None else ", plot %s" % plot,
            report,
        ),
        file=sys.stderr,
    )
    no_cooling = 0
    for row in table.sorted_rows():
        if row.get("status") == sweep_results.STATUS_FAILED:
            print("  case %s failed: %s" % (row["case"], row.get("message")), file=sys.stderr)
        elif row.get("status") == sweep_results.STATUS_NO_COOLING:
            no_cooling += 1
            print("  case %s: no cooling: %s" % (row["case"], row.get("message")), file=sys.stderr)
    if outcome.interrupted:
        print(
            "quillmere-sweep: interrupted; %d of %d case(s) are in %s; --resume runs the others"
            % (len(table.done_keys()), cases, table.path),
            file=sys.stderr,
        )
    return 1 if outcome.interrupted or outcome.failed or no_cooling else 0


if __name__ == "__main__":
    sys.exit(main())
