"""Every command (but EnergyPlus's, and the sweep, which has tests of its own) stopped by SIGINT,
SIGTERM or SIGHUP while it works ends with one line saying so, exit code 128 + the signal, no
traceback, nothing in its temporary folder, no file of its results and no process it started
left. The signal comes from the configuration checker each command runs: a stand-in that sends
it to the command, then waits (so the moment is the same every time and needs no timing)."""

import concurrent.futures
import contextlib
import os
import signal
import subprocess
import sys
import time
from pathlib import Path

import pytest

BIN = Path(sys.executable).parent
SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
# SIGINT as a terminal gives it (a test run from a shell's background job inherits it ignored).
DEFAULT_SIGINT = (
    "import signal, sys, runpy; signal.signal(signal.SIGINT, signal.default_int_handler); "
    "sys.argv = sys.argv[1:]; runpy.run_path(sys.argv[0], run_name='__main__')"
)


def commands(folder, config, fmu, checker):
    """(program, its arguments, what its line says is kept, a file it must not leave)."""
    return [
        (
            "quillmere-run",
            ["--fmu", fmu, "--checker", checker, "--no-plots", "--out", "out"],
            None,
            "out",
        ),
        ("quillmere-size", ["--fmu", fmu], "nothing written", None),
        (
            "quillmere-maps",
            ["--out", "maps", "--checker", checker, config],
            "the maps written before it are whole",
            None,
        ),
        (
            "quillmere-scale-unit",
            ["--design-flow", "5", "--out", "scaled.csv", "--checker", checker, config],
            "nothing written",
            "scaled.csv",
        ),
        (
            "quillmere-fit-curves",
            ["--checker", checker, str(folder / "samples.csv")],
            "nothing written",
            None,
        ),
        ("quillmere-design-day-replay", ["--checker", checker], "nothing written", None),
        (
            "quillmere-compressor-alternations",
            ["--checker", checker, str(folder / "run" / "steps.csv")],
            "nothing written",
            None,
        ),
    ]


def expected_line(program, number, kept):
    name = signal.Signals(number).name
    if program == "quillmere-run":  # its Ctrl-C line is the one it has always given
        verb = "interrupted" if number == signal.SIGINT else "stopped by %s" % name
        return "quillmere-run: %s while checking the inputs; nothing written" % verb
    return "%s: stopped by %s; %s" % (program, name, kept)


@pytest.fixture(scope="module")
def inputs(tmp_path_factory, fmu_path):
    folder = tmp_path_factory.mktemp("signalled")
    done = subprocess.run(
        [
            str(BIN / "quillmere-run"),
            "--fmu",
            fmu_path,
            "--no-plots",
            "--no-progress",
            "--out",
            str(folder / "run"),
        ],
        capture_output=True,
        text=True,
    )
    assert done.returncode == 0, done.stderr
    sys.path.insert(0, str(Path(__file__).parent / "design"))
    try:
        import test_fit_command

        test_fit_command.write_samples(folder / "samples.csv", True)
    finally:
        sys.path.pop(0)
    return folder


def session_processes(session):
    """The live processes (not zombies) of the command's session: what it left behind."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == session:
            continue
        try:
            with open("/proc/%s/stat" % entry) as stream:
                fields = stream.read().rsplit(")", 1)[1].split()
            if int(fields[3]) == session and fields[0] != "Z":
                with open("/proc/%s/cmdline" % entry, "rb") as stream:
                    found.append((int(entry), stream.read().replace(b"\0", b" ").decode()))
        except (OSError, IndexError, ValueError):
            pass
    return found


def stand_in_checker(folder, number):
    path = folder / ("checker-%d" % number)
    path.write_text("#!/bin/sh\nkill -%d $PPID\nexec sleep 60\n" % number)
    path.chmod(0o755)
    return path


def signalled(inputs, fmu_path, default_config_path, program, arguments, number):
    here = inputs / ("%s-%d" % (program, number))
    (here / "tmp").mkdir(parents=True)
    checker = stand_in_checker(here, number)
    arguments = [str(checker) if a is None else a for a in arguments]
    process = subprocess.Popen(
        [sys.executable, "-c", DEFAULT_SIGINT, str(BIN / program), *arguments],
        stdout=subprocess.DEVNULL,
        stderr=subprocess.PIPE,
        text=True,
        cwd=here,
        env=dict(os.environ, TMPDIR=str(here / "tmp"), QUILLMERE_CHECK=str(checker)),
        start_new_session=True,
    )
    try:
        _, err = process.communicate(timeout=120)
    finally:
        process.kill()
    left = session_processes(process.pid)
    deadline = time.monotonic() + 10.0
    while left and time.monotonic() < deadline:  # an orphan may take a moment to be reaped
        time.sleep(0.02)
        left = session_processes(process.pid)
    for pid, _ in left:
        with contextlib.suppress(OSError):
            os.kill(pid, signal.SIGKILL)
    return here, process.returncode, err, left


def test_a_signal_ends_every_command_in_one_line_with_its_exit_code_and_nothing_left(
    inputs, fmu_path, default_config_path
):
    cases = [
        (program, arguments, kept, leaves, number)
        for program, arguments, kept, leaves in commands(
            inputs, default_config_path, fmu_path, None
        )
        for number in SIGNALS
    ]
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        outcomes = list(
            pool.map(
                lambda c: signalled(inputs, fmu_path, default_config_path, c[0], c[1], c[4]), cases
            )
        )
    wrong = []
    for (program, _, kept, leaves, number), (here, code, err, left) in zip(cases, outcomes):
        name = "%s %s" % (program, signal.Signals(number).name)
        lines = err.splitlines()
        if code != 128 + number:
            wrong.append((name, "exit code %s" % code, err[-300:]))
        if not lines or lines[-1] != expected_line(program, number, kept) or "Traceback" in err:
            wrong.append((name, "line", err[-300:]))
        if os.listdir(here / "tmp"):
            wrong.append((name, "temporary files", os.listdir(here / "tmp")))
        if leaves is not None and (here / leaves).exists():
            wrong.append((name, "left", leaves))
        if left:
            wrong.append((name, "processes left", left))
    assert wrong == [], "\n".join(map(str, wrong))
