"""Runs a sweep's cases on Dask's distributed scheduler, one unit per worker process.

The unit keeps one model per process, so every worker process has one thread and runs its cases
one after the other, each with its own instantiate / initialise / terminate / free (the run
engine's `run`). Each worker unpacks the FMU once, into a folder of its own inside the worker's
local directory, when it joins (a worker plugin, also applied to a worker that replaces one that
died); the folder is removed when the sweep ends, and Dask's scratch-space clean-up removes what
a dead worker left. The FMU travels to the workers inside the plugin, so workers on other
machines need no copy of it; configuration files are read by the workers from the paths the
sweep gives (absolute), so on a cluster of several machines they must be on a shared file
system.

The weather is read once by the sweep, for every weather source of the cases (a named source
or a file; quillmere-sweep reads it in a process of its own while the cluster starts), and travels to the workers inside the same plugin; a worker then
imports nothing to read weather (reading a TMY3 or EPW file takes pvlib and pandas, a second
and 100 MB in each process otherwise). A source that cannot be read there is left to the
workers, so that its cases fail with the engine's own message.

A case that ran but in which the unit could not provide cooling in some steps has the status
"no cooling" and the engine's line saying why as its message.

Faults: a case that the checks refuse, or whose run raises, comes back as a row with status
"failed" and the message; a case whose run ends its worker process (a crash) is run once more
by Dask on a worker that replaces it, and when that ends its process too it is recorded as
failed. Other cases given to a dying worker are not blamed: the scheduler keeps each case's
count of starts that did not finish, and only a case whose count has reached two is refused.
"""

from __future__ import annotations

import contextlib
import dataclasses
import itertools
import json
import logging
import os
import shutil
import signal
import tempfile
import threading
import time
import uuid
from pathlib import Path
from typing import Any, Callable, Iterable, Iterator

from quillmere_tools import extras
from quillmere_tools import interrupts
from quillmere_tools.input_error import InputError
from quillmere_tools.run import engine
from quillmere_tools.sweep import eplus_cases
from quillmere_tools.sweep import results as sweep_results
from quillmere_tools.sweep.sweep_file import Case, Sweep, case_options
from quillmere_tools.sweep.results import ResultsTable, STATUS_FAILED, STATUS_NO_COOLING, STATUS_OK

dask = extras.require("dask", "quillmere-sweep")
distributed = extras.require("distributed", "quillmere-sweep")
dask_security = extras.require("distributed.security", "quillmere-sweep")
WorkerPlugin = extras.require("distributed.diagnostics.plugin", "quillmere-sweep").WorkerPlugin

CASE_FOLDERS = "cases"
# A case whose run ends its worker process is run once more, then it fails. Dask counts the
# deaths of the workers a case was given to (queued behind another case too); the sweep counts
# the times the case really started and did not finish, so that a case queued on a dying worker
# is not failed.
ALLOWED_WORKER_DEATHS = 1
# How long to try reaching an existing scheduler, seconds.
CONNECT_TIMEOUT_S = 30
# How often the sweep loop looks for finished cases and for Ctrl-C, seconds.
POLL_S = 0.2
# Where the local cluster's scheduler, workers and dashboard listen: this machine only. A Dask
# scheduler runs whatever code its clients send, so a port open to the network would let anyone
# who reaches it run code as the user.
LOCAL_HOST = "127.0.0.1"


class UnitFolder(WorkerPlugin):
    """Unpacks the FMU once per worker process into `<worker local directory>/quillmere-unit-*`
    and removes it when the plugin is taken away (end of the sweep) or the worker closes."""

    def __init__(
        self, fmu: Path, ignore_interrupt: bool = False, weather: dict[str, Any] | None = None
    ):
        self.fmu_name = Path(fmu).name
        self.fmu_bytes = Path(fmu).read_bytes()
        self.ignore_interrupt = ignore_interrupt
        self.weather = dict(weather or {})  # weather source -> the series read from it
        self.folder: Path | None = None
        self.fmu_copy: Path | None = None
        self.unit_dir: Path | None = None

    def setup(self, worker: distributed.Worker) -> None:
        # The worker processes of a local cluster share the terminal of the sweep: Ctrl-C reaches
        # them too, and is the sweep's to handle (it writes the finished rows, then closes them).
        if self.ignore_interrupt and threading.current_thread() is threading.main_thread():
            signal.signal(signal.SIGINT, signal.SIG_IGN)
        self.folder = Path(tempfile.mkdtemp(prefix="quillmere-unit-", dir=worker.local_directory))
        self.fmu_copy = self.folder / self.fmu_name
        self.fmu_copy.write_bytes(self.fmu_bytes)
        self.unit_dir = Path(engine.unpack_fmu(self.fmu_copy, self.folder / "unit"))

    def teardown(self, worker: distributed.Worker) -> None:
        if self.folder is not None:
            shutil.rmtree(self.folder, ignore_errors=True)
            self.folder = None


def summary_columns(summary: Any) -> dict[str, Any]:
    """The results columns of a run's summary: every number and text by its field's name, the
    energy and the hours by mode as one column per mode. The monthly break-down and the console
    counts stay in the case's own result folder."""
    columns: dict[str, Any] = {}
    for field in dataclasses.fields(summary):
        value = getattr(summary, field.name)
        if field.name == "energy_kwh_by_mode":
            for mode, energy in value.items():
                columns[sweep_results.mode_energy_column(mode)] = float(energy)
        elif field.name == "hours_by_mode":
            for mode, hours in value.items():
                columns[sweep_results.mode_hours_column(mode)] = float(hours)
        elif isinstance(value, (int, float, str)):
            columns[field.name] = value
    return columns


def _quiet(line: str) -> None:
    """Where a case's live console lines go: nowhere. The unit's texts are counted in the row's
    run and kept per step in the case's own folder; many workers printing at once would only
    bury the progress bar."""


def one_line(error: BaseException) -> str:
    text = " ".join(str(error).split())
    return text if text else type(error).__name__


def _plugin_name(sweep_id: str) -> str:
    """One per sweep, so that sweeps of different FMUs can share a cluster."""
    return "quillmere-unit-folder-%s" % sweep_id


def _starts_name(sweep_id: str, number: int) -> str:
    return "quillmere-sweep-%s-starts-%d" % (sweep_id, number)


def run_case(
    number: int,
    labels: dict[str, str],
    options: Any,
    save_to: Path | None,
    run: Callable[..., Any] | None,
    sweep_id: str,
) -> dict[str, Any]:
    """Runs one case in this worker process with the worker's unpacked unit and returns its
    results row. `run` is the engine's `run` unless given. The scheduler keeps the case's count
    of unfinished starts: starts whose process ended before the run did. A case with more of
    them than the deaths it may cause is not run again."""
    worker = distributed.get_worker()
    unit: UnitFolder = worker.plugins[_plugin_name(sweep_id)]
    options = dataclasses.replace(options, fmu=unit.fmu_copy)
    row: dict[str, Any] = {"case": number, **labels, "worker": str(worker.name)}
    starts = distributed.Variable(_starts_name(sweep_id, number))
    started_before = int(starts.get())
    if started_before > ALLOWED_WORKER_DEATHS:
        row["status"] = STATUS_FAILED
        row["message"] = "the worker process running the case died %d times" % started_before
        return row
    # Counted before the run, on the scheduler, so that a run that ends its process still counts;
    # taken back when the run ends.
    starts.set(started_before + 1)
    start = time.perf_counter()
    try:
        # the engine's run checks the inputs before it instantiates anything
        if run is None:
            result = engine.run(
                options,
                unit_dir=unit.unit_dir,
                show=_quiet,
                weather=unit.weather.get(options.weather),
            )
        else:
            result = run(options, unit_dir=unit.unit_dir, show=_quiet)
        row.update(summary_columns(result.summary))
        no_cooling = getattr(result, "no_cooling", "")
        row["status"] = STATUS_NO_COOLING if no_cooling else STATUS_OK
        notes = (
            ([no_cooling] if no_cooling else [])
            + list(result.warnings)
            + [
                "the unit reported on its console: %s" % " ".join(t.split())
                for t in engine.unit_errors(result)
            ]
        )
        if notes:
            row["message"] = "; ".join(notes)
        if save_to is not None:
            from quillmere_tools.run import results as run_results

            run_results.write_run(result, save_to)
            row["result_dir"] = str(save_to)
    except Exception as error:  # any fault of one case is that case's result; the sweep goes on
        row["status"] = STATUS_FAILED
        row["message"] = one_line(error)
    row["wall_time_s"] = time.perf_counter() - start
    starts.set(started_before)  # this start has ended: it did not take the process with it
    return row


def _worker_fmu(sweep_id: str) -> Path:
    """This worker's copy of the sweep's FMU."""
    unit: UnitFolder = distributed.get_worker().plugins[_plugin_name(sweep_id)]
    return unit.fmu_copy


def make_energyplus_reference(options: Any, folder: Path, sweep_id: str) -> dict:
    """In a worker: the reference run shared by the EnergyPlus cases of one key (eplus_cases.py),
    made alone in `folder`. Returns {"folder": it}, or {"error": why} for inputs the run refuses
    or a reference run that failed (its cases then fail with that reason; nothing is retried)."""
    import io

    from quillmere_tools.eplus import coupled_run

    options = dataclasses.replace(options, fmu=_worker_fmu(sweep_id))
    folder = Path(folder)
    if folder.exists():  # an earlier sweep's, or a try that a dying worker left
        shutil.rmtree(folder)
    folder.parent.mkdir(parents=True, exist_ok=True)
    console = io.StringIO()
    try:
        with contextlib.redirect_stdout(console), contextlib.redirect_stderr(console):
            coupled_run.make_reference(options, folder)
    except InputError as error:
        said = eplus_cases.problem_lines(console)
        return {"error": " ".join(str(error).split()) + ("; " + said if said else "")}
    return {"folder": str(folder)}


def run_energyplus_case(
    number: int, labels: dict[str, str], options: Any, reference: dict, sweep_id: str
) -> dict[str, Any]:
    """In a worker: one EnergyPlus case, the coupled run (`coupled_run.run`) reading the shared
    reference run, and its results row from the run's comparison.csv. Counts its starts on the
    scheduler as run_case does (a case whose run ends its worker twice is failed)."""
    import io

    from quillmere_tools.eplus import coupled_run

    worker = distributed.get_worker()
    row: dict[str, Any] = {"case": number, **labels, "worker": str(worker.name)}
    if "error" in reference:
        row["status"] = STATUS_FAILED
        row["message"] = "the reference run failed: %s" % reference["error"]
        return row
    starts = distributed.Variable(_starts_name(sweep_id, number))
    started_before = int(starts.get())
    if started_before > ALLOWED_WORKER_DEATHS:
        row["status"] = STATUS_FAILED
        row["message"] = "the worker process running the case died %d times" % started_before
        return row
    starts.set(started_before + 1)
    start = time.perf_counter()
    options = dataclasses.replace(
        options, fmu=_worker_fmu(sweep_id), reference=Path(reference["folder"])
    )
    console, problems = io.StringIO(), io.StringIO()
    try:
        with contextlib.redirect_stdout(console), contextlib.redirect_stderr(problems):
            code = coupled_run.run(options)
        eplus_cases.keep_console(Path(options.out), console.getvalue() + problems.getvalue())
        row["result_dir"] = str(options.out)
        comparison = Path(options.out) / coupled_run.COMPARISON_CSV
        if comparison.is_file():
            row.update(eplus_cases.comparison_columns(comparison))
        if code == 0 and comparison.is_file():
            row["status"] = STATUS_OK
        else:
            row["status"] = STATUS_FAILED
            # the run's problems go to its standard error
            said = eplus_cases.problem_lines(problems) or eplus_cases.problem_lines(console)
            row["message"] = "quillmere-eplus ended with exit code %d: %s" % (code, said)
    except Exception as error:  # a case's fault is its row; the sweep goes on
        row["status"] = STATUS_FAILED
        row["message"] = one_line(error)
    row["wall_time_s"] = time.perf_counter() - start
    starts.set(started_before)
    return row


@contextlib.contextmanager
def sweep_client(
    scheduler: str | None = None, workers: int | None = None
) -> Iterator[distributed.Client]:
    """A client of the cluster at `scheduler` (an address, or the scheduler file that `dask
    scheduler --scheduler-file` writes), or of a new LocalCluster of `workers` worker processes
    (one thread each), listening on 127.0.0.1 only, that is closed on leaving. The client to an
    existing cluster takes its TLS certificates from Dask's configuration
    (distributed.comm.tls, read by distributed.security.Security)."""
    if scheduler is not None:
        where = (
            {"scheduler_file": scheduler} if Path(scheduler).is_file() else {"address": scheduler}
        )
        _check_certificates(where.get("address") or _address_in(Path(scheduler)), scheduler)
        with distributed.Client(**where, timeout=CONNECT_TIMEOUT_S) as client:
            yield client
        return
    # Cases wait at the scheduler, not at a busy worker, so that a worker that starts late or
    # comes back after dying gets work at once.
    with dask.config.set({"distributed.scheduler.worker-saturation": 1.0}):
        # Dask's own warnings (a worker restarted, a cancelled case) are left out: what they
        # mean for a case is in its row.
        # Each worker imports the engine as it starts (preload), all of them at once, while the
        # sweep reads the weather, instead of on its first case.
        # A signal while the cluster starts or closes is noted, and acted on once that is done:
        # Dask's start or close cut half-way leaves processes and errors of its own.
        with interrupts.noted() as starting, _stopped_meanwhile(starting):
            cluster = distributed.LocalCluster(
                n_workers=workers,
                processes=True,
                threads_per_worker=1,
                host=LOCAL_HOST,
                dashboard_address="%s:0" % LOCAL_HOST,
                silence_logs=logging.ERROR,
                preload=[__name__],
            )
            try:
                client = distributed.Client(cluster)
            except BaseException:
                cluster.close()
                raise
        try:
            interrupts.resume(starting)
            yield client
        finally:
            with interrupts.noted() as closing:
                try:
                    client.close()
                finally:
                    cluster.close()
            interrupts.resume(closing)


@contextlib.contextmanager
def _stopped_meanwhile(came: "interrupts.Noted") -> Iterator[None]:
    """A failure of the block after a signal came is the signal's doing (a terminal's Ctrl-C
    reaches the workers as they start, and Dask then says "Nanny failed to start"): the signal
    is acted on instead, once the block has ended."""
    try:
        yield
    except Exception:
        if not came.is_set():
            raise
        interrupts.resume(came)
        raise


def _address_in(scheduler_file: Path) -> str:
    try:
        return str(json.loads(scheduler_file.read_text()).get("address", ""))
    except (OSError, ValueError, AttributeError):
        return ""  # Dask's own reading of the file says what is wrong with it


def _check_certificates(address: str, given: str) -> None:
    """A scheduler that speaks TLS needs this client's certificates, from Dask's configuration
    (distributed.comm.tls; see docs/sweeps.md); without them Dask fails with a traceback."""
    if (
        address.startswith("tls://")
        and dask_security.Security().get_connection_args("client").get("ssl_context") is None
    ):
        raise InputError(
            "--scheduler %s: the scheduler speaks TLS, but Dask's configuration gives this client no "
            "certificates (distributed.comm.tls.ca-file, .client.cert, .client.key)" % given
        )


@dataclasses.dataclass
class SweepOutcome:
    table: ResultsTable
    ran: int  # cases run this time
    skipped: int  # cases already in the results (resuming)
    failed: int  # rows with status "failed" in the results
    interrupted: bool
    signal: int | None = None  # the signal that stopped it (SIGINT, SIGTERM, SIGHUP), if one did


def _progress(total: int, enabled: bool):
    from tqdm import tqdm

    return tqdm(total=total, unit="case", desc="sweep", disable=not enabled, dynamic_ncols=True)


def open_results(sweep: Sweep, out: Path, resume: bool) -> ResultsTable:
    """The results table of the sweep in `out`: empty, or with `resume` what `out/results.csv`
    holds. Raises ResultsError for results that are there without `resume`, or that belong to
    another sweep: nothing is written over."""
    table = ResultsTable(Path(out), sweep.parameter_names)
    if table.path.exists():
        if not resume:
            raise sweep_results.ResultsError(
                "%s already exists: pass --resume to go on with it, or choose another --out"
                % table.path
            )
        table.load()
        _match_loaded_rows(table, sweep)
    return table


def pending_cases(sweep: Sweep, out: Path, resume: bool) -> list[Case]:
    """The cases this sweep runs: all of them, or with `resume` those without a finished row."""
    done = open_results(sweep, Path(out), resume).done_keys()
    return [case for case in sweep.cases if case.key() not in done]


def read_weather(cases: Iterable[Case], sweep: Sweep) -> dict[str, Any]:
    """The weather series of every source the cases name, where it can be read here."""
    from quillmere_tools.input_error import InputError
    from quillmere_tools.run import weather as run_weather

    series: dict[str, Any] = {}
    for source in dict.fromkeys(case_options(sweep.base, case).weather for case in cases):
        try:
            series[source] = run_weather.load(source)
        except (InputError, OSError):
            pass  # the cases of this source fail in their workers, each with the engine's message
    return series


def run_sweep(
    sweep: Sweep,
    out: Path,
    client: distributed.Client,
    resume: bool = False,
    case_results: bool = False,
    progress: bool = True,
    run: Callable[..., Any] | None = None,
    weather: dict[str, Any] | None = None,
) -> SweepOutcome:
    """Runs the cases of `sweep` that `out/results.csv` does not hold yet (all of them unless
    `resume`) and keeps the table up to date as each case finishes. SIGINT, SIGTERM or SIGHUP
    (or a KeyboardInterrupt) stops the sweep with the finished rows written: the cases under way
    are cancelled and the outcome says which signal came; the caller decides what it means. `weather` is what
    read_weather gives for the cases (read here when not given; `run` given: not at all)."""
    out = Path(out)
    table = open_results(sweep, out, resume)
    done = table.done_keys()
    pending = [case for case in sweep.cases if case.key() not in done]
    skipped = len(sweep.cases) - len(pending)
    interrupted = False
    ran = 0
    if weather is None and run is None and not sweep.energyplus:
        weather = read_weather(pending, sweep)
    plugin = UnitFolder(
        sweep.base.fmu,
        ignore_interrupt=isinstance(getattr(client, "cluster", None), distributed.LocalCluster),
        weather=weather if run is None else None,
    )
    sweep_id = uuid.uuid4().hex[:8]
    in_flight: dict[distributed.Future, Case] = {}
    # Results are fetched as soon as they are ready (a result still on a worker that dies would
    # make Dask run its case again).
    finished = distributed.as_completed(with_results=True, raise_errors=False)
    submissions = itertools.count()
    bar = _progress(len(pending), progress)
    references: dict[tuple, distributed.Future] = {}  # EnergyPlus cases: one per reference run

    def submit_energyplus(case: Case) -> None:
        """An EnergyPlus case, after the reference run it shares (submitted with its first
        case; Dask runs the case once the reference is done, and fails it if that failed)."""
        options = case_options(sweep.base, case, out / CASE_FOLDERS / ("case-%04d" % case.number))
        key = eplus_cases.reference_key(options)
        if key not in references:
            references[key] = client.submit(
                make_energyplus_reference,
                options,
                eplus_cases.reference_folder(out, options),
                sweep_id,
                key="quillmere-reference-%d-%s" % (len(references) + 1, sweep_id),
                retries=1,
                pure=False,
            )
        future = client.submit(
            run_energyplus_case,
            case.number,
            dict(zip(case.names, case.labels)),
            options,
            references[key],
            sweep_id,
            key="quillmere-case-%d-%s-%d" % (case.number, sweep_id, next(submissions)),
            retries=1,
            pure=False,
        )
        in_flight[future] = case
        finished.add(future)

    def submit(case: Case) -> None:
        if sweep.energyplus:
            submit_energyplus(case)
            return
        save_to = (out / CASE_FOLDERS / ("case-%04d" % case.number)) if case_results else None
        future = client.submit(
            run_case,
            case.number,
            dict(zip(case.names, case.labels)),
            case_options(sweep.base, case),
            save_to,
            run,
            sweep_id,
            key="quillmere-case-%d-%s-%d" % (case.number, sweep_id, next(submissions)),
            retries=1,
            pure=False,
        )
        in_flight[future] = case
        finished.add(future)

    # A signal meanwhile is only noted: interrupting Dask's client in the middle of a call leaves
    # it reporting errors of its own, while the loop looks at the note between results and then
    # stops in order.
    with interrupts.noted() as came:
        try:
            client.register_plugin(plugin, name=_plugin_name(sweep_id))
            for case in pending:
                if came.is_set():
                    break
                distributed.Variable(_starts_name(sweep_id, case.number), client=client).set(0)
            for case in pending:
                if came.is_set():
                    break
                submit(case)
            while not finished.is_empty() and not came.is_set():
                for future, result in finished.next_batch(block=False):
                    case = in_flight.pop(future)
                    future.release()
                    # A row came back, or (with raise_errors off) the error as (type, error,
                    # traceback); the future's own status may have moved on since (a worker
                    # that held the result and died makes it pending again).
                    if isinstance(result, dict):
                        row = result
                    else:
                        error = result[1] if isinstance(result, tuple) else result
                        if (
                            _lost_with_a_worker(error)
                            and _starts(client, sweep_id, case) <= ALLOWED_WORKER_DEATHS
                        ):
                            # Dask gave up on it because workers died while it was given to them,
                            # but it did not kill them itself often enough to be failed: again.
                            submit(case)
                            continue
                        row = {
                            "case": case.number,
                            **dict(zip(case.names, case.labels)),
                            "status": STATUS_FAILED,
                            "message": one_line(error),
                        }
                    table.add(row)
                    table.write()
                    ran += 1
                    bar.update(1)
                came.wait(POLL_S)
            interrupted = came.is_set()
        except KeyboardInterrupt:
            interrupted = True
        finally:
            bar.close()
            with contextlib.suppress(Exception):
                client.cancel(list(in_flight) + list(references.values()))
            with contextlib.suppress(Exception):
                for case in pending:
                    distributed.Variable(
                        _starts_name(sweep_id, case.number), client=client
                    ).delete()
            with contextlib.suppress(Exception):
                client.unregister_worker_plugin(_plugin_name(sweep_id))
    table.write()
    failed = sum(1 for row in table.rows.values() if row.get("status") == STATUS_FAILED)
    return SweepOutcome(
        table=table,
        ran=ran,
        skipped=skipped,
        failed=failed,
        interrupted=interrupted,
        signal=came.first(),
    )


def _match_loaded_rows(table: ResultsTable, sweep: Sweep) -> None:
    """Gives the rows read back the case numbers of this sweep; a row that is no case of it
    means the results belong to another sweep (nothing is overwritten then)."""
    numbers = {case.key(): case.number for case in sweep.cases}
    for key, row in table.rows.items():
        if key not in numbers:
            raise sweep_results.ResultsError(
                "%s: case %s (%s) is no case of %s; choose another --out"
                % (
                    table.path,
                    row.get("case"),
                    ", ".join("%s=%s" % nv for nv in zip(table.parameter_names, key)),
                    sweep.path,
                )
            )
        row["case"] = numbers[key]


def _starts(client: distributed.Client, sweep_id: str, case: Case) -> int:
    return int(distributed.Variable(_starts_name(sweep_id, case.number), client=client).get())


def _lost_with_a_worker(error: BaseException) -> bool:
    return isinstance(error, distributed.KilledWorker)


def available_cores() -> int:
    """The cores this process may run on."""
    try:
        return len(os.sched_getaffinity(0)) or 1
    except (AttributeError, OSError):
        return os.cpu_count() or 1


def default_workers(cases: int | None = None, cores: int | None = None) -> int:
    """Workers that fill whole rounds: the cases need ceil(cases / cores) rounds on one worker per
    core, and that many rounds need only ceil(cases / rounds) workers (16 cases on 15 cores: 2
    rounds, 8 workers; 30 cases: 2 rounds, 15 workers; 5 cases: 5). A worker costs its start, its
    imports and its memory; more workers than that would not end the sweep sooner when the cases
    take about equally long. Never more workers than cores; without a count of cases, one per
    core."""
    cores = max(1, cores if cores is not None else available_cores())
    if not cases or cases < 1:
        return cores
    rounds = -(-cases // cores)
    return -(-cases // rounds)
