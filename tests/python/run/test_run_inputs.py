"""The run's inputs on their own: weather sources, periods, the configuration check and the
unit's console capture."""

import os
import re
import threading
from pathlib import Path

import numpy as np
import pytest

from quillmere_tools.unit import checker as unit_checker
from quillmere_tools.unit import config_check
from quillmere_tools.run import period as run_period
from quillmere_tools.unit import console as unit_console
from quillmere_tools.run import weather as run_weather
from quillmere_tools.input_error import InputError

GREENSBORO = run_weather.pvlib_data_file("723170TYA.CSV")
DEFAULT_CONFIG = (
    Path(__file__).resolve().parents[3] / "resources" / "BrackwaterConfig" / "Config.csv"
)


@pytest.mark.parametrize(
    "period,expected",
    [
        ("year", (0.0, 8760.0)),
        ("jan", (0.0, 744.0)),
        ("jul", (4344.0, 5088.0)),
        ("July", (4344.0, 5088.0)),
        ("7", (4344.0, 5088.0)),
        ("dec", (8016.0, 8760.0)),
        ("02-01..02-03", (744.0, 816.0)),
        ("12-31", (8736.0, 8760.0)),
        ("03-01", (1416.0, 1440.0)),
        (None, None),
    ],
    ids=[
        "year",
        "january",
        "july",
        "july by name",
        "july by number",
        "december",
        "three days of february",
        "new year's eve",
        "1 march (no leap day before it)",
        "none",
    ],
)
def test_periods_are_hours_of_a_non_leap_year(period, expected):
    assert run_period.parse_period(period) == expected


def test_greensboro_year_closes_into_a_cycle_and_interpolates_between_hour_ends():
    series = run_weather.load("greensboro")
    assert (series.start_h, series.end_h) == (0.0, 8760.0)
    lines = GREENSBORO.read_text().splitlines()
    header = lines[1].split(",")
    first = dict(zip(header, lines[2].split(",")))  # 01/01 01:00
    last = dict(zip(header, lines[-1].split(",")))  # 12/31 24:00
    assert first["Time (HH:MM)"] == "01:00" and last["Time (HH:MM)"] == "24:00"
    values = series.at(np.array([0.0, 0.5, 1.0]))
    t_first, t_last = float(first["Dry-bulb (C)"]), float(last["Dry-bulb (C)"])
    assert list(values["dry_bulb_c"]) == pytest.approx([t_last, (t_first + t_last) / 2.0, t_first])
    assert values["pressure_pa"][2] == pytest.approx(100.0 * float(first["Pressure (mbar)"]))


def test_byte_order_mark_and_crlf_read_the_same(tmp_path):
    saved = tmp_path / "spreadsheet.csv"
    saved.write_bytes(
        b"\xef\xbb\xbf" + GREENSBORO.read_bytes().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
    )
    plain, spreadsheet = run_weather.load("greensboro"), run_weather.load(str(saved))
    assert np.array_equal(plain.dry_bulb_c, spreadsheet.dry_bulb_c)
    assert np.array_equal(plain.hours, spreadsheet.hours)
    table = tmp_path / "table.csv"
    table.write_bytes(b"\xef\xbb\xbftime_h,outdoor_temp,outdoor_rh\r\n0,30,40\r\n24,32,45\r\n")
    series = run_weather.load(str(table))
    assert list(series.at(np.array([12.0]))["dry_bulb_c"]) == [31.0]


@pytest.mark.parametrize(
    "last_hour,covered",
    [(23, 24.0), (24, 24.0), (47, 48.0), (48, 48.0), (30, 30.0)],
    ids=["hourly day 0-23", "day 0-24", "two days 0-47", "two days 0-48", "30 hours"],
)
def test_a_table_covers_from_its_first_to_its_last_hour_or_the_whole_day(
    tmp_path, last_hour, covered
):
    path = tmp_path / "w.csv"
    path.write_text(
        "time_h,outdoor_temp,outdoor_rh\n" + "".join("%d,30,50\n" % h for h in range(last_hour + 1))
    )
    series = run_weather.load(str(path))
    assert (series.start_h, series.end_h) == (0.0, covered)


def _epw(path, days):
    header = ["LOCATION,Testville,XX,XXX,Test,000000,35.0,-80.0,-5.0,200.0"] + [
        "COMMENT,%d" % k for k in range(7)
    ]
    rows = []
    for k in range(24 * days):
        day, hour = divmod(k, 24)
        fields = [
            2001,
            6,
            1 + day,
            hour + 1,
            0,
            "?",
            20.0 + hour / 2.0,
            12.0,
            60,
            98500,
            0,
            0,
            0,
            100.0 * hour,
            0,
            0,
        ] + [0] * 19
        rows.append(",".join(str(f) for f in fields))
    path.write_text("\n".join(header + rows) + "\n")
    return path


def test_epw_values_stand_at_the_end_of_each_hour_with_the_file_pressure(tmp_path):
    series = run_weather.load(str(_epw(tmp_path / "site.epw", 2)))
    june_first = run_weather.day_of_year_hour(6, 1)
    assert (series.start_h, series.end_h) == (june_first, june_first + 48.0)
    values = series.at(np.array([june_first + 1.0, june_first + 2.5]))
    assert list(values["dry_bulb_c"]) == pytest.approx([20.0, 20.75])
    assert list(values["pressure_pa"]) == [98500.0, 98500.0]
    assert list(values["ghi_w_m2"]) == pytest.approx([0.0, 150.0])


def test_the_configuration_check_names_modes_after_their_rows(checker_path):
    facts = config_check.check_config(
        DEFAULT_CONFIG, DEFAULT_CONFIG.read_bytes(), DEFAULT_CONFIG, checker_path
    )
    assert facts.mode_names == [
        "Ventilation",
        "IndirectEvaporative",
        "VapourCompression",
        "IndirectEvaporativeAndVapourCompression",
    ]
    assert facts.warnings == []


CLEAN = Path(__file__).resolve().parents[2] / "checker" / "fixtures" / "clean.csv"


def _clean_with(tmp_path, replace=(), drop=()):
    """The checker's clean three-mode fixture with rows replaced (by key) or dropped (by key prefix)."""
    lines = []
    for line in CLEAN.read_text().splitlines():
        key = line.split(",")[0]
        if any(key.startswith(p) for p in drop):
            continue
        lines.append(dict(replace).get(key, line))
    path = tmp_path / "Config.csv"
    path.write_text("\n".join(lines) + "\n")
    return path


@pytest.mark.parametrize(
    "replace,drop,line,message",
    [
        (
            (),
            ("PERFRM_CRV_2",),
            8,
            "only 6 PERFRM_CRV row(s): the unit rates its supply temperature with row 7",
        ),
        ((("SYSTEM_INPUTS", "SYSTEM_INPUTS,P,7,80"),), (), 2, "hold 2 number(s), fewer than 3"),
        ((("OP_CON_X1", "OP_CON_X1,Coil,0.5,0.9,0.9"),), (), 14, "fewer than four"),
        (
            tuple(
                (k, k.lower() + ",m,0.3,1,1,0.3")
                for k in (
                    "OP_CON_X0",
                    "OP_CON_Y0",
                    "OP_CON_X1",
                    "OP_CON_Y1",
                    "OP_CON_X2",
                    "OP_CON_Y2",
                )
            ),
            (),
            None,
            "no OP_CON row",
        ),
        (
            (("OP_CON_X1", "op_con_x1,Coil,0.5,0.9,0.9,0.5"),),
            (),
            16,
            "this row makes mode 1 with OP_CON_Y1 (line 15), not with OP_CON_Y2",
        ),
    ],
    ids=[
        "too few curve rows for the rated supply temperature",
        "two system numbers",
        "three corners",
        "keys in lower case are not read",
        "a lower-case X key makes a mode of two modes' rows",
    ],
)
def test_the_configuration_check_refuses_what_the_checker_calls_an_error(
    tmp_path, checker_path, replace, drop, line, message
):
    path = _clean_with(tmp_path, replace, drop)
    where = "%s:%d: " % (path, line) if line else "%s: " % path
    with pytest.raises(InputError, match="^" + re.escape(where) + ".*" + re.escape(message)):
        config_check.check_config(path, path.read_bytes(), path, checker_path)


def test_a_region_listed_counter_clockwise_from_another_corner_is_no_fault(tmp_path, checker_path):
    # Mode 1's rectangle X 0.5 ... 0.9 by Y 0.2 ... 0.4 listed from its corner (0.9, 0.2): the unit
    # sweeps it along X from the fourth corner and lays the same 21 x 11 points.
    path = _clean_with(
        tmp_path,
        (
            ("OP_CON_X1", "OP_CON_X1,Coil,0.9,0.9,0.5,0.5"),
            ("OP_CON_Y1", "OP_CON_Y1,Coil,0.2,0.4,0.4,0.2"),
        ),
    )
    facts = config_check.check_config(path, path.read_bytes(), path, checker_path)
    assert facts.warnings == []
    points = unit_checker.run_checker(path, checker_path)["modes"][1]["points"]
    assert sorted((round(x, 9), round(y, 9)) for x, y in points) == sorted(
        (round(0.5 + 0.02 * i, 9), round(0.2 + 0.02 * j, 9)) for i in range(21) for j in range(11)
    )


def test_without_a_checker_the_run_says_it_checked_less_and_judges_nothing(tmp_path):
    path = _clean_with(tmp_path, (("SYSTEM_INPUTS", "SYSTEM_INPUTS,P,7,80"),))
    facts = config_check.check_config(path, path.read_bytes(), Path("/shown/Config.csv"), None)
    assert facts.mode_names == ["Fan", "Coil", "Boost"]
    assert len(facts.warnings) == 1
    assert facts.warnings[0].startswith("/shown/Config.csv: not checked: quillmere-check not found")
    assert "\n" not in facts.warnings[0]


def _fake_checker(tmp_path, findings, code):
    script = tmp_path / "quillmere-check"
    script.write_text("#!/bin/sh\ncat <<'EOF'\n%s\nEOF\nexit %d\n" % (findings, code))
    script.chmod(0o755)
    return script


def test_the_checker_s_first_error_becomes_the_message_and_its_warnings_are_kept(tmp_path):
    findings = (
        '{"findings": [{"severity": "warning", "line": 4, "key": "PERFRM_CRV_0_1", "mode": 0, '
        '"code": "short-row", "message": "27 coefficients, 28 expected"}, '
        '{"severity": "error", "line": 17, "key": "OP_CON_X1", "mode": 1, "code": "region", '
        '"message": "region overruns its capacity"}]}'
    )
    checker = _fake_checker(tmp_path, findings, 2)
    with pytest.raises(
        InputError,
        match=r"^/shown/Config.csv:17: OP_CON_X1 \(mode 1\): region overruns its capacity$",
    ):
        config_check.check_config(
            DEFAULT_CONFIG, DEFAULT_CONFIG.read_bytes(), Path("/shown/Config.csv"), checker
        )
    warnings_only = _fake_checker(tmp_path, findings.replace('"error"', '"warning"'), 1)
    facts = config_check.check_config(
        DEFAULT_CONFIG, DEFAULT_CONFIG.read_bytes(), Path("/shown/Config.csv"), warnings_only
    )
    assert facts.warnings == [
        "/shown/Config.csv:4: PERFRM_CRV_0_1 (mode 0): 27 coefficients, 28 expected",
        "/shown/Config.csv:17: OP_CON_X1 (mode 1): region overruns its capacity",
    ]


@pytest.mark.parametrize(
    "text,announcements",
    [
        ("tried to open and failed", ["the unit is pausing 40 s: tried to open and failed"]),
        (
            "error no SystemPerformanceParameters read from config file \n",
            [
                "the unit is pausing 100 s: error no SystemPerformanceParameters read from config file"
            ],
        ),
        # The unit pauses for the first fault of a kind only: a second missing curve row is written
        # without a pause, a missing limit row after it is a kind of its own.
        (
            "error in call to request B coefficient curve\nerror in call to request B coefficient curve\n"
            "error in call to request environmental constraint\n",
            [
                "the unit is pausing 100 s: error in call to request B coefficient curve",
                "the unit is pausing 100 s: error in call to request environmental constraint",
            ],
        ),
        # No operational constraints and an X row without its Y row are one kind: the operating regions.
        (
            "error no operational contraints read from config file \n"
            "error operational constraint X row without Y row in config file \n",
            ["the unit is pausing 100 s: error no operational contraints read from config file"],
        ),
        ("Environmental conditions exceeded model limits./n", []),
    ],
    ids=[
        "file not opened",
        "no system parameters",
        "two curve queries and a limit query",
        "one kind of region",
        "limit report does not pause",
    ],
)
def test_pauses_are_recognised_from_the_unit_s_texts(text, announcements):
    assert unit_console.pause_announcements(text) == announcements


def test_a_kind_the_unit_paused_for_in_an_earlier_call_is_not_announced_again():
    curve = "error in call to request B coefficient curve\n"
    earlier = unit_console.paused_kinds(curve)
    assert unit_console.pause_announcements(curve, earlier) == []
    assert unit_console.pause_announcements("tried to open and failed", earlier) == [
        "the unit is pausing 40 s: tried to open and failed"
    ]


def test_console_text_is_caught_per_call_and_a_pause_announced_while_the_call_still_runs():
    shown, announced = [], threading.Event()

    def show(line):
        shown.append(line)
        announced.set()

    def pausing_call():
        os.write(1, b"tried to open and failed")
        # The unit would now hold the thread; the announcement must come before the call returns.
        assert announced.wait(10.0)
        return 7

    with unit_console.UnitConsole(show=show) as console:
        assert console.call(pausing_call) == (7, "tried to open and failed")
        assert (
            console.call(lambda: os.write(1, b"first") and os.write(1, b" second"))[1]
            == "first second"
        )
        assert console.call(lambda: None) == (None, "")
    assert shown == ["the unit is pausing 40 s: tried to open and failed"]


@pytest.mark.parametrize(
    "env_row,warning",
    [
        ("ENV_CON_0,Fan,10,46,0.05", "the row has 3 of the 4 limits"),
        ("ENV_CON_0,Fan,10,46,5,95", "relative humidity limits 5 to 95 look like percent"),
    ],
    ids=["three limits", "humidity in percent"],
)
def test_limit_rows_the_unit_reads_otherwise_than_meant_are_warned_of_with_their_line(
    tmp_path, checker_path, env_row, warning
):
    path = _clean_with(tmp_path, (("ENV_CON_0", env_row),))
    facts = config_check.check_config(path, path.read_bytes(), Path("Config.csv"), checker_path)
    assert len(facts.warnings) == 1
    assert facts.warnings[0].startswith("Config.csv:18: ") and warning in facts.warnings[0]


@pytest.mark.parametrize(
    "change,library,command",
    [
        (
            {"step_s": 7.0},
            "step_s = 7: the step must be whole seconds",
            "--step 7: the step must be whole seconds",
        ),
        (
            {"period": "13"},
            "period = 13: a month number is 1 ... 12",
            "--period 13: a month number is 1 ... 12",
        ),
        (
            {"min_outdoor_air_kg_s": -0.5},
            "min_outdoor_air_kg_s = -0.5: must be a flow",
            "--min-outdoor-air -0.5: must be a flow",
        ),
    ],
    ids=["step", "period", "minimum outdoor air"],
)
def test_the_library_names_the_option_and_the_command_its_flag(change, library, command):
    from quillmere_tools.run import command as run_command
    from quillmere_tools.run import engine

    options = engine.RunOptions(fmu=Path("Quillmere.fmu"), **change)
    with pytest.raises(engine.OptionError) as refused:
        engine.check_options(options)
    assert str(refused.value).startswith(library) and "--" not in str(refused.value)
    assert refused.value.worded(run_command.FLAGS[refused.value.option]).startswith(command)
