"""A run's results go into their folder all or nothing: an earlier complete run and the user's own
files survive a run that is stopped (SIGTERM, Ctrl-C) or finds the disk full while writing; a
run stopped while moving its files into place leaves the folder marked incomplete, and the next
complete run clears the mark; an earlier run's file that the new run does not write goes, so
no file of another run is mistaken for this one's."""

import errno
import os
import shutil
import signal
import socket
import subprocess
import sys
from pathlib import Path

import pytest

from quillmere_tools.run import command as run_command
from quillmere_tools.run import output_folder
from quillmere_tools.run import results as run_results

RUN = str(Path(sys.executable).with_name("quillmere-run"))
NAMES = ("steps.csv", "summary.csv", "days.png")


def snapshot(folder):
    """Every file below the folder (hidden ones too) with its bytes."""
    folder = Path(folder)
    return {
        str(p.relative_to(folder)): p.read_bytes() for p in sorted(folder.rglob("*")) if p.is_file()
    }


@pytest.fixture
def earlier(tmp_path):
    """A folder with an earlier run's complete files and a file of the user's."""
    folder = tmp_path / "out"
    folder.mkdir()
    for name in NAMES:
        (folder / name).write_text("earlier %s\n" % name)
    (folder / "my notes.txt").write_text("mine\n")
    return folder


def write(staging, names=("steps.csv", "summary.csv")):
    for name in names:
        (staging / name).write_text("new %s\n" % name)


class Full(Exception):
    pass


def full_disk(staging):
    """The disk fills in the middle of the second file."""
    (staging / "steps.csv").write_text("new steps\n")
    (staging / "summary.csv").write_text("half a summ")
    raise OSError(errno.ENOSPC, os.strerror(errno.ENOSPC))


@pytest.mark.parametrize(
    "stop",
    [
        lambda s: full_disk(s),
        lambda s: (write(s), os.kill(os.getpid(), signal.SIGINT)),
        lambda s: (write(s), sys.exit(143)),
    ],
    ids=["disk full", "Ctrl-C", "SIGTERM's exit"],
)
def test_a_write_that_stops_leaves_the_folder_exactly_as_it_was(earlier, stop):
    before = snapshot(earlier)
    with pytest.raises((OSError, KeyboardInterrupt, SystemExit)):
        with output_folder.staged(earlier, NAMES) as staging:
            stop(staging)
    assert snapshot(earlier) == before


def test_a_complete_write_replaces_the_run_s_files_and_keeps_the_user_s(earlier):
    with output_folder.staged(earlier, NAMES) as staging:
        write(staging)
    # days.png was the earlier run's and this run wrote none: it must not pass for this run's.
    assert snapshot(earlier) == {
        "steps.csv": b"new steps.csv\n",
        "summary.csv": b"new summary.csv\n",
        "my notes.txt": b"mine\n",
    }


def test_a_folder_that_did_not_exist_is_not_left_behind_by_a_failed_write(tmp_path):
    target = tmp_path / "new" / "out"
    with pytest.raises(OSError):
        with output_folder.staged(target, NAMES) as staging:
            full_disk(staging)
    assert os.listdir(tmp_path) == []


def test_a_run_stopped_while_moving_its_files_in_is_marked_incomplete_until_a_run_completes(
    earlier, monkeypatch
):
    real_replace = os.replace
    moved = []

    def replace_then_fail(source, target):
        if moved:
            raise OSError(errno.EIO, os.strerror(errno.EIO))
        moved.append(target)
        real_replace(source, target)

    monkeypatch.setattr(output_folder.os, "replace", replace_then_fail)
    with pytest.raises(output_folder.OutputError) as failed:
        with output_folder.staged(earlier, NAMES) as staging:
            write(staging)
    assert "marked incomplete (RESULTS-INCOMPLETE.txt)" in str(failed.value)
    assert output_folder.left_incomplete(earlier)
    marker = (earlier / output_folder.INCOMPLETE_MARKER).read_text()
    assert "process %d" % os.getpid() in marker and "run it again" in marker
    assert [p.name for p in earlier.iterdir() if p.name.endswith(".partial")] == []

    monkeypatch.setattr(output_folder.os, "replace", real_replace)
    with output_folder.staged(earlier, NAMES) as staging:
        write(staging)
    assert not output_folder.left_incomplete(earlier)
    assert snapshot(earlier)["steps.csv"] == b"new steps.csv\n"


def test_a_staging_folder_of_a_killed_run_is_removed_and_one_of_a_live_run_kept(earlier):
    done = subprocess.run(
        [sys.executable, "-c", "import os; print(os.getpid())"], capture_output=True, text=True
    )
    dead_pid = int(done.stdout)
    host = socket.gethostname()
    abandoned = earlier / (".quillmere-run-%s-%d-abcd1234.partial" % (host, dead_pid))
    live = earlier / (".quillmere-run-%s-%d-efgh5678.partial" % (host, os.getppid()))
    for folder in (abandoned, live):
        folder.mkdir()
        (folder / "steps.csv").write_text("half")
    with output_folder.staged(earlier, NAMES) as staging:
        write(staging)
    assert not abandoned.exists() and live.is_dir()


# ---- the command, with the unit: the earlier complete run survives -------------------------


def day_run(fmu_path, out, *extra):
    return ["--fmu", fmu_path, "--out", str(out), "--step", "3600", "--no-progress", *extra]


@pytest.fixture
def earlier_run(fmu_path, tmp_path):
    out = tmp_path / "out"
    assert run_command.main(day_run(fmu_path, out)) == 0
    (out / "my notes.txt").write_text("mine\n")
    return out


@pytest.mark.parametrize(
    "signal_number,code", [(signal.SIGTERM, 143), (signal.SIGINT, 130)], ids=["SIGTERM", "Ctrl-C"]
)
def test_a_signal_while_the_results_are_written_leaves_the_earlier_run(
    fmu_path, earlier_run, monkeypatch, capfd, signal_number, code
):
    before = snapshot(earlier_run)
    real_write_steps = run_results.write_steps

    def write_steps_then_signal(steps, path):
        real_write_steps(steps, path)
        os.kill(os.getpid(), signal_number)  # the command's own handler takes it, as from outside

    monkeypatch.setattr(run_results, "write_steps", write_steps_then_signal)
    capfd.readouterr()
    assert run_command.main(day_run(fmu_path, earlier_run, "--setpoint", "22")) == code
    lines = capfd.readouterr().err.splitlines()
    assert (
        lines[-1]
        == "quillmere-run: stopped while writing the results; the files in %s are as they were"
        % earlier_run
    )
    assert snapshot(earlier_run) == before


def test_a_full_disk_is_one_line_exit_code_2_and_the_earlier_run_survives(
    fmu_path, earlier_run, monkeypatch, capfd
):
    before = snapshot(earlier_run)

    def write_steps_until_full(steps, path):
        with open(path, "w") as stream:
            stream.write("time [ISO],time_s [s]\n2001-07-21T00:00,0.0\n")
            raise OSError(errno.ENOSPC, os.strerror(errno.ENOSPC))

    monkeypatch.setattr(run_results, "write_steps", write_steps_until_full)
    capfd.readouterr()
    assert run_command.main(day_run(fmu_path, earlier_run)) == 2
    err = capfd.readouterr().err
    assert err.splitlines()[-1] == (
        "quillmere-run: %s: cannot be written (No space left on device); the files in %s "
        "are as they were" % (earlier_run / "steps.csv", earlier_run)
    )
    assert "Traceback" not in err
    assert snapshot(earlier_run) == before


def test_a_shorter_run_without_plots_takes_the_earlier_run_s_plot_away(fmu_path, earlier_run):
    assert (earlier_run / "days.png").is_file()
    assert run_command.main(day_run(fmu_path, earlier_run, "--no-plots")) == 0
    assert sorted(os.listdir(earlier_run)) == [
        "my notes.txt",
        "report.html",
        "steps.csv",
        "summary.csv",
        "summary.md",
        "unit_console.txt",
    ]


@pytest.fixture
def small_disk(tmp_path):
    """A 200 kB tmpfs (root only: skipped where it cannot be mounted)."""
    mount_point = tmp_path / "small"
    mount_point.mkdir()
    if os.geteuid() != 0 or shutil.which("mount") is None:
        pytest.skip("mounting a small tmpfs needs root")
    done = subprocess.run(
        ["mount", "-t", "tmpfs", "-o", "size=200k", "tmpfs", str(mount_point)],
        capture_output=True,
        text=True,
    )
    if done.returncode != 0:
        pytest.skip("cannot mount a tmpfs here: %s" % done.stderr.strip())
    try:
        yield mount_point
    finally:
        subprocess.run(["umount", str(mount_point)], check=True)


def test_a_really_full_disk_leaves_the_earlier_run_and_says_so_in_one_line(
    fmu_path, small_disk, tmp_path
):
    out = small_disk / "out"
    env = dict(os.environ, TMPDIR=str(tmp_path))
    first = subprocess.run(
        [RUN, *day_run(fmu_path, out, "--no-plots")],
        capture_output=True,
        text=True,
        env=env,
        timeout=120,
    )
    assert first.returncode == 0, first.stderr
    before = snapshot(out)
    # A day at 60 s steps takes about 450 kB: more than the disk holds.
    done = subprocess.run(
        [RUN, *day_run(fmu_path, out, "--no-plots"), "--step", "60"],
        capture_output=True,
        text=True,
        env=env,
        timeout=120,
    )
    assert done.returncode == 2, done.stderr
    assert done.stderr.splitlines()[-1] == (
        "quillmere-run: %s: cannot be written (No space left on device); "
        "the files in %s are as they were" % (out / "steps.csv", out)
    )
    assert "Traceback" not in done.stderr
    assert snapshot(out) == before
