"""quillmere-run as a user runs it: from their own folder, with their own files, the FMU named
by $QUILLMERE_FMU, temporary folders removed, the named design days, and the files written."""

import csv
import os
import subprocess
import sys
from pathlib import Path

import pytest

from quillmere_tools.run import design_days
from quillmere_tools.run import weather_catalogue
from summary_checks import assert_hours_add_up

RUN = str(Path(sys.executable).with_name("quillmere-run"))


def run(args, cwd, env=None, timeout=120):
    return subprocess.run(
        [RUN, "--no-progress", *args],
        cwd=cwd,
        capture_output=True,
        text=True,
        timeout=timeout,
        env=env,
    )


def clean_env(tmp_path, **extra):
    temp = tmp_path / "tmp"
    temp.mkdir(exist_ok=True)
    env = {k: v for k, v in os.environ.items() if k not in ("QUILLMERE_FMU", "QUILLMERE_OUT")}
    env.update(TMPDIR=str(temp), **extra)
    return env


def test_relative_paths_are_taken_from_the_current_folder_and_nothing_is_left_in_temp(
    fmu_path, tmp_path
):
    inputs = tmp_path / "inputs"
    inputs.mkdir()
    (inputs / "humid_day.csv").write_text("time_h,outdoor_temp,outdoor_rh\n0,29,80\n24,29,80\n")
    env = clean_env(tmp_path, QUILLMERE_FMU=fmu_path)
    done = run(
        ["--weather", "humid_day.csv", "--out", "results", "--step", "3600", "--no-plots"],
        inputs,
        env,
    )
    assert done.returncode == 0, done.stderr
    assert sorted(os.listdir(inputs / "results")) == [
        "report.html",
        "steps.csv",
        "summary.csv",
        "summary.md",
        "unit_console.txt",
    ]
    assert os.listdir(tmp_path / "tmp") == []


def test_help_shows_the_defaults_that_apply(fmu_path, tmp_path):
    env = clean_env(tmp_path, QUILLMERE_FMU="/units/Mine.fmu", QUILLMERE_OUT="/results/here")
    text = " ".join(run(["--help"], tmp_path, env).stdout.split())
    assert "now /units/Mine.fmu" in text and "now /results/here" in text
    assert "(default: 300)" in text and "(default: builtin)" in text


def test_the_unit_s_console_goes_to_standard_error_apart_from_the_summary(
    fmu_path, default_config_path, tmp_path
):
    # The default unit's own limits take in the built-in day; with mode 1's humidity limit at
    # 60 % the night's mode 1 steps (60-64 % RH) are reported on the unit's console.
    narrowed = tmp_path / "Config.csv"
    narrowed.write_text(
        "".join(
            "ENV_CON_1,IndirectEvaporative,10.0,46.0,0.04,0.6\n"
            if line.startswith("ENV_CON_1,")
            else line
            for line in open(default_config_path).readlines()
        )
    )
    done = run(
        ["--fmu", fmu_path, "--config", str(narrowed), "--out", str(tmp_path / "o"), "--no-plots"],
        tmp_path,
        clean_env(tmp_path),
    )
    assert done.returncode == 0, done.stderr
    assert "unit 2001-07-21T" in done.stderr and "Environmental conditions exceeded" in done.stderr
    assert 'Environmental conditions exceeded model limits./n" 6 times' not in done.stdout
    assert "fmuLocation" not in done.stdout
    assert done.stdout.startswith("run: builtin, 288 steps of 300 s (24 h)\n")


@pytest.mark.parametrize("name", ["phoenix-design-day", "fresno-design-day", "tampa-design-day"])
def test_named_design_days_run_on_their_date_with_their_weather(fmu_path, tmp_path, name):
    day = design_days.DESIGN_DAYS[weather_catalogue.find(name).design_day]
    done = run(
        ["--fmu", fmu_path, "--weather", name, "--step", "900", "--out", str(tmp_path / name)],
        tmp_path,
        clean_env(tmp_path),
    )
    assert done.returncode == 0, done.stderr
    with open(tmp_path / name / "steps.csv", newline="") as stream:
        rows = list(csv.DictReader(stream))
    assert len(rows) == 96
    assert rows[0]["time [ISO]"] == "2001-%02d-%02dT00:00" % (day.month, day.day)
    assert max(float(r["outdoor_temp [degC]"]) for r in rows) == pytest.approx(day.max_dry_bulb_c)
    assert min(float(r["outdoor_temp [degC]"]) for r in rows) == pytest.approx(
        day.max_dry_bulb_c - day.daily_range_k, abs=0.01 * day.daily_range_k
    )
    assert all(float(r["pressure [Pa]"]) == pytest.approx(day.pressure_pa) for r in rows)
    assert any(int(r["FMUmode"]) >= 0 for r in rows)
    assert (tmp_path / name / "days.png").stat().st_size > 10000
    with open(tmp_path / name / "summary.csv", newline="") as stream:
        summary = {
            (r["quantity"], r["mode"], r["month"]): r["value"] for r in csv.DictReader(stream)
        }
    energy = sum(float(r["ElectricalPowerUse [kW]"]) for r in rows) * 0.25
    assert float(summary[("energy", "total", "")]) == pytest.approx(energy, rel=1e-12)
    assert_hours_add_up(tmp_path / name)
    ran = {r["FMUmode"] for r in rows if r["load_status"] not in ("none", "no cooling")}
    assert "number of modes used: %d\n" % len(ran) in done.stdout


def test_a_run_over_two_months_draws_the_long_run_plots(fmu_path, tmp_path):
    done = run(
        [
            "--fmu",
            fmu_path,
            "--weather",
            "greensboro",
            "--period",
            "06-15..08-15",
            "--step",
            "3600",
            "--out",
            str(tmp_path / "m"),
        ],
        tmp_path,
        clean_env(tmp_path),
        timeout=200,
    )
    assert done.returncode == 0, done.stderr
    for name in ("monthly_energy.png", "carpets.png", "weeks.png"):
        assert (tmp_path / "m" / name).read_bytes().startswith(b"\x89PNG")
    assert "energy by month, kWh: Jun" in done.stdout and ", Jul " in done.stdout
    assert "compressor-mode starts per day by month: Jun " in done.stdout
    markdown = (tmp_path / "m" / "summary.md").read_text()
    # summary.md is tables a person reads; summary.csv keeps the long format, one figure a row.
    assert "| peak electrical demand | " in markdown and "| kW |" in markdown
    with open(tmp_path / "m" / "summary.csv", newline="") as stream:
        long = {(r["quantity"], r["mode"], r["month"]): r["value"] for r in csv.DictReader(stream)}
    month_rows = [l for l in markdown.splitlines() if l.startswith("| Jun | ")]
    assert len(month_rows) == 1
    june_total = float(month_rows[0].rstrip(" |").rsplit("| ", 1)[1])
    assert june_total == pytest.approx(float(long[("energy", "total", "Jun")]), abs=0.05)
    lines = markdown.splitlines()
    at = next(k for k, line in enumerate(lines) if line.startswith("| month | "))
    header = lines[at]
    assert header.split(" | ")[1:3] == ["Ventilation", "IndirectEvaporative"]
    # Every table of summary.md is well formed: its rule row has a cell for every column.
    for k, line in enumerate(lines[:-1]):
        if line.startswith("| ") and lines[k + 1].startswith("|---"):
            assert lines[k + 1].count("|") == line.count("|"), (line, lines[k + 1])
    starts = {
        month: float(value)
        for (quantity, mode, month), value in long.items()
        if quantity.startswith("compressor-mode starts per day") and month
    }
    assert set(starts) == {"Jun", "Jul", "Aug"} and all(v >= 0.0 for v in starts.values())
    assert_hours_add_up(tmp_path / "m")


@pytest.mark.parametrize(
    "signal_number,code", [(15, 143), (2, 130)], ids=["SIGTERM", "SIGINT (Ctrl-C)"]
)
def test_a_run_stopped_midway_removes_its_unpacked_fmu_and_writes_nothing(
    fmu_path, tmp_path, signal_number, code
):
    env = clean_env(tmp_path)
    process = subprocess.Popen(
        [
            RUN,
            "--no-progress",
            "--fmu",
            fmu_path,
            "--weather",
            "greensboro",
            "--period",
            "year",
            "--step",
            "60",
            "--out",
            str(tmp_path / "o"),
        ],
        cwd=tmp_path,
        env=env,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
    )
    try:
        # The unit's first console line shows that it is stepping, with its FMU unpacked.
        for line in process.stderr:
            if line.startswith("unit 2001-"):
                break
        assert os.listdir(tmp_path / "tmp") != []
        process.send_signal(signal_number)
        _, err = process.communicate(timeout=60)
    finally:
        process.kill()
    assert process.returncode == code, err
    assert "Traceback" not in err
    assert os.listdir(tmp_path / "tmp") == []
    assert not (tmp_path / "o").exists()


@pytest.mark.parametrize("terminal", [False, True], ids=["a log", "a terminal"])
def test_the_progress_bar_is_drawn_on_a_terminal_only(fmu_path, tmp_path, terminal):
    # 11 days of 288 steps: 3168 steps, past the 3000 from which a run shows its progress.
    args = [RUN, "--fmu", fmu_path, "--weather", "greensboro", "--period", "07-01..07-11"]
    args += ["--no-plots", "--out", str(tmp_path / "out")]
    if terminal:
        import pty

        leader, follower = pty.openpty()
        done = subprocess.run(
            args, stdout=subprocess.PIPE, stderr=follower, timeout=120, env=clean_env(tmp_path)
        )
        os.close(follower)
        seen = b""
        while True:
            try:
                chunk = os.read(leader, 65536)
            except OSError:  # the terminal is closed once everything is read
                break
            if not chunk:
                break
            seen += chunk
        os.close(leader)
        stderr = seen.decode("utf-8", "replace")
    else:
        done = subprocess.run(args, capture_output=True, timeout=120, env=clean_env(tmp_path))
        stderr = done.stderr.decode()
    assert done.returncode == 0, stderr
    assert ("step/s" in stderr) == terminal
    assert ("\r" in stderr.replace("\r\n", "\n")) == terminal
