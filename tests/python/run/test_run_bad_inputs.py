"""Bad input to quillmere-run: one line naming the file (and line), exit code 2, nothing written,
and no unit instantiated (so nothing waits on the unit's pauses)."""

import os
import subprocess
import sys
import zipfile
from pathlib import Path

import pytest

from quillmere_tools.run import command as run_command

DEFAULT_CONFIG = (
    Path(__file__).resolve().parents[3] / "resources" / "BrackwaterConfig" / "Config.csv"
)
RUN = str(Path(sys.executable).with_name("quillmere-run"))


def _config_without(tmp, prefix):
    lines = [
        line for line in DEFAULT_CONFIG.read_text().splitlines() if not line.startswith(prefix)
    ]
    path = tmp / "Config.csv"
    path.write_text("\n".join(lines) + "\n")
    return path


def _config_replacing(tmp, key, row):
    lines = [
        row if line.startswith(key + ",") else line
        for line in DEFAULT_CONFIG.read_text().splitlines()
    ]
    path = tmp / "Config.csv"
    path.write_text("\n".join(lines) + "\n")
    return path


def _fmu_without(tmp, fmu, member_prefix):
    path = tmp / "Partial.fmu"
    with zipfile.ZipFile(fmu) as source, zipfile.ZipFile(path, "w") as target:
        for item in source.infolist():
            if not item.filename.startswith(member_prefix):
                target.writestr(item, source.read(item))
    return path


def _weather(tmp, text, name="weather.csv"):
    path = tmp / name
    path.write_text(text)
    return path


DAY = "".join("%d,%g,%g\n" % (h, 25 + h / 4, 50) for h in range(25))

# (name, build the extra arguments from (tmp folder, FMU), text the message must hold, file named)
CASES = [
    (
        "empty configuration",
        lambda t, f: ["--config", str(_weather(t, "", "Config.csv"))],
        "no SYSTEM_INPUTS row",
        "Config.csv",
    ),
    (
        "mode 3 curve rows removed",
        lambda t, f: ["--config", str(_config_without(t, "PERFRM_CRV_3"))],
        "9 PERFRM_CRV rows for 4 modes",
        "Config.csv",
    ),
    (
        "ENV_CON rows removed",
        lambda t, f: ["--config", str(_config_without(t, "ENV_CON"))],
        "0 ENV_CON rows for 4 modes",
        "Config.csv",
    ),
    (
        "X row without Y row",
        lambda t, f: ["--config", str(_config_without(t, "OP_CON_Y3"))],
        "4 OP_CON X rows but 3 Y rows",
        "Config.csv:21",
    ),
    (
        "region clockwise",
        lambda t, f: [
            "--config",
            str(_config_replacing(t, "OP_CON_Y2", "OP_CON_Y2,VapourCompression,0.8,0.5,0.0,0.0")),
        ],
        "do not go counter-clockwise",
        "Config.csv:19",
    ),
    (
        "configuration missing",
        lambda t, f: ["--config", str(t / "none.csv")],
        "no such configuration file",
        "none.csv",
    ),
    (
        "configuration is a folder",
        lambda t, f: ["--config", str(t)],
        "is a folder, not a configuration file",
        None,
    ),
    (
        "FMU without Config.csv",
        lambda t, f: ["--fmu", str(_fmu_without(t, f, "resources/"))],
        "has no resources/BrackwaterConfig/Config.csv",
        "Partial.fmu",
    ),
    (
        "FMU is a CSV",
        lambda t, f: ["--fmu", str(_weather(t, DAY, "table.csv"))],
        "is not an FMU (not a zip archive)",
        "table.csv",
    ),
    (
        "zip without model description",
        lambda t, f: ["--fmu", str(_fmu_without(t, f, "modelDescription"))],
        "has no modelDescription.xml",
        "Partial.fmu",
    ),
    (
        "FMU without this platform's binary",
        lambda t, f: ["--fmu", str(_fmu_without(t, f, "binaries/linux64"))],
        "has no binary for this platform",
        "Partial.fmu",
    ),
    ("FMU missing", lambda t, f: ["--fmu", str(t / "gone.fmu")], "no such FMU", "gone.fmu"),
    (
        "--out an existing file",
        lambda t, f: ["--out", str(_weather(t, "x", "taken.txt"))],
        "--out names an existing file",
        "taken.txt",
    ),
    (
        "humidity as fractions",
        lambda t, f: [
            "--weather",
            str(_weather(t, "time_h,outdoor_temp,outdoor_rh\n0,30,0.5\n24,30,0.6\n")),
        ],
        "looks like fractions",
        "weather.csv:3",
    ),
    (
        "humidity above 100 %",
        lambda t, f: [
            "--weather",
            str(_weather(t, "time_h,outdoor_temp,outdoor_rh\n0,30,50\n12,30,120\n24,30,50\n")),
        ],
        "relative humidity 120 % is outside",
        "weather.csv:3",
    ),
    (
        "temperature out of range",
        lambda t, f: [
            "--weather",
            str(_weather(t, "time_h,outdoor_temp,outdoor_rh\n0,30,50\n12,75,50\n24,30,50\n")),
        ],
        "dry-bulb temperature 75 degC is outside",
        "weather.csv:3",
    ),
    (
        "not a number",
        lambda t, f: [
            "--weather",
            str(_weather(t, "time_h,outdoor_temp,outdoor_rh\n0,30,50\n12,hot,50\n")),
        ],
        "outdoor_temp is not a number",
        "weather.csv:3",
    ),
    (
        "times not increasing",
        lambda t, f: [
            "--weather",
            str(_weather(t, "time_h,outdoor_temp,outdoor_rh\n0,30,50\n12,30,50\n6,30,50\n")),
        ],
        "time_h must increase",
        "weather.csv:4",
    ),
    (
        "missing column",
        lambda t, f: ["--weather", str(_weather(t, "time_h,outdoor_temp\n0,20\n"))],
        "missing column(s) outdoor_rh",
        "weather.csv:1",
    ),
    (
        "weather file missing",
        lambda t, f: ["--weather", str(t / "nowhere.csv")],
        "no such weather file",
        "nowhere.csv",
    ),
    (
        "not a TMY3 file",
        lambda t, f: ["--weather", str(_weather(t, "a,b\n1,2\n", "junk.txt"))],
        "not a TMY3 file",
        "junk.txt",
    ),
    (
        "weather does not cover the period",
        lambda t, f: [
            "--weather",
            str(_weather(t, "time_h,outdoor_temp,outdoor_rh\n" + DAY)),
            "--period",
            "01-01..01-03",
        ],
        "the weather covers 01-01 00:00 to 01-02 00:00",
        "weather.csv",
    ),
    (
        "design day outside its date",
        lambda t, f: ["--period", "jan"],
        "the weather covers 07-21 00:00",
        "builtin",
    ),
    ("step too long", lambda t, f: ["--step", "7000"], "--step 7000", None),
    ("step not dividing the hour", lambda t, f: ["--step", "700"], "divide the hour", None),
    ("month 13", lambda t, f: ["--period", "13"], "a month number is 1 ... 12", None),
    ("no 30 February", lambda t, f: ["--period", "02-30"], "02-30 is not a day of the year", None),
    ("range backwards", lambda t, f: ["--period", "03-10..03-01"], "ends before it starts", None),
]


@pytest.mark.parametrize("make,message,named", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_bad_input_is_one_line_with_exit_code_2_and_writes_nothing(
    fmu_path, tmp_path, capsys, make, message, named
):
    out = tmp_path / "results"
    argv = ["--fmu", fmu_path, "--out", str(out), "--no-progress"] + make(tmp_path, Path(fmu_path))
    code = run_command.main(argv)
    captured = capsys.readouterr()
    lines = captured.err.splitlines()
    assert code == 2, captured.err
    assert len(lines) == 1 and lines[0].startswith("quillmere-run: "), captured.err
    assert message in lines[0]
    if named is not None:
        assert named in lines[0]
    assert not out.exists()
    assert captured.out == ""


def test_a_broken_configuration_fails_at_once_without_a_traceback_or_a_pause(fmu_path, tmp_path):
    # The unit would pause 100 s per missing query; the check must refuse before it starts.
    config = _config_without(tmp_path, "PERFRM_CRV_3")
    env = dict(os.environ, TMPDIR=str(tmp_path / "tmp"))
    (tmp_path / "tmp").mkdir()
    done = subprocess.run(
        [RUN, "--fmu", fmu_path, "--config", str(config), "--out", str(tmp_path / "o")],
        capture_output=True,
        text=True,
        timeout=60,
        env=env,
    )
    assert done.returncode == 2
    assert "Traceback" not in done.stderr
    assert done.stderr.count("\n") == 1
    assert os.listdir(tmp_path / "tmp") == []


def test_argparse_refusals_exit_with_code_2(capsys):
    with pytest.raises(SystemExit) as stop:
        run_command.main(["--step", "five"])
    assert stop.value.code == 2


def test_ctrl_c_during_the_input_checks_exits_130_in_one_line(fmu_path, tmp_path):
    # A checker that presses Ctrl-C on the run that started it, then takes its time.
    checker = tmp_path / "interrupting-check"
    checker.write_text("#!/bin/sh\nkill -INT $PPID\nexec sleep 60\n")
    checker.chmod(0o755)
    (tmp_path / "tmp").mkdir()
    done = subprocess.run(
        [RUN, "--fmu", fmu_path, "--checker", str(checker), "--out", str(tmp_path / "o")],
        capture_output=True,
        text=True,
        timeout=50,
        env=dict(os.environ, TMPDIR=str(tmp_path / "tmp")),
    )
    assert done.returncode == 130, done.stderr
    assert done.stderr.splitlines() == [
        "quillmere-run: interrupted while checking the inputs; nothing written"
    ]
    assert not (tmp_path / "o").exists() and os.listdir(tmp_path / "tmp") == []
