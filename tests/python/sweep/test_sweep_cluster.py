"""The sweep on a 2-worker LocalCluster with a stand-in for the run engine's `run` (numbers worked
out by hand from each case's values): every case's row, the FMU unpacked once per worker and
removed afterwards, a case that raises or whose worker dies recorded as failed while the others
go on, a worker that dies once retried, an interrupted sweep keeping its finished rows and
resuming without running them again."""

import functools
import os
from pathlib import Path

import dask
import pytest

import sweep_stand_ins
from quillmere_tools.input_error import InputError
from quillmere_tools.sweep import runner as sweep_run
from quillmere_tools.sweep.sweep_file import read_sweep
from quillmere_tools.sweep.results import ResultsError, ResultsTable


@pytest.fixture(scope="module")
def scratch(tmp_path_factory):
    """The workers' local directories go here, not into the machine's temporary folder."""
    folder = tmp_path_factory.mktemp("dask")
    with dask.config.set({"temporary-directory": str(folder)}):
        yield folder


@pytest.fixture(scope="module")
def client(scratch):
    with sweep_run.sweep_client(workers=2) as client:
        yield client


@pytest.fixture
def log_dir(tmp_path):
    folder = tmp_path / "log"
    folder.mkdir()
    (folder / "sweeping-pid").write_text(str(os.getpid()))
    return folder


def sweep_of(folder, fmu_path, flows, setpoints):
    path = Path(folder) / "sweep.toml"
    path.write_text(
        '[base]\nfmu = "%s"\nstep_s = 3600\n[vary]\ndesign_flow_kg_s = %s\nsetpoint_c = %s\n'
        % (fmu_path, list(flows), list(setpoints))
    )
    return read_sweep(path)


def run(sweep, out, client, log_dir, **options):
    stand_in = functools.partial(sweep_stand_ins.closed_form_run, log_dir=str(log_dir))
    return sweep_run.run_sweep(sweep, out, client, progress=False, run=stand_in, **options)


def unit_folders(client):
    """The quillmere-unit-* folders in every worker's local directory now."""

    def listing(dask_worker):
        return sorted(str(p) for p in Path(dask_worker.local_directory).glob("quillmere-unit-*"))

    return [folder for folders in client.run(listing).values() for folder in folders]


def expected_row(number, flow, setpoint):
    """By hand from the stand-in's rule: 10 kWh per kg/s and 0.1 kWh per degC."""
    return {
        "case": number,
        "design_flow_kg_s": repr(float(flow)),
        "setpoint_c": repr(float(setpoint)),
        "status": "ok",
        "energy_kwh[Ventilation]": 10.0 * flow,
        "energy_kwh[Compressor]": 0.1 * setpoint,
        "total_energy_kwh": 10.0 * flow + 0.1 * setpoint,
        "unmet_hours": 26.0 - setpoint,
    }


def read_back(out, names=("design_flow_kg_s", "setpoint_c")):
    table = ResultsTable(out, names)
    table.load()
    return table.sorted_rows()


def test_every_case_gets_its_row_and_each_worker_unpacks_the_fmu_once(
    client, tmp_path, log_dir, fmu_path
):
    sweep = sweep_of(tmp_path, fmu_path, [5, 6, 7], [23, 25])
    outcome = run(sweep, tmp_path / "out", client, log_dir)
    assert (outcome.ran, outcome.skipped, outcome.failed, outcome.interrupted) == (6, 0, 0, False)
    rows = read_back(tmp_path / "out")
    cases = [(1, 5, 23), (2, 5, 25), (3, 6, 23), (4, 6, 25), (5, 7, 23), (6, 7, 25)]
    for row, (number, flow, setpoint) in zip(rows, cases):
        expected = expected_row(number, flow, setpoint)
        assert {k: row[k] for k in expected} == expected
        assert row["wall_time_s"] >= 0.0 and row["worker"] != ""
    assert len(rows) == 6
    records = sweep_stand_ins.records(log_dir)
    assert sorted((r["flow"], r["setpoint"]) for r in records) == [(f, s) for _, f, s in cases]
    folders_by_process = {}
    for record in records:
        folders_by_process.setdefault(record["pid"], set()).add(record["unit_dir"])
        assert record["unit_dir_has_description"]
        assert os.getpid() != record["pid"]  # the runs are in the worker processes
        assert Path(record["fmu"]).name == Path(fmu_path).name and record["fmu"] != str(fmu_path)
    assert all(len(folders) == 1 for folders in folders_by_process.values())
    # each worker has its own folder, and the folders are gone once the sweep has ended
    assert len(set.union(*folders_by_process.values())) == len(folders_by_process)
    assert not any(Path(f).exists() for folders in folders_by_process.values() for f in folders)
    assert unit_folders(client) == []


def test_faults_of_one_case_are_its_row_and_the_sweep_goes_on(client, tmp_path, log_dir, fmu_path):
    sweep = sweep_of(tmp_path, fmu_path, [5], [23, 99, 98, 97, 24])
    outcome = run(sweep, tmp_path / "out", client, log_dir)
    assert (outcome.ran, outcome.failed, outcome.interrupted) == (5, 2, False)
    rows = {row["setpoint_c"]: row for row in read_back(tmp_path / "out")}
    for setpoint in (23, 97, 24):  # 97: its worker died once, the retry ran it
        expected = expected_row(rows[repr(float(setpoint))]["case"], 5, setpoint)
        assert {k: rows[repr(float(setpoint))][k] for k in expected} == expected
    raised, died = rows["99.0"], rows["98.0"]
    assert (raised["status"], raised["message"]) == ("failed", "curve row 7 missing at run time")
    assert raised["total_energy_kwh"] is None
    assert (died["status"], died["message"]) == (
        "failed",
        "the worker process running the case died 2 times",
    )
    deaths = [r for r in sweep_stand_ins.records(log_dir) if r["what"] == "died"]
    assert sorted(r["setpoint"] for r in deaths) == [97.0, 98.0, 98.0]
    assert unit_folders(client) == []


def test_an_interrupted_sweep_keeps_its_rows_and_resumes_without_running_them_again(
    client, scratch, tmp_path, log_dir, fmu_path
):
    out = tmp_path / "out"
    sweep = sweep_of(tmp_path, fmu_path, [5, 6], [23, 96])
    # a cluster of its own: the interrupting case holds its worker until the cluster closes
    with sweep_run.sweep_client(workers=2) as own_client:
        interrupted = run(sweep, out, own_client, log_dir)
        assert interrupted.interrupted
        assert unit_folders(own_client) == []
    first = read_back(out)
    assert all(row["status"] == "ok" and row["setpoint_c"] == "23.0" for row in first)
    assert interrupted.ran == len(first) < 4
    with pytest.raises(ResultsError, match="already exists: pass --resume"):
        run(sweep, out, client, log_dir)
    (log_dir / "sweeping-pid").unlink()  # the case at 96 degC runs to the end this time
    resumed_log = log_dir / "resumed"
    resumed_log.mkdir()
    resumed = run(sweep, out, client, resumed_log, resume=True)
    assert (resumed.skipped, resumed.ran, resumed.failed, resumed.interrupted) == (
        len(first),
        4 - len(first),
        0,
        False,
    )
    again = [(r["flow"], r["setpoint"]) for r in sweep_stand_ins.records(resumed_log)]
    assert sorted(again) == sorted(
        set((f, s) for f in (5.0, 6.0) for s in (23.0, 96.0))
        - {(float(row["design_flow_kg_s"]), 23.0) for row in first}
    )
    rows = read_back(out)
    assert [row["case"] for row in rows] == [1, 2, 3, 4] and all(
        row["status"] == "ok" for row in rows
    )


def listening(process):
    """The addresses that the process and its children listen on for connections."""
    import psutil

    found = set()
    for member in [process] + process.children(recursive=True):
        try:
            found |= {
                (s.laddr.ip, s.laddr.port)
                for s in member.net_connections(kind="inet")
                if s.status == psutil.CONN_LISTEN
            }
        except psutil.NoSuchProcess:
            continue
    return found


def test_the_local_cluster_and_its_dashboard_listen_on_this_machine_only(scratch):
    import psutil

    me = psutil.Process()
    before = listening(me)
    with sweep_run.sweep_client(workers=1) as own_client:
        opened = listening(me) - before
        dashboard_port = int(own_client.dashboard_link.split(":")[2].split("/")[0])
    # scheduler, dashboard, worker and its nanny at least; every one on the loopback address
    assert len(opened) >= 4 and dashboard_port in {port for _, port in opened}, opened
    assert {ip for ip, _ in opened} == {"127.0.0.1"}, opened


def test_a_tls_scheduler_without_certificates_in_dask_s_configuration_is_one_line(tmp_path):
    address_file = tmp_path / "scheduler.json"
    address_file.write_text('{"address": "tls://127.0.0.1:8786"}')
    for given in ("tls://127.0.0.1:8786", str(address_file)):
        with dask.config.set(
            {
                "distributed.comm.tls.ca-file": None,
                "distributed.comm.tls.client.cert": None,
                "distributed.comm.tls.client.key": None,
            }
        ):
            with pytest.raises(InputError) as refused:
                with sweep_run.sweep_client(given):
                    pass
        assert str(refused.value) == (
            "--scheduler %s: the scheduler speaks TLS, but Dask's configuration gives this "
            "client no certificates (distributed.comm.tls.ca-file, .client.cert, "
            ".client.key)" % given
        )
