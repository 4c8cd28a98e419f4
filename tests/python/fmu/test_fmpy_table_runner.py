"""fmi_table_runner, the reference master the FMPy runs are compared with: its table goes to
standard output or to a file, never mixed with the unit's console text, and a table it cannot
run is refused with a message instead of giving a partial result."""

import subprocess

import pytest
from fmpy import extract

import fmpy_support as support

STEP = 300.0


@pytest.fixture(scope="module")
def build():
    return support.build_dir()


@pytest.fixture(scope="module")
def unit(build, tmp_path_factory):
    return extract(support.fmu_in(build), unzipdir=str(tmp_path_factory.mktemp("runner-unit")))


def run(build, *args):
    return subprocess.run(
        [support.runner_in(build), *map(str, args)], capture_output=True, text=True, timeout=60
    )


def test_table_on_standard_output_equals_the_file_and_the_console_goes_to_standard_error(
    build, unit, tmp_path
):
    table = tmp_path / "inputs.csv"
    support.write_runner_table(support.design_hours_inputs(step=STEP, hours=0.5)[:-1], table)
    to_file = run(build, unit, table, STEP, tmp_path / "outputs.csv")
    to_stdout = run(build, unit, table, STEP)
    assert to_file.returncode == 0 and to_stdout.returncode == 0, to_file.stderr + to_stdout.stderr
    assert to_file.stdout == ""
    assert to_stdout.stdout == (tmp_path / "outputs.csv").read_text()
    lines = to_stdout.stdout.splitlines()
    assert lines[0] == ",".join(("time",) + support.OUTPUTS)
    assert [line.split(",")[0] for line in lines[1:]] == [
        "300",
        "600",
        "900",
        "1200",
        "1500",
        "1800",
    ]
    console = "fmiInstantiateSlave: fmuLocation= %sfmiInitializeSlave: fmuLocation= %s\n" % (
        unit,
        unit,
    )
    assert to_stdout.stderr == console


def test_columns_may_come_in_any_order_and_inputs_may_be_left_out(build, unit, tmp_path):
    # The same step with the columns reversed gives the same line; a table of the time alone
    # runs on the start values (the simplified evaluation: -80000 W, power = load / 8).
    table = support.design_hours_inputs(step=STEP, hours=0.5)[:1]
    names = table.dtype.names
    forward, backward, bare = (
        tmp_path / "forward.csv",
        tmp_path / "backward.csv",
        tmp_path / "bare.csv",
    )
    forward.write_text(
        ",".join(names) + "\n" + ",".join(repr(float(table[0][n])) for n in names) + "\n"
    )
    backward.write_text(
        ",".join(reversed(names))
        + "\n"
        + ",".join(repr(float(table[0][n])) for n in reversed(names))
        + "\n"
    )
    bare.write_text("time\n0\n")
    outputs = [run(build, unit, path, STEP) for path in (forward, backward, bare)]
    assert [p.returncode for p in outputs] == [0, 0, 0], [p.stderr for p in outputs]
    assert outputs[0].stdout == outputs[1].stdout
    simplified = dict(
        zip(support.OUTPUTS, map(float, outputs[2].stdout.splitlines()[1].split(",")[1:]))
    )
    assert simplified["QSensible"] == -80000.0
    assert simplified["ElectricalPowerUse"] == 10000.0
    assert simplified["FMUmode"] == 2.0


@pytest.mark.parametrize(
    "text,message",
    [
        ("OutdoorAirTemp\n30\n", 'the input table has no column "time"'),
        ("time,OutdoorAirTmp\n0,30\n", 'column "OutdoorAirTmp" names no variable'),
        ("time,QSensible\n0,30\n", 'column "QSensible" is not an input of the unit'),
        ("time,OutdoorAirTemp\n0,30\n300\n", "line 3 has 1 fields, the header 2"),
        ("time,OutdoorAirTemp\n0,30\n300,warm\n", 'line 3: "warm" is not a number'),
    ],
    ids=["no time column", "unknown name", "an output", "short row", "not a number"],
)
def test_a_table_it_cannot_run_is_refused_with_its_reason(build, unit, tmp_path, text, message):
    table = tmp_path / "inputs.csv"
    table.write_text(text)
    process = run(build, unit, table, STEP, tmp_path / "outputs.csv")
    assert process.returncode == 1
    assert process.stderr.endswith(": %s\n" % message), process.stderr
    assert not (tmp_path / "outputs.csv").exists()


def test_a_bad_command_line_is_refused(build, unit, tmp_path):
    table = tmp_path / "inputs.csv"
    table.write_text("time\n0\n")
    missing_step = run(build, unit, table)
    assert missing_step.returncode == 2
    assert "usage: " in missing_step.stderr
    bad_step = run(build, unit, table, "five")
    assert bad_step.returncode == 2
    assert bad_step.stderr.endswith(': the step size "five" is not a number\n')
