"""quillmere-sweep on the real FMU, as a user runs it: cases over two days of the Greensboro year
on a 2-worker LocalCluster give bit for bit the figures of the same runs made one by one in
this process; a case whose configuration the checks refuse is recorded with the engine's own
message while the others run; nothing is left in the temporary folder; bad input is refused
with one line and exit code 2."""

import math
import os
import shutil
import struct
import subprocess
import sys
from pathlib import Path

import pytest

from quillmere_tools.run import engine
from quillmere_tools.sweep import runner as sweep_run
from quillmere_tools.sweep.sweep_file import case_options, read_sweep
from quillmere_tools.sweep.results import ResultsTable

SWEEP = """\
[base]
fmu = "{fmu}"
weather = "greensboro"
period = "07-01..07-02"
step_s = 600
[cases]
table = "cases.csv"
"""
# Four good cases, and one whose configuration lacks the last mode's curve rows (the unit would
# pause 100 s for each missing query).
CASES = """\
design_flow_kg_s,setpoint_c,config
5,23,
8,23,
5,26,
8,26,
7,24,broken.csv
"""
SWEEP_COMMAND = [
    sys.executable,
    "-c",
    "import sys; from quillmere_tools.sweep.command import main; sys.exit(main())",
]


def bits(value):
    return struct.pack("<d", value)


def same(a, b):
    return bits(a) == bits(b) or (math.isnan(a) and math.isnan(b))


@pytest.fixture(scope="module")
def sweep_folder(tmp_path_factory, fmu_path, default_config_path):
    folder = tmp_path_factory.mktemp("sweep")
    (folder / "sweep.toml").write_text(SWEEP.format(fmu=fmu_path))
    (folder / "cases.csv").write_text(CASES)
    lines = Path(default_config_path).read_text().splitlines(keepends=True)
    (folder / "broken.csv").write_text(
        "".join(line for line in lines if not line.startswith("PERFRM_CRV_3_"))
    )
    return folder


@pytest.fixture(scope="module")
def swept(sweep_folder):
    """The command on two workers, with its own temporary folder to look into afterwards."""
    scratch = sweep_folder / "tmp"
    scratch.mkdir()
    env = dict(os.environ, TMPDIR=str(scratch))
    done = subprocess.run(
        SWEEP_COMMAND
        + [
            str(sweep_folder / "sweep.toml"),
            "--out",
            str(sweep_folder / "out"),
            "--workers",
            "2",
            "--case-results",
            "--no-progress",
        ],
        capture_output=True,
        text=True,
        timeout=240,
        env=env,
        cwd=sweep_folder,
    )
    return done, scratch


def test_rows_equal_the_same_runs_made_one_by_one_in_this_process(sweep_folder, swept):
    done, _ = swept
    assert done.returncode == 1, done.stderr  # one case failed
    sweep = read_sweep(sweep_folder / "sweep.toml")
    table = ResultsTable(sweep_folder / "out", sweep.parameter_names)
    table.load()
    rows = table.sorted_rows()
    assert [row["case"] for row in rows] == [1, 2, 3, 4, 5]
    workers = set()
    for case, row in zip(sweep.cases[:4], rows):
        alone = engine.run(case_options(sweep.base, case), show=lambda line: None)
        expected = sweep_run.summary_columns(alone.summary)
        assert row["status"] == "ok", row
        compared = 0
        for column, value in expected.items():
            if isinstance(value, float):
                assert same(row[column], value), (case.number, column, row[column], value)
                compared += 1
            else:
                assert str(row[column]) == str(value), (case.number, column)
        assert compared >= 10 and "energy_kwh[VapourCompression]" in expected
        assert (Path(row["result_dir"]) / "steps.csv").is_file()
        workers.add(row["worker"])
    assert len(workers) == 2  # both workers took cases
    # the cases differ from each other, so the comparison above could tell them apart
    assert len({row["total_energy_kwh"] for row in rows[:4]}) == 4


def test_a_refused_configuration_is_its_case_row_and_the_others_run(sweep_folder, swept):
    done, _ = swept
    sweep = read_sweep(sweep_folder / "sweep.toml")
    with pytest.raises(engine.InputError) as refused:
        engine.check_inputs(case_options(sweep.base, sweep.cases[4]))
    table = ResultsTable(sweep_folder / "out", sweep.parameter_names)
    table.load()
    broken = table.sorted_rows()[4]
    assert (broken["status"], broken["message"]) == ("failed", str(refused.value))
    assert broken["message"].startswith(str(sweep_folder / "broken.csv"))
    assert (
        broken["total_energy_kwh"] is None and broken["wall_time_s"] < 30.0
    )  # refused, not paused
    assert "case 5 failed: %s" % refused.value in done.stderr
    assert (
        "4 case(s) run" not in done.stderr
        and "5 case(s) run, 0 already done, 1 failed" in done.stderr
    )
    assert (sweep_folder / "out" / "summary.png").stat().st_size > 10000


def test_the_sweep_leaves_nothing_in_the_temporary_folder(swept):
    _, scratch = swept
    left = [
        str(p.relative_to(scratch))
        for p in scratch.rglob("*")
        if not p.name.endswith(".lock") and p.is_file()
    ]
    assert left == []
    assert not list(scratch.rglob("quillmere-*"))


def test_resuming_a_finished_sweep_runs_only_the_failed_case(sweep_folder, swept, tmp_path):
    out = tmp_path / "out"
    shutil.copytree(sweep_folder / "out", out, ignore=shutil.ignore_patterns("cases"))
    before = (out / "results.csv").read_text().splitlines()
    done = subprocess.run(
        SWEEP_COMMAND
        + [
            str(sweep_folder / "sweep.toml"),
            "--out",
            str(out),
            "--workers",
            "1",
            "--resume",
            "--no-progress",
        ],
        capture_output=True,
        text=True,
        timeout=240,
        cwd=sweep_folder,
        env=dict(os.environ, TMPDIR=str(tmp_path)),
    )
    assert done.returncode == 1 and "1 case(s) run, 4 already done, 1 failed" in done.stderr, (
        done.stderr
    )
    after = (out / "results.csv").read_text().splitlines()
    assert after[:5] == before[:5]  # the header and the four finished rows, as they were


@pytest.mark.parametrize(
    "name, arguments, files, expected",
    [
        (
            "no sweep file",
            ["absent.toml", "--out", "o"],
            {},
            "absent.toml: cannot read the sweep file",
        ),
        (
            "an FMU that is no zip",
            ["s.toml", "--out", "o"],
            {"s.toml": '[base]\nfmu = "s.toml"\n[vary]\nsetpoint_c = [24]\n'},
            "s.toml: is not an FMU (not a zip archive)",
        ),
        # No FMU anywhere: in a checkout the default is its build/product/Quillmere.fmu, so that
        # case is in tests/python/unit/test_fmu_finder.py, with the package's and the
        # checkout's folders emptied.
        (
            "--out names a file",
            ["s.toml", "--out", "s.toml", "--fmu", "{fmu}"],
            {"s.toml": "[vary]\nsetpoint_c = [24]\n"},
            "s.toml: --out names an existing file",
        ),
        (
            "results there already",
            ["s.toml", "--out", "o", "--fmu", "{fmu}"],
            {"s.toml": "[vary]\nsetpoint_c = [24]\n", "o/results.csv": "case,setpoint_c,status\n"},
            "o/results.csv already exists: pass --resume",
        ),
        (
            "results of another sweep",
            ["s.toml", "--out", "o", "--fmu", "{fmu}", "--resume"],
            {
                "s.toml": "[vary]\nsetpoint_c = [24]\n",
                "o/results.csv": "case,setpoint_c,status\n1,22.0,ok\n",
            },
            "o/results.csv: case 1 (setpoint_c=22.0) is no case of",
        ),
        (
            "--plot-x not varied",
            ["s.toml", "--out", "o", "--fmu", "{fmu}", "--plot-x", "step_s"],
            {"s.toml": "[vary]\nsetpoint_c = [24]\n"},
            "--plot-x step_s: not a parameter of the sweep",
        ),
    ],
)
def test_bad_input_is_one_line_and_exit_code_2(
    tmp_path, fmu_path, name, arguments, files, expected
):
    for relative, text in files.items():
        (tmp_path / relative).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / relative).write_text(text)
    env = {k: v for k, v in os.environ.items() if k != "QUILLMERE_FMU"}
    done = subprocess.run(
        SWEEP_COMMAND + [a.format(fmu=fmu_path) for a in arguments],
        capture_output=True,
        text=True,
        timeout=60,
        cwd=tmp_path,
        env=env,
    )
    assert done.returncode == 2, (name, done.stderr)
    lines = done.stderr.strip().splitlines()
    assert len(lines) == 1 and lines[0].startswith("quillmere-sweep: ") and expected in lines[0], (
        name,
        lines,
    )
    assert "Traceback" not in done.stderr


def docs_tls_setup(folder):
    """Runs the certificate commands of docs/sweeps.md in `folder` and writes the Dask
    configuration file it shows there, with the certificates' paths; returns the security of a
    client that holds them."""
    from distributed.security import Security

    docs = (Path(__file__).resolve().parents[3] / "docs" / "sweeps.md").read_text()
    block = docs.split("The certificates, once", 1)[1].split("\n\n", 1)[1].split("\n\n", 1)[0]
    script = "\n".join(line[4:] for line in block.splitlines())
    assert script.startswith("openssl req -x509"), script
    subprocess.run(
        ["bash", "-euc", script], cwd=folder, check=True, capture_output=True, timeout=60
    )
    settings = (
        docs.split("```yaml\n", 1)[1].split("```", 1)[0].replace("/path/to/", str(folder) + "/")
    )
    (folder / "dask-config").mkdir()
    (folder / "dask-config" / "quillmere-tls.yaml").write_text(settings)
    return Security(
        tls_ca_file=str(folder / "ca.pem"),
        tls_client_cert=str(folder / "client.pem"),
        tls_client_key=str(folder / "client.key"),
        require_encryption=True,
    )


@pytest.fixture
def existing_cluster(tmp_path):
    """A scheduler and two one-thread workers started as docs/sweeps.md says, with TLS and the
    certificates it makes, each its own process; stopped (by their process ids) at the end.
    Gives the scheduler file, the security of a client and the Dask configuration folder."""
    dask = str(Path(sys.executable).parent / "dask")
    address_file = tmp_path / "scheduler.json"
    logs = open(tmp_path / "cluster.log", "w")
    (tmp_path / "tmp").mkdir()
    certificates = tmp_path / "certificates"
    certificates.mkdir()
    security = docs_tls_setup(certificates)
    env = dict(os.environ, TMPDIR=str(tmp_path / "tmp"))
    tls = lambda name: [
        "--tls-ca-file",
        str(certificates / "ca.pem"),
        "--tls-cert",
        str(certificates / (name + ".pem")),
        "--tls-key",
        str(certificates / (name + ".key")),
    ]
    started = [
        subprocess.Popen(
            [
                dask,
                "scheduler",
                "--protocol",
                "tls",
                "--port",
                "0",
                "--no-dashboard",
                "--scheduler-file",
                str(address_file),
            ]
            + tls("scheduler"),
            stdout=logs,
            stderr=logs,
            cwd=tmp_path,
            env=env,
        )
    ]
    try:
        started.append(
            subprocess.Popen(
                [
                    dask,
                    "worker",
                    "--scheduler-file",
                    str(address_file),
                    "--nworkers",
                    "2",
                    "--nthreads",
                    "1",
                    "--no-dashboard",
                ]
                + tls("worker"),
                stdout=logs,
                stderr=logs,
                cwd=tmp_path,
                env=env,
            )
        )
        yield address_file, security, certificates / "dask-config"
    finally:
        for process in reversed(started):
            process.terminate()
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        logs.close()


def test_a_sweep_runs_on_an_existing_cluster_and_leaves_it_running(
    sweep_folder, swept, existing_cluster, tmp_path
):
    import distributed

    address_file, security, dask_config = existing_cluster
    with distributed.Client(
        scheduler_file=str(address_file), security=security, timeout=60
    ) as client:
        client.wait_for_workers(2, timeout=60)
        assert client.scheduler.address.startswith("tls://")
    out = tmp_path / "out"
    command = SWEEP_COMMAND + [
        str(sweep_folder / "sweep.toml"),
        "--out",
        str(out),
        "--scheduler",
        str(address_file),
        "--no-progress",
    ]
    # Without the certificates the sweep is turned away in one line, and nothing runs.
    refused = subprocess.run(
        command,
        capture_output=True,
        text=True,
        timeout=120,
        cwd=sweep_folder,
        env=dict(os.environ, TMPDIR=str(tmp_path), DASK_CONFIG=str(tmp_path / "none")),
    )
    assert refused.returncode == 2 and len(refused.stderr.splitlines()) == 1, refused.stderr
    assert "the scheduler speaks TLS" in refused.stderr and not out.exists()
    done = subprocess.run(
        command,
        capture_output=True,
        text=True,
        timeout=240,
        cwd=sweep_folder,
        env=dict(os.environ, TMPDIR=str(tmp_path), DASK_CONFIG=str(dask_config)),
    )
    assert done.returncode == 1 and "5 case(s) on 2 worker(s)" in done.stderr, done.stderr
    # the same rows as on the local cluster, but for where and how long each case ran
    sweep = read_sweep(sweep_folder / "sweep.toml")
    tables = [ResultsTable(folder, sweep.parameter_names) for folder in (out, sweep_folder / "out")]
    for table in tables:
        table.load()
    elsewhere = ("wall_time_s", "worker", "result_dir")
    here, local = (
        [{k: v for k, v in row.items() if k not in elsewhere} for row in t.sorted_rows()]
        for t in tables
    )
    assert here == local and len(here) == 5
    with distributed.Client(
        scheduler_file=str(address_file), security=security, timeout=60
    ) as client:
        assert len(client.scheduler_info()["workers"]) == 2
        left = client.run(
            lambda dask_worker: sorted(
                str(p) for p in Path(dask_worker.local_directory).glob("quillmere-*")
            )
        )
        assert all(
            folders == [] for folders in left.values()
        )  # the unit folders went with the sweep
        # The Greensboro weather came with the FMU: no worker imported what reading it takes.
        imported = client.run(
            lambda: sorted(m for m in ("pvlib", "pandas", "matplotlib") if m in sys.modules)
        )
        assert all(names == [] for names in imported.values()), imported
