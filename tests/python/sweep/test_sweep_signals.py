"""quillmere-sweep stopped by SIGINT, SIGTERM or SIGHUP at any moment of a small sweep (the cluster
starting, the weather being read, the cases running, the results being written): each trial
sends one signal at a random moment (seeded) and checks that the sweep ends with exit code
128 + the signal and one line saying what the results table keeps, that no process it started
is left, that its temporary folder is empty, that its lock is gone and that the table holds the
rows it held before and finished cases only, each with the figures of the complete sweep.

Some trials send Ctrl-C to the sweep's whole process group, as a terminal does; a third resume
a table that already holds two cases. More trials:
QUILLMERE_SIGNAL_TRIALS=60.
"""

import concurrent.futures
import csv
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import time

import pytest

from quillmere_tools.sweep import out_lock

TRIALS = int(os.environ.get("QUILLMERE_SIGNAL_TRIALS", "12"))
AT_ONCE = 3
SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
# Each trial's signal, and whether it goes to the sweep's whole process group, as a terminal's
# Ctrl-C does (the workers, the weather reader and the plot process get it too).
KINDS = (
    (signal.SIGINT, False),
    (signal.SIGTERM, False),
    (signal.SIGHUP, False),
    (signal.SIGINT, True),
)
# How long a stopped sweep may take to end, and its processes after it: far above the second or
# so an orderly stop takes, so that only a hang fails.
ENDS_WITHIN_S = 12.0
SWEEP = """\
[base]
fmu = "{fmu}"
weather = "greensboro"
period = "07-01..07-07"
step_s = 300
[vary]
setpoint_c = [23, 24, 25, 26]
"""
CASES = 4
# SIGINT as a terminal gives it (a test run from a shell's background job inherits it ignored).
COMMAND = [
    sys.executable,
    "-c",
    "import signal, sys; signal.signal(signal.SIGINT, signal.default_int_handler); "
    "from quillmere_tools.sweep.command import main; sys.exit(main())",
]
START_LINE = re.compile(r"^quillmere-sweep: 4 case\(s\) on \d+ worker\(s\)$")
DONE_LINE = re.compile(r"^quillmere-sweep: \d case\(s\) run, \d already done, 0 failed, ")


def stop_line(name, out):
    """The one line of a stopped sweep, as a pattern; group 1 the cases it says the table keeps."""
    return re.compile(
        r"^quillmere-sweep: stopped by %s(?:"
        r" while checking the inputs; nothing written"
        r"|; no case had finished, nothing written"
        r"|; (\d) of 4 case\(s\) finished and are in %s; --resume runs the others)$"
        % (name, re.escape(str(out / "results.csv")))
    )


def session_processes(session):
    """The live processes of a session (the sweep's, started in a session of its own, so that
    a process it left behind is found even once its parent has gone)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == session:
            continue
        try:
            with open("/proc/%s/stat" % entry) as stream:
                fields = stream.read().rsplit(")", 1)[1].split()
            if int(fields[3]) == session and fields[0] != "Z":
                with open("/proc/%s/cmdline" % entry, "rb") as stream:
                    found.append(stream.read().replace(b"\0", b" ").decode(errors="replace"))
        except (OSError, IndexError, ValueError):
            pass
    return found


def handles_the_signals(pid):
    """Whether the process has its own handlers for SIGINT, SIGTERM and SIGHUP (the command's
    main() has begun): the caught-signals mask of /proc/PID/status."""
    try:
        with open("/proc/%d/status" % pid) as stream:
            mask = next(int(l.split()[1], 16) for l in stream if l.startswith("SigCgt:"))
    except (OSError, StopIteration):
        return False
    return all(mask & (1 << (number - 1)) for number in SIGNALS)


def read_rows(path):
    with open(path, newline="") as stream:
        return {row["case"]: row for row in csv.DictReader(stream)}


FIGURES = ("setpoint_c", "status", "total_energy_kwh", "unmet_hours", "peak_demand_kw")


def start(folder, out, resume):
    tmp = folder / "tmp"
    tmp.mkdir()
    process = subprocess.Popen(
        COMMAND
        + [str(folder.parent / "sweep.toml"), "--out", str(out), "--workers", "2", "--no-progress"]
        + (["--resume"] if resume else []),
        stdout=subprocess.DEVNULL,
        stderr=subprocess.PIPE,
        text=True,
        env=dict(os.environ, TMPDIR=str(tmp)),
        start_new_session=True,
    )
    return process, tmp


@pytest.fixture(scope="module")
def complete(tmp_path_factory, fmu_path):
    """The folder, the rows of the complete sweep, and how long it takes from main() on."""
    folder = tmp_path_factory.mktemp("sweep-signals")
    (folder / "sweep.toml").write_text(SWEEP.format(fmu=fmu_path))
    (folder / "complete").mkdir()
    process, tmp = start(folder / "complete", folder / "complete" / "out", False)
    while not handles_the_signals(process.pid) and process.poll() is None:
        time.sleep(0.005)
    began = time.monotonic()
    _, err = process.communicate(timeout=300)
    length_s = time.monotonic() - began
    assert process.returncode == 0, err
    assert os.listdir(tmp) == []
    rows = read_rows(folder / "complete" / "out" / "results.csv")
    assert sorted(rows) == ["1", "2", "3", "4"] and all(r["status"] == "ok" for r in rows.values())
    return folder, rows, length_s


def trial(folder, complete_rows, number, delay, kind, resume):
    """Everything a check needs to know of one stopped sweep."""
    signal_number, to_group = kind
    here = folder / ("trial-%d" % number)
    here.mkdir()
    out = here / "out"
    before = {}
    if resume:  # a table that holds cases 2 and 4 already
        out.mkdir()
        with open(folder / "complete" / "out" / "results.csv", newline="") as stream:
            lines = stream.read().splitlines(keepends=True)
        (out / "results.csv").write_text(lines[0] + lines[2] + lines[4])
        before = read_rows(out / "results.csv")
    process, tmp = start(here, out, resume)
    deadline = time.monotonic() + 60
    while not handles_the_signals(process.pid) and process.poll() is None:
        assert time.monotonic() < deadline, "the sweep never took the signals"
        time.sleep(0.005)
    try:
        process.wait(timeout=delay)
        sent = False
    except subprocess.TimeoutExpired:
        if to_group:
            os.killpg(process.pid, signal_number)
        else:
            process.send_signal(signal_number)
        sent = True
    try:
        _, err = process.communicate(timeout=ENDS_WITHIN_S)
        hung = False
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        _, err = process.communicate()
        hung = True
    left = session_processes(process.pid)
    deadline = time.monotonic() + ENDS_WITHIN_S
    while left and time.monotonic() < deadline:
        time.sleep(0.02)
        left = session_processes(process.pid)
    for entry in os.listdir("/proc") if left else []:  # what a failing trial left: ended here
        try:
            if entry.isdigit() and os.getsid(int(entry)) == process.pid:
                os.kill(int(entry), signal.SIGKILL)
        except OSError:
            pass
    return {
        "plan": (
            number,
            round(delay, 3),
            signal.Signals(signal_number).name + (" to the group" if to_group else ""),
            resume,
        ),
        "sent": sent,
        "hung": hung,
        "code": process.returncode,
        "err": err,
        "left": left,
        "tmp": sorted(str(p.relative_to(tmp)) for p in tmp.rglob("*")),
        "out": out,
        "before": before,
        "signal": signal_number,
    }


def faults(outcome, complete_rows):
    """What is wrong with one trial's outcome (nothing: [])."""
    found = []
    name = signal.Signals(outcome["signal"]).name
    out = outcome["out"]
    if outcome["hung"]:
        return ["did not end within %g s of the signal" % ENDS_WITHIN_S]
    if outcome["left"]:
        found.append("processes left: %s" % outcome["left"])
    if outcome["tmp"]:
        found.append("left in its temporary folder: %s" % outcome["tmp"][:5])
    lines = [l for l in outcome["err"].splitlines() if not START_LINE.match(l)]
    kept = None
    if lines and DONE_LINE.match(lines[0]):
        # The sweep had written everything and said so when the signal came (as Python ended
        # the process): nothing is lost, and the signal may still set the exit status.
        outcome = dict(outcome, sent=False)
        if outcome["code"] in (-outcome["signal"], 128 + outcome["signal"]):
            outcome["code"] = 0
    if not outcome["sent"]:  # finished before the signal: a complete sweep
        if outcome["code"] != 0:
            found.append("exit code %s without a signal" % outcome["code"])
    else:
        if outcome["code"] != 128 + outcome["signal"]:
            found.append("exit code %s" % outcome["code"])
        said = stop_line(name, out).match(lines[0]) if len(lines) == 1 else None
        if said is None:
            found.append("not one stop line: %r" % outcome["err"][-600:])
        elif said.group(1) is not None:
            kept = int(said.group(1))
    if out.exists():
        table_files = ("results.csv", "results.parquet")
        finished_files = ("report.html", "summary.png")  # written once every case has finished
        whole = (out / "results.csv").exists() and len(read_rows(out / "results.csv")) == CASES
        strays = [
            p.name
            for p in out.iterdir()
            if p.is_dir() or not (p.name in table_files or whole and p.name in finished_files)
        ]
        if strays:
            found.append("in --out besides the table: %s" % strays)
        if (out / out_lock.LOCK_NAME).exists():
            found.append("the lock is left")
    table = out / "results.csv"
    rows = read_rows(table) if table.exists() else {}
    for case, row in outcome["before"].items():
        if rows.get(case) != row:
            found.append("case %s of the table before is not as it was" % case)
    for case, row in rows.items():
        if case not in complete_rows or row["status"] != "ok":
            found.append("row %s: %s" % (case, row.get("status")))
        elif any(row[f] != complete_rows[case][f] for f in FIGURES):
            found.append("case %s: figures unlike those of the complete sweep" % case)
    if kept is not None and kept != len(rows):
        found.append("the line says %d case(s) are kept, the table holds %d" % (kept, len(rows)))
    if not outcome["sent"] and len(rows) != CASES:
        found.append("a complete sweep with %d rows" % len(rows))
    return found


def test_a_signal_at_any_moment_stops_the_sweep_in_one_line_and_leaves_nothing_behind(complete):
    folder, complete_rows, length_s = complete
    rng = random.Random(33)
    plan = [
        (number, rng.uniform(0.0, length_s), KINDS[number % len(KINDS)], number % 3 == 1)
        for number in range(TRIALS)
    ]
    with concurrent.futures.ThreadPoolExecutor(AT_ONCE) as pool:
        outcomes = list(pool.map(lambda p: trial(folder, complete_rows, *p), plan))
    wrong = [(o["plan"], faults(o, complete_rows)) for o in outcomes]
    assert [w for w in wrong if w[1]] == []
    # Most trials must really have been stopped, at moments spread over the sweep.
    stopped = [o["plan"][1] for o in outcomes if o["sent"]]
    assert len(stopped) >= TRIALS // 2
    assert min(stopped) < length_s / 4 and max(stopped) > length_s / 2
    shutil.rmtree(folder, ignore_errors=True)
