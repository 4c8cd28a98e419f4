"""One sweep at a time on a results folder: a second sweep (another process) is refused with one
line naming the holder and exit code 2, while the first keeps every one of its rows; a lock whose
process died is taken over, saying so; a lock of a later process with a reused number, of another
machine, or unreadable is judged as such; the results table's temporary file is never shared."""

import os
import signal
import subprocess
import sys
import time

import pytest

from quillmere_tools.run import output_folder
from quillmere_tools.sweep import out_lock
from quillmere_tools.sweep import results as sweep_results
from quillmere_tools.sweep.results import ResultsTable

SWEEP_COMMAND = [
    sys.executable,
    "-c",
    "import sys; from quillmere_tools.sweep.command import main; sys.exit(main())",
]
HOLD = (
    "import sys; from pathlib import Path; from quillmere_tools.sweep import out_lock\n"
    "lock = out_lock.acquire(Path(sys.argv[1]), 'holder', print)\n"
    "print('held', flush=True); sys.stdin.read(); lock.release()\n"
)


@pytest.fixture
def holder(tmp_path):
    """Another process that holds the lock of tmp_path/out until its standard input closes."""
    process = subprocess.Popen(
        [sys.executable, "-c", HOLD, str(tmp_path / "out")],
        stdin=subprocess.PIPE,
        stdout=subprocess.PIPE,
        text=True,
    )
    try:
        assert process.stdout.readline() == "held\n"
        yield process
    finally:
        process.kill()
        process.wait()


def dead_pid():
    done = subprocess.run(
        [sys.executable, "-c", "import os; print(os.getpid())"], capture_output=True, text=True
    )
    return int(done.stdout)


def write_lock(folder, **fields):
    holder = dict(
        pid=os.getpid(),
        host=os.uname().nodename,
        start=output_folder.process_start(os.getpid()) or "-",
        since="2026-01-01T00:00:00",
        program="quillmere-sweep",
        token="t" * 32,
    )
    holder.update(fields)
    folder.mkdir(exist_ok=True)
    (folder / out_lock.LOCK_NAME).write_text(" ".join("%s=%s" % kv for kv in holder.items()) + "\n")


def test_a_live_holder_refuses_others_and_its_release_lets_them_in(tmp_path, holder):
    out = tmp_path / "out"
    with pytest.raises(out_lock.FolderInUse) as refused:
        out_lock.acquire(out, "quillmere-sweep", print)
    assert "another sweep writes there (holder, process %d, since " % holder.pid in str(
        refused.value
    )
    assert "wait for it to end or choose another --out" in str(refused.value)
    holder.stdin.close()
    assert holder.wait(timeout=30) == 0
    said = []
    with out_lock.acquire(out, "quillmere-sweep", said.append) as lock:
        assert out_lock.Holder.parse(lock.path.read_text()).pid == os.getpid()
    assert said == [] and os.listdir(out) == []


def test_the_lock_of_a_killed_sweep_is_taken_over_saying_so(tmp_path, holder):
    holder.send_signal(signal.SIGKILL)
    holder.wait(timeout=30)
    said = []
    lock = out_lock.acquire(tmp_path / "out", "quillmere-sweep", said.append)
    assert len(said) == 1 and "of holder (process %d, since " % holder.pid in said[0], said
    assert said[0].endswith("which no longer runs")
    lock.release()


@pytest.mark.parametrize(
    "fields, taken_over, expected",
    [
        ({"pid": "{dead}"}, True, "which no longer runs"),
        # this process's number, but another start: a process long gone whose number came round again
        ({"start": "1"}, True, "which no longer runs"),
        (
            {"host": "elsewhere.example"},
            False,
            "process {me} on elsewhere.example, since 2026-01-01T00:00:00); if it "
            "no longer runs, remove {lock}",
        ),
        ({"pid": "many"}, False, "the folder is locked by {lock}, which cannot be read"),
    ],
    ids=["dead process", "number reused", "another machine", "unreadable"],
)
def test_a_lock_left_in_the_folder_is_judged_by_its_holder(tmp_path, fields, taken_over, expected):
    out = tmp_path / "out"
    lock_file = out / out_lock.LOCK_NAME
    values = {"dead": dead_pid(), "me": os.getpid(), "lock": lock_file}
    write_lock(out, **{k: str(v).format(**values) for k, v in fields.items()})
    said = []
    if taken_over:
        lock = out_lock.acquire(out, "quillmere-sweep", said.append)
        assert len(said) == 1 and said[0].endswith(expected.format(**values)), said
        assert out_lock.Holder.parse(lock_file.read_text()).token == lock.holder.token
        lock.release()
        assert not lock_file.exists()
    else:
        before = lock_file.read_text()
        with pytest.raises(out_lock.FolderInUse) as refused:
            out_lock.acquire(out, "quillmere-sweep", said.append)
        assert expected.format(**values) in str(refused.value)
        assert lock_file.read_text() == before and said == []


def test_a_release_leaves_a_lock_that_is_not_its_own(tmp_path):
    out = tmp_path / "out"
    lock = out_lock.acquire(out, "quillmere-sweep", print)
    write_lock(out, token="u" * 32)  # as if another sweep had taken it over meanwhile
    lock.release()
    assert (out / out_lock.LOCK_NAME).exists()


def test_two_writers_of_one_results_table_never_share_a_temporary_file(tmp_path, monkeypatch):
    first, second = (ResultsTable(tmp_path, ("setpoint_c",)) for _ in range(2))
    first.add({"case": 1, "setpoint_c": "24.0", "status": "ok"})
    second.add({"case": 2, "setpoint_c": "25.0", "status": "ok"})
    real_replace = os.replace

    def second_writes_meanwhile(source, target):
        monkeypatch.setattr(sweep_results.os, "replace", real_replace)
        second.write()  # the whole of the other writer's table, between the first's write and rename
        real_replace(source, target)

    monkeypatch.setattr(sweep_results.os, "replace", second_writes_meanwhile)
    first.write()
    again = ResultsTable(tmp_path, ("setpoint_c",))
    again.load()
    assert [row["case"] for row in again.sorted_rows()] == [1]
    assert list(tmp_path.glob("*.partial")) == []


# ---- two real sweeps on one folder -----------------------------------------------------------

SWEEP = '[base]\nfmu = "{fmu}"\nstep_s = 3600\n[vary]\nsetpoint_c = [23, 25]\n'


def sweep_process(folder, out, *extra, **popen):
    return subprocess.Popen(
        SWEEP_COMMAND
        + [
            str(folder / "sweep.toml"),
            "--out",
            str(out),
            "--workers",
            "1",
            "--no-progress",
            *extra,
        ],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
        cwd=folder,
        env=dict(os.environ, TMPDIR=str(folder / "tmp")),
        **popen,
    )


def wait_for(path, process, timeout_s=120.0):
    """Until the file exists (the other sweep took its lock); the process must not end first."""
    deadline = time.monotonic() + timeout_s
    while not path.exists():
        assert process.poll() is None, process.communicate()
        assert time.monotonic() < deadline, "no %s after %g s" % (path, timeout_s)
        time.sleep(0.01)


def test_a_second_sweep_on_the_same_folder_is_refused_and_the_first_keeps_all_its_rows(
    tmp_path, fmu_path
):
    (tmp_path / "sweep.toml").write_text(SWEEP.format(fmu=fmu_path))
    (tmp_path / "tmp").mkdir()
    out = tmp_path / "out"
    first = sweep_process(tmp_path, out)
    try:
        wait_for(out / out_lock.LOCK_NAME, first)
        first.send_signal(
            signal.SIGSTOP
        )  # the first is surely still at work while the second tries
        try:
            second = sweep_process(tmp_path, out)
            _, err = second.communicate(timeout=120)
        finally:
            first.send_signal(signal.SIGCONT)
        assert second.returncode == 2, err
        assert err.splitlines() == [
            "quillmere-sweep: %s: another sweep writes there (quillmere-sweep, process %d, "
            "since %s); wait for it to end or choose another --out"
            % (out, first.pid, err.split("since ")[1].split(")")[0])
        ], err
        _, first_err = first.communicate(timeout=240)
    finally:
        first.kill()
        first.wait()
    assert first.returncode == 0, first_err
    table = ResultsTable(out, ("setpoint_c",))
    table.load()
    assert [(row["case"], row["setpoint_c"], row["status"]) for row in table.sorted_rows()] == [
        (1, "23.0", "ok"),
        (2, "25.0", "ok"),
    ]
    assert not (out / out_lock.LOCK_NAME).exists()

    # A sweep killed outright leaves its lock; the next one takes it over and says so.
    write_lock(out, pid=str(dead_pid()))
    resumed = sweep_process(tmp_path, out, "--resume")
    _, err = resumed.communicate(timeout=240)
    assert resumed.returncode == 0, err
    assert err.startswith(
        "quillmere-sweep: took over the lock %s of quillmere-sweep (process "
        % (out / out_lock.LOCK_NAME)
    )
    assert "0 case(s) run, 2 already done, 0 failed" in err
    assert not (out / out_lock.LOCK_NAME).exists()
