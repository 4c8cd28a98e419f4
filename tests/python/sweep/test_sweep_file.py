"""The sweep file: its checks (each refusal names the file and line), the expansion into cases
(full factorial lists, an explicit case table, both) and the run options each case gets; and the
results table read back exactly as written."""

import math
from pathlib import Path

import pytest

from quillmere_tools.run import engine
from quillmere_tools.sweep.sweep_file import SweepFileError, case_options, read_sweep
from quillmere_tools.sweep.plot import axis_label
from quillmere_tools.sweep.results import ResultsError, ResultsTable

BASE = """\
[base]
fmu = "unit.fmu"
weather = "greensboro"
period = "07-01..07-02"
step_s = 900
"""


def write(folder, name, text):
    path = Path(folder) / name
    path.write_text(text)
    return path


@pytest.mark.parametrize(
    "name, text, table, expected",
    [
        (
            "unknown parameter",
            BASE + "[vary]\ndesign_flow = [5, 6]\n",
            None,
            "sweep.toml:7: unknown parameter 'design_flow'",
        ),
        (
            "unknown zone parameter",
            BASE + "[vary]\nzone.bogus = [1, 2]\n",
            None,
            "sweep.toml:7: unknown parameter 'zone.bogus'",
        ),
        (
            "a run option named as a zone one",
            BASE + "[vary]\nzone.step_s = [60, 120]\n",
            None,
            "sweep.toml:7: unknown parameter 'zone.step_s'",
        ),
        (
            "a single value where a list belongs",
            BASE + "[vary]\ndesign_flow_kg_s = 5\n",
            None,
            "sweep.toml:7: design_flow_kg_s must be a non-empty list",
        ),
        (
            "an empty list",
            BASE + "[vary]\ndesign_flow_kg_s = []\n",
            None,
            "sweep.toml:7: design_flow_kg_s must be a non-empty list",
        ),
        (
            "text for a number",
            BASE + '[vary]\n\ndesign_flow_kg_s = [5, "six"]\n',
            None,
            "sweep.toml:8: design_flow_kg_s 'six' is not a number",
        ),
        (
            "true for a number",
            BASE + "[vary]\nsetpoint_c = [true]\n",
            None,
            "sweep.toml:7: setpoint_c must be a number, not True",
        ),
        (
            "a value listed twice",
            BASE + "[vary]\nsetpoint_c = [24, 24.0]\n",
            None,
            "sweep.toml:7: setpoint_c lists a value twice",
        ),
        (
            "the FMU varied",
            BASE + '[vary]\nfmu = ["a.fmu", "b.fmu"]\n',
            None,
            "sweep.toml:7: fmu is the same for the whole sweep",
        ),
        (
            "a number for a text",
            BASE.replace('"07-01..07-02"', "7") + "[vary]\nsetpoint_c = [24]\n",
            None,
            "sweep.toml:4: period must be a non-empty text, not 7",
        ),
        ("not TOML", BASE + "[vary\nsetpoint_c = [24]\n", None, "sweep.toml:6: not valid TOML"),
        (
            "an unknown table",
            BASE + "[run]\nsetpoint_c = [24]\n",
            None,
            "sweep.toml:6: unknown table or key 'run'",
        ),
        ("nothing varied", BASE, None, "sweep.toml: nothing to vary"),
        (
            "no FMU anywhere",
            BASE.replace('fmu = "unit.fmu"\n', "") + "[vary]\nsetpoint_c = [24]\n",
            None,
            "sweep.toml: no FMU",
        ),
        (
            "cases without a table",
            BASE + '[cases]\nfile = "cases.csv"\n',
            None,
            "sweep.toml:6: [cases] takes one key",
        ),
        (
            "a missing case table",
            BASE + '[cases]\ntable = "absent.csv"\n',
            None,
            "absent.csv: cannot read the case table",
        ),
        (
            "an unknown column",
            BASE + '[cases]\ntable = "cases.csv"\n',
            "setpoint_c,flow\n24,5\n",
            "cases.csv:1: unknown parameter 'flow'",
        ),
        (
            "a short row",
            BASE + '[cases]\ntable = "cases.csv"\n',
            "setpoint_c,design_flow_kg_s\n24,5\n25\n",
            "cases.csv:3: 1 values for 2 columns",
        ),
        (
            "a bad cell",
            BASE + '[cases]\ntable = "cases.csv"\n',
            "setpoint_c\n24\nwarm\n",
            "cases.csv:3: setpoint_c 'warm' is not a number",
        ),
        (
            "a header only",
            BASE + '[cases]\ntable = "cases.csv"\n',
            "setpoint_c\n",
            "cases.csv: the case table has a header",
        ),
        (
            "the same case twice",
            BASE + '[cases]\ntable = "cases.csv"\n',
            "setpoint_c\n24\n24.0\n",
            "sweep.toml: cases 1 and 2 are the same run",
        ),
        (
            "a parameter in the table and the lists",
            BASE + '[cases]\ntable = "cases.csv"\n[vary]\nsetpoint_c = [23]\n',
            "setpoint_c\n24\n",
            "sweep.toml:8: setpoint_c is both in [vary] and in the case table",
        ),
        # The run options' own checks, named where the value is written (not by a command-line flag).
        (
            "a step not dividing the hour in [base]",
            BASE.replace("step_s = 900", "step_s = 7") + "[vary]\nsetpoint_c = [24]\n",
            None,
            "sweep.toml:5: step_s = 7: the step must be whole seconds",
        ),
        (
            "a step in [vary]",
            BASE + "[vary]\nsetpoint_c = [24]\nstep_s = [300, 700]\n",
            None,
            "sweep.toml:8: step_s = 700: the step must be whole seconds",
        ),
        (
            "a negative flow in [vary]",
            BASE + "[vary]\ndesign_flow_kg_s = [7, -1]\n",
            None,
            "sweep.toml:7: design_flow_kg_s = -1: must be a flow of 0 kg/s or more",
        ),
        (
            "a bad period in the case table",
            BASE + '[cases]\ntable = "cases.csv"\n',
            "setpoint_c,period\n24,jul\n25,13\n",
            "cases.csv:3: period = 13: a month number is 1 ... 12",
        ),
        (
            "a bad base period an empty cell keeps",
            BASE.replace('"07-01..07-02"', '"02-30"') + '[cases]\ntable = "cases.csv"\n',
            "setpoint_c,period\n24,\n",
            "sweep.toml:4: period = 02-30: 02-30 is not a day",
        ),
    ],
)
def test_a_bad_sweep_file_is_refused_naming_file_and_line(tmp_path, name, text, table, expected):
    path = write(tmp_path, "sweep.toml", text)
    if table is not None:
        write(tmp_path, "cases.csv", table)
    with pytest.raises(SweepFileError) as refused:
        read_sweep(path)
    assert str(refused.value).startswith(str(tmp_path) + "/" + expected), name


def test_lists_expand_to_every_combination_first_list_slowest(tmp_path):
    path = write(
        tmp_path,
        "sweep.toml",
        BASE + "design_flow_kg_s = 6.5\n[base.zone]\nlatent_gain_w = 1234\n"
        "[vary]\nsetpoint_c = [23, 25.5]\nmin_outdoor_air_kg_s = [0.25, 0.5, 1]\n",
    )
    sweep = read_sweep(path)
    assert sweep.parameter_names == ("setpoint_c", "min_outdoor_air_kg_s")
    assert [c.number for c in sweep.cases] == [1, 2, 3, 4, 5, 6]
    assert [c.labels for c in sweep.cases] == [
        ("23.0", "0.25"),
        ("23.0", "0.5"),
        ("23.0", "1.0"),
        ("25.5", "0.25"),
        ("25.5", "0.5"),
        ("25.5", "1.0"),
    ]
    options = case_options(sweep.base, sweep.cases[5])
    # the case's values where it varies them, the base's everywhere else
    assert options.zone.setpoint_c == 25.5 and options.min_outdoor_air_kg_s == 1.0
    assert options.zone.latent_gain_w == 1234.0 and options.design_flow_kg_s == 6.5
    assert (
        options.step_s == 900.0
        and options.period == "07-01..07-02"
        and options.weather == "greensboro"
    )
    assert options.fmu == tmp_path / "unit.fmu"
    assert options.zone.sensible_gain_w == engine.ZoneOptions().sensible_gain_w
    assert (
        sweep.base.zone.setpoint_c == engine.ZoneOptions().setpoint_c
    )  # the base is left as it was


def test_a_case_table_crossed_with_lists_resolves_paths_from_its_own_folder(tmp_path):
    (tmp_path / "units").mkdir()
    write(
        tmp_path / "units",
        "cases.csv",
        "\ufeffconfig,design_flow_kg_s,weather\r\nbig.csv,8,tampa\r\nsmall.csv,,july.csv\r\n",
    )
    write(tmp_path / "units", "july.csv", "time_h,outdoor_temp,outdoor_rh\n")
    path = write(
        tmp_path,
        "sweep.toml",
        BASE + '[cases]\ntable = "units/cases.csv"\n[vary]\nzone.setpoint_c = [24, 26]\n',
    )
    sweep = read_sweep(path, fmu=Path("elsewhere/other.fmu"))
    assert sweep.parameter_names == ("config", "design_flow_kg_s", "weather", "setpoint_c")
    assert [c.labels for c in sweep.cases] == [
        ("big.csv", "8.0", "tampa", "24.0"),
        ("big.csv", "8.0", "tampa", "26.0"),
        ("small.csv", "", "july.csv", "24.0"),
        ("small.csv", "", "july.csv", "26.0"),
    ]
    first, last = (case_options(sweep.base, sweep.cases[i]) for i in (0, 3))
    assert first.config == tmp_path / "units" / "big.csv" and first.weather == "tampa"
    assert last.config == tmp_path / "units" / "small.csv"
    assert last.weather == str(
        tmp_path / "units" / "july.csv"
    )  # not a source name: a file, from the table's folder
    # the empty cell keeps the base value: here none, so the run's default design flow
    assert last.design_flow_kg_s is None and engine.design_flow(last) == 7.0
    assert (
        first.fmu == Path.cwd() / "elsewhere" / "other.fmu"
    )  # --fmu wins, from the current folder


def test_results_read_back_to_the_same_doubles(tmp_path):
    table = ResultsTable(tmp_path, ("setpoint_c",))
    awkward = (0.1 + 0.2, 1.0 / 3.0, 5e-324, -0.0, 123456789.123456789)
    for number, value in enumerate(awkward, start=1):
        table.add(
            {
                "case": number,
                "setpoint_c": repr(float(number)),
                "status": "ok",
                "total_energy_kwh": value,
                "energy_kwh[Vapour compression, stage 2]": value / 7.0,
                "message": None,
            }
        )
    table.add(
        {
            "case": 6,
            "setpoint_c": "6.0",
            "status": "failed",
            "message": 'Config.csv:3: no curve, "quoted"',
        }
    )
    table.write()
    again = ResultsTable(tmp_path, ("setpoint_c",))
    again.load()
    rows = again.sorted_rows()
    for row, value in zip(rows, awkward):
        assert math.copysign(1.0, row["total_energy_kwh"]) == math.copysign(1.0, value)
        assert (
            row["total_energy_kwh"] == value
            and row["energy_kwh[Vapour compression, stage 2]"] == value / 7.0
        )
    assert (
        rows[5]["message"] == 'Config.csv:3: no curve, "quoted"'
        and rows[5]["total_energy_kwh"] is None
    )
    assert again.done_keys() == {(repr(float(n)),) for n in range(1, 6)}
    assert list(tmp_path.glob("*.partial")) == []


@pytest.mark.parametrize(
    "name, text, expected",
    [
        (
            "another sweep's columns",
            "case,design_flow_kg_s,status\n1,5.0,ok\n",
            "results.csv:1: not the results of this sweep",
        ),
        (
            "a row longer than the header",
            "case,setpoint_c,status\n1,24.0,ok,extra\n",
            "results.csv:2: the row does not match",
        ),
        (
            "a case that is no number",
            "case,setpoint_c,status\nfirst,24.0,ok\n",
            "results.csv:2: case 'first'",
        ),
    ],
)
def test_results_of_another_shape_are_refused_for_resuming(tmp_path, name, text, expected):
    write(tmp_path, "results.csv", text)
    table = ResultsTable(tmp_path, ("setpoint_c",))
    with pytest.raises(ResultsError) as refused:
        table.load()
    assert str(refused.value).startswith(str(tmp_path) + "/" + expected), name


@pytest.mark.parametrize(
    "name, expected",
    [
        ("design_flow_kg_s", "design flow, kg/s"),
        ("setpoint_c", "setpoint, degC"),
        ("latent_gain_w", "latent gain, W"),
        ("conductance_w_k", "conductance, W/K"),
        ("step_s", "step, s"),
        ("weather", "weather"),
        ("compressor_modes", "compressor modes"),
    ],
)
def test_plot_axes_carry_the_unit_the_parameter_name_ends_in(name, expected):
    assert axis_label(name) == expected


def test_the_shipped_example_is_the_16_case_sizing_sweep_over_a_greensboro_july():
    example = Path(__file__).resolve().parents[3] / "examples" / "sweep_flow_setpoint.toml"
    sweep = read_sweep(example)
    # the unit size with the scaled family, not the one unit pushed to each flow
    assert sweep.parameter_names == ("unit_flow_kg_s", "setpoint_c")
    assert sweep.base.design_flow_kg_s is None
    assert [tuple(float(v) for v in c.labels) for c in sweep.cases] == [
        (flow, setpoint) for flow in (5.0, 6.0, 7.0, 8.0) for setpoint in (23.0, 24.0, 25.0, 26.0)
    ]
    base = sweep.base
    assert (base.weather, base.period, base.step_s) == ("greensboro", "jul", 300.0)
    assert base.fmu == example.parent.parent / "build" / "product" / "Quillmere.fmu"
