"""A disk that fills at any stage of writing the results, on a real file system too small for
them (a tmpfs of a few pages: root only, skipped where it cannot be mounted): quillmere-run and
quillmere-sweep end with exit code 2 and one line naming the file that did not fit, the folder
holds what it held before (an earlier run's files, whole; the finished cases, whole) and no
half-written or temporary file. Each size lets the disk fill at another stage: the step table,
the plots (drawn by processes of their own), the report; the results table, the summary plot,
the sweep's report."""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

RUN = str(Path(sys.executable).with_name("quillmere-run"))
SWEEP_COMMAND = [
    sys.executable,
    "-c",
    "import sys; from quillmere_tools.sweep.command import main; sys.exit(main())",
]


def mounted(folder, size):
    """A tmpfs of `size` at `folder`, or a skip where none can be mounted."""
    folder.mkdir()
    if os.geteuid() != 0 or shutil.which("mount") is None:
        pytest.skip("mounting a small tmpfs needs root")
    done = subprocess.run(
        ["mount", "-t", "tmpfs", "-o", "size=%s" % size, "tmpfs", str(folder)],
        capture_output=True,
        text=True,
    )
    if done.returncode != 0:
        pytest.skip("cannot mount a tmpfs here: %s" % done.stderr.strip())
    return folder


@pytest.fixture
def small_disk(tmp_path, request):
    disk = mounted(tmp_path / "disk", request.param)
    try:
        yield disk
    finally:
        subprocess.run(["umount", str(disk)], check=True)


def snapshot(folder):
    return {p.name: p.read_bytes() for p in sorted(folder.iterdir())} if folder.exists() else None


def full_disk_line(program, out, names):
    return re.compile(
        r"^%s: %s/(%s): cannot be written \(No space left on device\); the files in %s are as "
        r"they were$"
        % (program, re.escape(str(out)), "|".join(map(re.escape, names)), re.escape(str(out)))
    )


RUN_FILES = (
    "steps.csv",
    "summary.csv",
    "summary.md",
    "unit_console.txt",
    "days.png",
    "report.html",
)


# An earlier run without plots takes about 20 kB; the new one (a day at 600 s, with its plot)
# fills 64 kB in its step table, 160 kB in its plot and 300 kB in its report.
@pytest.mark.parametrize("small_disk", ["64k", "160k", "300k"], indirect=True)
def test_a_run_on_a_disk_that_fills_at_any_stage_is_one_line_and_leaves_the_earlier_run(
    fmu_path, small_disk, tmp_path
):
    out = small_disk / "out"
    env = dict(os.environ, TMPDIR=str(tmp_path))
    base = ["--fmu", fmu_path, "--out", str(out), "--no-progress"]
    first = subprocess.run(
        [RUN, *base, "--step", "3600", "--no-plots"], capture_output=True, text=True, env=env
    )
    assert first.returncode == 0, first.stderr
    before = snapshot(out)
    done = subprocess.run([RUN, *base, "--step", "600"], capture_output=True, text=True, env=env)
    assert done.returncode == 2, done.stderr
    lines = done.stderr.splitlines()
    assert len(lines) == 1 and full_disk_line("quillmere-run", out, RUN_FILES).match(lines[0]), (
        lines
    )
    assert snapshot(out) == before  # the earlier run whole, nothing half-written beside it
    assert os.listdir(tmp_path) == ["disk"]  # nor anything in the temporary folder


SWEEP = '[base]\nfmu = "{fmu}"\nweather = "greensboro"\nperiod = "07-01..07-02"\nstep_s = 3600\n[vary]\nsetpoint_c = [23, 24, 25, 26]\n'


# The results table takes about 1.2 kB for 4 cases: on 8 kB the disk fills while the table is
# rewritten, on 48 kB in the summary plot and on 100 kB in the report.
@pytest.mark.parametrize("small_disk", ["8k", "48k", "100k"], indirect=True)
def test_a_sweep_on_a_disk_that_fills_is_one_line_and_keeps_its_finished_cases(
    fmu_path, small_disk, tmp_path
):
    out = small_disk / "out"
    (tmp_path / "sweep.toml").write_text(SWEEP.format(fmu=fmu_path))
    (tmp_path / "tmp").mkdir()
    done = subprocess.run(
        SWEEP_COMMAND
        + [str(tmp_path / "sweep.toml"), "--out", str(out), "--workers", "2", "--no-progress"],
        capture_output=True,
        text=True,
        env=dict(os.environ, TMPDIR=str(tmp_path / "tmp")),
        timeout=240,
    )
    assert done.returncode == 2, done.stderr
    lines = [l for l in done.stderr.splitlines() if " case(s) on " not in l]
    assert len(lines) == 1, done.stderr
    assert full_disk_line(
        "quillmere-sweep", out, ("results.csv", "summary.png", "report.html")
    ).match(lines[0]), lines
    left = sorted(p.name for p in out.iterdir())
    assert all(name in ("results.csv", "summary.png") for name in left), left  # nothing partial
    table = (out / "results.csv").read_text().splitlines()
    assert 2 <= len(table) <= 5 and all(",ok," in row for row in table[1:])
    assert os.listdir(tmp_path / "tmp") == []
