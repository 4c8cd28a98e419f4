"""One command at a time writes into an output folder: a second quillmere-run into the --out of
a run under way is refused in one line with exit code 2 before it runs, and the first run's
results are all there when it ends; a sweep under way refuses a run the same way, and a run a
sweep."""

import os
import signal
import subprocess
import sys
import time
from pathlib import Path

from quillmere_tools.run import out_lock

RUN = str(Path(sys.executable).with_name("quillmere-run"))
SWEEP_COMMAND = [
    sys.executable,
    "-c",
    "import sys; from quillmere_tools.sweep.command import main; sys.exit(main())",
]
RUN_FILES = ("steps.csv", "summary.csv", "summary.md", "unit_console.txt", "report.html")


def run_args(fmu_path, out, step="3600"):
    return ["--fmu", fmu_path, "--out", str(out), "--step", step, "--no-progress", "--no-plots"]


def wait_for(path, process, timeout_s=120.0):
    """Until the file exists (the first command took its lock); the process must not end first."""
    deadline = time.monotonic() + timeout_s
    while not path.exists():
        assert process.poll() is None, process.communicate()
        assert time.monotonic() < deadline, "no %s after %g s" % (path, timeout_s)
        time.sleep(0.01)


def refused_while_held(first, second_command, lock, env):
    """The second command's (exit code, standard error) while the first, stopped, holds `lock`."""
    wait_for(lock, first)
    first.send_signal(signal.SIGSTOP)  # surely still at work while the second tries
    try:
        second = subprocess.run(
            second_command, capture_output=True, text=True, timeout=120, env=env
        )
    finally:
        first.send_signal(signal.SIGCONT)
    return second.returncode, second.stderr


def test_a_second_run_into_the_folder_of_a_run_under_way_is_refused_and_the_first_keeps_its_results(
    fmu_path, tmp_path
):
    out = tmp_path / "out"
    env = dict(os.environ, TMPDIR=str(tmp_path))
    # Three July days at 60 s steps; it holds the lock from before its input checks to its end.
    first = subprocess.Popen(
        [
            RUN,
            *run_args(fmu_path, out, "60"),
            "--weather",
            "greensboro",
            "--period",
            "07-01..07-03",
        ],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
        env=env,
    )
    try:
        code, err = refused_while_held(
            first,
            [RUN, *run_args(fmu_path, out), "--setpoint", "22"],
            out / out_lock.LOCK_NAME,
            env,
        )
        _, first_err = first.communicate(timeout=240)
    finally:
        first.kill()
        first.wait()
    assert code == 2, err
    since = err.split("since ")[1].split(")")[0] if "since " in err else "?"
    assert err.splitlines() == [
        "quillmere-run: %s: another run writes there (quillmere-run, process %d, since %s); "
        "wait for it to end or choose another --out" % (out, first.pid, since)
    ]
    assert first.returncode == 0, first_err
    assert all((out / name).is_file() for name in RUN_FILES)
    steps = (out / "steps.csv").read_text().splitlines()
    assert (
        len(steps) == 1 + 3 * 24 * 60
    )  # the header and every minute of three days: the first run's
    assert not (out / out_lock.LOCK_NAME).exists()


def test_a_run_and_a_sweep_never_write_into_one_folder_at_once(fmu_path, tmp_path):
    out = tmp_path / "out"
    env = dict(os.environ, TMPDIR=str(tmp_path))
    (tmp_path / "sweep.toml").write_text(
        '[base]\nfmu = "%s"\nstep_s = 3600\n[vary]\nsetpoint_c = [23, 25]\n' % fmu_path
    )
    sweep = SWEEP_COMMAND + [str(tmp_path / "sweep.toml"), "--out", str(out), "--no-progress"]
    first = subprocess.Popen(sweep, stderr=subprocess.PIPE, text=True, env=env)
    try:
        code, err = refused_while_held(
            first, [RUN, *run_args(fmu_path, out)], out / out_lock.LOCK_NAME, env
        )
        _, first_err = first.communicate(timeout=240)
    finally:
        first.kill()
        first.wait()
    assert first.returncode == 0, first_err
    assert code == 2 and len(err.splitlines()) == 1, err
    assert err.startswith(
        "quillmere-run: %s: another sweep writes there (quillmere-sweep, process %d, since "
        % (out, first.pid)
    )
    assert not (out / "steps.csv").exists() and (out / "results.csv").is_file()
