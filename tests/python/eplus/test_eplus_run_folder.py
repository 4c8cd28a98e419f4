"""quillmere-eplus and its output folder: a signal stops EnergyPlus and the command with one line
and leaves the folder as it was; a second run on a locked folder, and a folder that cannot be
one, are refused in one line; a run replaces every file and folder of an earlier run's."""

import os
import signal
import subprocess
import sys
import time
from pathlib import Path

import pytest

from quillmere_tools.eplus import command
from quillmere_tools.sweep import out_lock

EXAMPLE = (
    Path(__file__).resolve().parent.parent.parent.parent / "examples" / "energyplus" / "office.idf"
)
POLL_S = 0.01
POLL_LIMIT_S = 120.0  # a bound on waiting for EnergyPlus to start, not a time the test expects


def _children(pid):
    try:
        text = Path("/proc/%d/task/%d/children" % (pid, pid)).read_text()
    except OSError:
        return []
    return [int(p) for p in text.split()]


def _cmdline(pid):
    try:
        return Path("/proc/%d/cmdline" % pid).read_bytes().replace(b"\0", b" ").decode()
    except OSError:
        return ""


def _wait_for_coupled_energyplus(process):
    """The pid of EnergyPlus running the coupled model, polled (bounded) from /proc."""
    deadline = time.monotonic() + POLL_LIMIT_S
    while time.monotonic() < deadline:
        for child in _children(process.pid):
            if "coupled.idf" in _cmdline(child):
                return child
        assert process.poll() is None, process.communicate()
        time.sleep(POLL_S)
    pytest.fail("EnergyPlus never ran the coupled model")


def _default_int():
    signal.signal(signal.SIGINT, signal.SIG_DFL)  # as at a terminal, even under a background runner


@pytest.mark.parametrize(
    "number,code",
    [(signal.SIGINT, 130), (signal.SIGTERM, 143), (signal.SIGHUP, 129)],
    ids=["SIGINT", "SIGTERM", "SIGHUP"],
)
def test_a_signal_stops_energyplus_and_leaves_the_folder_as_it_was(
    number, code, tmp_path, fmu_path
):
    out = tmp_path / "out"
    out.mkdir()
    (out / "summary.md").write_text("an earlier run's summary\n")
    (out / "notes.txt").write_text("the user's\n")
    before = sorted(os.listdir(out))
    process = subprocess.Popen(
        [
            sys.executable,
            "-m",
            "quillmere_tools.eplus.command",
            str(EXAMPLE),
            "--fmu",
            fmu_path,
            "--period",
            "year",  # stopped within its first seconds
            "--out",
            str(out),
            "--no-plots",
        ],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
        preexec_fn=_default_int,
    )
    energyplus = _wait_for_coupled_energyplus(process)
    process.send_signal(number)
    _, err = process.communicate(timeout=POLL_LIMIT_S)
    assert process.returncode == code, err
    lines = [l for l in err.splitlines() if "stopped by" in l]
    assert len(lines) == 1 and signal.Signals(number).name in lines[0], err
    assert "Traceback" not in err
    assert not Path("/proc/%d" % energyplus).exists(), "EnergyPlus was left running"
    assert sorted(os.listdir(out)) == before
    assert (out / "summary.md").read_text() == "an earlier run's summary\n"


def test_a_locked_folder_is_refused_in_one_line(tmp_path, fmu_path, capsys):
    out = tmp_path / "out"
    with out_lock.acquire(out, "quillmere-eplus", print):
        code = command.main(
            [str(EXAMPLE), "--fmu", fmu_path, "--period", "07-10", "--out", str(out)]
        )
    err = capsys.readouterr().err.strip().splitlines()
    assert code == 2
    assert len(err) == 1 and "another run writes there" in err[0] and str(os.getpid()) in err[0]
    assert not (out / "unit").exists()


def test_an_out_under_a_file_is_refused_in_one_line(tmp_path, fmu_path, capsys):
    (tmp_path / "a file").write_text("")
    out = tmp_path / "a file" / "out"
    code = command.main([str(EXAMPLE), "--fmu", fmu_path, "--period", "07-10", "--out", str(out)])
    err = capsys.readouterr().err.strip().splitlines()
    assert code == 2 and len(err) == 1 and "a file" in err[0], err


def test_a_failed_run_replaces_an_earlier_runs_files_and_keeps_the_users(tmp_path, fmu_path):
    """EnergyPlus fails (exit 1): its messages come in; an earlier run's summary and peer folder
    go (they are not this run's); the user's file stays."""
    text = EXAMPLE.read_text(encoding="latin-1").replace(
        "People, Office people, Office, Occupancy,", "People, Office people, Office, No such,"
    )
    model = tmp_path / "model.idf"
    model.write_text(text, encoding="latin-1")
    out = tmp_path / "out"
    (out / "peer-dx-single-speed").mkdir(parents=True)
    (out / "peer-dx-single-speed" / "eplusout.err").write_text("an earlier run's\n")
    (out / "summary.md").write_text("an earlier run's summary\n")
    (out / "notes.txt").write_text("the user's\n")
    code = command.main(
        [str(model), "--fmu", fmu_path, "--period", "07-10", "--out", str(out), "--no-plots"]
    )
    assert code == 1
    assert sorted(os.listdir(out)) == ["notes.txt", "unit"]
    assert "NO SUCH" in (out / "unit" / "reference" / "eplusout.err").read_text().upper()


def test_a_runs_own_fmu_moves_in_with_the_model_that_names_it(
    tmp_path, fmu_path, default_config_path
):
    """With --config the unit runs from a copy of the FMU in unit/: coupled.idf names it as
    EnergyPlus finds it in its working folder, so the folder reruns by hand after it moved in."""
    out = tmp_path / "out"
    code = command.main(
        [
            str(EXAMPLE),
            "--fmu",
            fmu_path,
            "--config",
            default_config_path,
            "--period",
            "07-10",
            "--out",
            str(out),
            "--no-plots",
        ]
    )
    assert code == 0
    model = (out / "unit" / "coupled.idf").read_text(encoding="latin-1")
    named = {l.split(",")[0].strip() for l in model.splitlines() if "!- FMU File Name" in l}
    assert named == {"Quillmere.fmu"} and (out / "unit" / "Quillmere.fmu").is_file()


def test_the_report_shows_the_peers_in_the_same_plots(tmp_path, fmu_path):
    out = tmp_path / "out"
    code = command.main(
        [
            str(EXAMPLE),
            "--fmu",
            fmu_path,
            "--period",
            "07-10",
            "--peer",
            "dx-variable-speed",
            "--out",
            str(out),
        ]
    )
    assert code == 0
    assert (out / "days.png").is_file() and (out / "peer-dx-variable-speed" / "days.png").is_file()
    report = (out / "report.html").read_text()
    assert "Plots of dx-variable-speed" in report
    # the unit's day plot, the comparison, the peer's day plot
    assert report.count("<img ") == 3
