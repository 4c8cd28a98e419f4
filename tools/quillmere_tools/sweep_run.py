"""Runs a sweep's cases on Dask's distributed scheduler, one unit per worker process.

The unit keeps one model per process, so every worker process has one thread and runs its cases
one after the other, each with its own instantiate / initialise / terminate / free (the run
engine's `run`). Each worker unpacks the FMU once, into a folder of its own inside the worker's
local directory, when it joins (a worker plugin, also applied to a worker that replaces one that
died); the folder is removed when the sweep ends, and Dask's scratch-space clean-up removes what
a dead worker left. The FMU travels to the workers inside the plugin, so workers on other
machines need no copy of it; configuration and weather files are read by the workers from the
paths the sweep gives (absolute), so on a cluster of several machines they must be on a shared
file system.

Faults: a case that the checks refuse, or whose run raises, comes back as a row with status
"failed" and the message; a worker that dies while running a case has the case retried once on
another worker (the scheduler's allowed-failures, set to 1 on the local cluster), and a second
death is recorded as failed.
"""

from __future__ import annotations

import contextlib
import dataclasses
import os
import shutil
import tempfile
import time
import uuid
from pathlib import Path
from typing import Any, Callable, Iterator

import dask
import distributed
from distributed.diagnostics.plugin import WorkerPlugin

from . import sweep_results
from .sweep_file import Case, Sweep, case_options
from .sweep_results import ResultsTable, STATUS_FAILED, STATUS_OK

PLUGIN_NAME = "quillmere-unit-folder"
CASE_FOLDERS = "cases"
# A worker that dies while running a case: the case goes to another worker once, then it fails.
ALLOWED_WORKER_DEATHS = 1


def _engine():
    from . import engine
    return engine


class UnitFolder(WorkerPlugin):
    """Unpacks the FMU once per worker process into `<worker local directory>/quillmere-unit-*`
    and removes it when the plugin is taken away (end of the sweep) or the worker closes."""

    def __init__(self, fmu: Path, unpack: Callable[[Path, Path], Path] | None = None):
        self.fmu_name = Path(fmu).name
        self.fmu_bytes = Path(fmu).read_bytes()
        self.unpack = unpack
        self.folder: Path | None = None
        self.fmu_copy: Path | None = None
        self.unit_dir: Path | None = None

    def setup(self, worker: distributed.Worker) -> None:
        self.folder = Path(tempfile.mkdtemp(prefix="quillmere-unit-", dir=worker.local_directory))
        self.fmu_copy = self.folder / self.fmu_name
        self.fmu_copy.write_bytes(self.fmu_bytes)
        unpack = self.unpack or _engine().unpack_fmu
        self.unit_dir = Path(unpack(self.fmu_copy, self.folder / "unit"))

    def teardown(self, worker: distributed.Worker) -> None:
        if self.folder is not None:
            shutil.rmtree(self.folder, ignore_errors=True)
            self.folder = None


def summary_columns(summary: Any) -> dict[str, Any]:
    """The results columns of a run's summary: every field by its name, the energy by mode as
    one column per mode."""
    columns: dict[str, Any] = {}
    for field in dataclasses.fields(summary):
        value = getattr(summary, field.name)
        if field.name == "energy_kwh_by_mode":
            for mode, energy in value.items():
                columns[sweep_results.mode_energy_column(mode)] = float(energy)
        elif isinstance(value, (int, float)) and not isinstance(value, bool):
            columns[field.name] = float(value)
        else:
            columns[field.name] = value
    return columns


def one_line(error: BaseException) -> str:
    text = " ".join(str(error).split())
    return text if text else type(error).__name__


def run_case(number: int, labels: dict[str, str], options: Any, save_to: Path | None,
             run: Callable[..., Any] | None = None) -> dict[str, Any]:
    """Runs one case in this worker process with the worker's unpacked unit and returns its
    results row. `run` is the engine's `run` unless given."""
    worker = distributed.get_worker()
    unit: UnitFolder = worker.plugins[PLUGIN_NAME]
    engine = _engine()
    options = dataclasses.replace(options, fmu=unit.fmu_copy)
    row: dict[str, Any] = {"case": number, **labels, "worker": str(worker.name)}
    start = time.perf_counter()
    try:
        engine.check_inputs(options)
        result = (run or engine.run)(options, unit_dir=unit.unit_dir)
        row.update(summary_columns(result.summary))
        row["status"] = STATUS_OK
        if save_to is not None:
            engine.write_run(result, save_to)
            row["result_dir"] = str(save_to)
    except Exception as error:  # any fault of one case is that case's result; the sweep goes on
        row["status"] = STATUS_FAILED
        row["message"] = one_line(error)
    row["wall_time_s"] = time.perf_counter() - start
    return row


@contextlib.contextmanager
def sweep_client(scheduler: str | None = None, workers: int | None = None) -> Iterator[distributed.Client]:
    """A client of the cluster at `scheduler`, or of a new LocalCluster of `workers` worker
    processes (one thread each) that is closed on leaving."""
    if scheduler is not None:
        with distributed.Client(scheduler) as client:
            yield client
        return
    with dask.config.set({"distributed.scheduler.allowed-failures": ALLOWED_WORKER_DEATHS}):
        with distributed.LocalCluster(n_workers=workers, processes=True, threads_per_worker=1,
                                      dashboard_address=None) as cluster:
            with distributed.Client(cluster) as client:
                yield client


@dataclasses.dataclass
class SweepOutcome:
    table: ResultsTable
    ran: int                 # cases run this time
    skipped: int             # cases already in the results (resuming)
    failed: int              # rows with status "failed" in the results
    interrupted: bool


def _progress(total: int, enabled: bool):
    from tqdm import tqdm
    return tqdm(total=total, unit="case", desc="sweep", disable=not enabled, dynamic_ncols=True)


def run_sweep(sweep: Sweep, out: Path, client: distributed.Client, resume: bool = False,
              case_results: bool = False, progress: bool = True,
              run: Callable[..., Any] | None = None) -> SweepOutcome:
    """Runs the cases of `sweep` that `out/results.csv` does not hold yet (all of them unless
    `resume`) and keeps the table up to date as each case finishes. A KeyboardInterrupt stops
    the sweep with the finished rows written; the outcome says so."""
    out = Path(out)
    table = ResultsTable(out, sweep.parameter_names)
    if table.path.exists():
        if not resume:
            raise sweep_results.ResultsError("%s already exists: pass --resume to go on with it, or choose another --out"
                                             % table.path)
        table.load()
        _match_loaded_rows(table, sweep)
    done = table.done_keys()
    pending = [case for case in sweep.cases if case.key() not in done]
    skipped = len(sweep.cases) - len(pending)
    interrupted = False
    ran = 0
    plugin = UnitFolder(sweep.base.fmu)
    client.register_plugin(plugin, name=PLUGIN_NAME)
    futures: dict[distributed.Future, Case] = {}
    bar = _progress(len(pending), progress)
    try:
        token = uuid.uuid4().hex[:8]
        for case in pending:
            save_to = (out / CASE_FOLDERS / ("case-%04d" % case.number)) if case_results else None
            future = client.submit(run_case, case.number, dict(zip(case.names, case.labels)),
                                   case_options(sweep.base, case), save_to, run,
                                   key="quillmere-case-%d-%s" % (case.number, token), retries=1, pure=False)
            futures[future] = case
        for future in distributed.as_completed(futures):
            case = futures[future]
            try:
                row = future.result()
            except Exception as error:  # the worker died twice, or the task could not run at all
                row = {"case": case.number, **dict(zip(case.names, case.labels)),
                       "status": STATUS_FAILED, "message": _lost_case_message(error)}
            table.add(row)
            table.write()
            ran += 1
            bar.update(1)
    except KeyboardInterrupt:
        interrupted = True
    finally:
        bar.close()
        client.cancel(list(futures))
        with contextlib.suppress(Exception):
            client.unregister_worker_plugin(PLUGIN_NAME)
    table.write()
    failed = sum(1 for row in table.rows.values() if row.get("status") == STATUS_FAILED)
    return SweepOutcome(table=table, ran=ran, skipped=skipped, failed=failed, interrupted=interrupted)


def _match_loaded_rows(table: ResultsTable, sweep: Sweep) -> None:
    """Gives the rows read back the case numbers of this sweep; a row that is no case of it
    means the results belong to another sweep (nothing is overwritten then)."""
    numbers = {case.key(): case.number for case in sweep.cases}
    for key, row in table.rows.items():
        if key not in numbers:
            raise sweep_results.ResultsError("%s: case %s (%s) is no case of %s; choose another --out"
                                             % (table.path, row.get("case"),
                                                ", ".join("%s=%s" % nv for nv in zip(table.parameter_names, key)),
                                                sweep.path))
        row["case"] = numbers[key]


def _lost_case_message(error: BaseException) -> str:
    if isinstance(error, distributed.client.FutureCancelledError):
        return "cancelled: %s" % one_line(error)
    if type(error).__name__ == "KilledWorker":
        return "the worker process running the case died %d times: %s" % (ALLOWED_WORKER_DEATHS + 1, one_line(error))
    return one_line(error)


def default_workers() -> int:
    return os.cpu_count() or 1
