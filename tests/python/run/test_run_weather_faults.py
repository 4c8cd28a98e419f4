"""Faulty weather files are refused with one line naming the file and the faulty line, exit code 2:
numbers that Python's float would take but are no plain decimal numbers ("1_0" read as 10,
Arabic-Indic or full-width digits), a field longer than 128 KiB, a TMY3 or EPW file with a short
header line, a missing column, a garbage line or a date that is none. The lines of files that
are right read as before (the Greensboro TMY3 year among them)."""

import pytest

from quillmere_tools.input_error import InputError
from quillmere_tools.run import command as run_command
from quillmere_tools.run import weather as run_weather
from quillmere_tools.run import weather_fields


@pytest.mark.parametrize(
    "text, number",
    [
        ("30", 30.0),
        (" -3.5 ", -3.5),
        ("+.5", 0.5),
        ("7.", 7.0),
        ("1e3", 1000.0),
        ("2.5E-1", 0.25),
        ("1_0", None),
        ("\u0663\u0660", None),
        ("\uff13\uff10", None),
        ("nan", None),
        ("inf", None),
        ("Infinity", None),
        ("0x10", None),
        ("", None),
        ("1e", None),
        ("--1", None),
        ("1,5", None),
        ("\u00a030", None),
    ],
    ids=repr,
)
def test_a_number_is_ascii_digits_with_sign_point_and_exponent(text, number):
    assert weather_fields.strict_number(text) == number


def table(tmp_path, rows):
    path = tmp_path / "run_weather.csv"
    path.write_text(
        "time_h,outdoor_temp,outdoor_rh\n" + "".join(r + "\n" for r in rows), encoding="utf-8"
    )
    return path


def greensboro_days(tmp_path, damage=None, name="site.csv"):
    """The first two days of the Greensboro TMY3 file pvlib ships; `damage(lines)` changes them."""
    source = run_weather.pvlib_data_file("723170TYA.CSV").read_text().splitlines()
    lines = source[: 2 + 48]
    if damage is not None:
        damage(lines)
    path = tmp_path / name
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")
    return path


def with_field(column, value, line=10):
    """Sets the named column of the given file line (1-based) of a TMY3 file."""

    def damage(lines):
        header = lines[1].split(",")
        fields = lines[line - 1].split(",")
        fields[header.index(column)] = value
        lines[line - 1] = ",".join(fields)

    return damage


def epw(tmp_path, damage=None):
    header = ["LOCATION,Testville,XX,XXX,Test,000000,35.0,-80.0,-5.0,200.0"] + [
        "COMMENT,%d" % k for k in range(7)
    ]
    rows = [
        ",".join(
            str(f)
            for f in [
                2001,
                6,
                1 + k // 24,
                k % 24 + 1,
                0,
                "?",
                20.0,
                12.0,
                60,
                98500,
                0,
                0,
                0,
                100.0,
                0,
                0,
            ]
            + [0] * 19
        )
        for k in range(48)
    ]
    lines = header + rows
    if damage is not None:
        damage(lines)
    path = tmp_path / "site.epw"
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")
    return path


def epw_field(index, value, line=12):
    def damage(lines):
        fields = lines[line - 1].split(",")
        fields[index] = value
        lines[line - 1] = ",".join(fields)

    return damage


def set_line(line, text):
    def damage(lines):
        lines[line - 1] = text

    return damage


HUGE = "9" * (128 * 1024 + 1)
CASES = [
    # (name, weather file from tmp_path, message, where)
    (
        "'1_0' in a table",
        lambda t: table(t, ["0,30,50", "12,1_0,50"]),
        "outdoor_temp is not a number: '1_0'",
        "run_weather.csv:3",
    ),
    (
        "Arabic-Indic digits in a table",
        lambda t: table(t, ["0,30,50", "12,30,\u0665\u0660"]),
        "outdoor_rh is not a number: '\u0665\u0660'",
        "run_weather.csv:3",
    ),
    (
        "a field over 128 KiB in a table",
        lambda t: table(t, ["0,30,50", "12,30," + HUGE]),
        "cannot be read as comma-separated values: field larger than field limit (131072)",
        "run_weather.csv:3",
    ),
    (
        "a TMY3 first line short of altitude",
        lambda t: greensboro_days(t, set_line(1, '723170,"GREENSBORO",NC,-5.0,36.1,-79.9')),
        "not a TMY3 file: the first line must be USAF,name,state,time zone,latitude,longitude,altitude",
        "site.csv:1",
    ),
    (
        "a TMY3 header without the dry bulb",
        lambda t: greensboro_days(
            t, lambda ls: ls.__setitem__(1, ls[1].replace("Dry-bulb (C)", "Drybulb"))
        ),
        "no column(s) Dry-bulb (C) in the header",
        "site.csv:2",
    ),
    (
        "'1_0' in a TMY3 file",
        lambda t: greensboro_days(t, with_field("Dry-bulb (C)", "1_0")),
        "Dry-bulb (C) is not a number: '1_0'",
        "site.csv:10",
    ),
    (
        "Arabic-Indic digits in a TMY3 file",
        lambda t: greensboro_days(t, with_field("RHum (%)", "\u0667\u0667", 20)),
        "RHum (%) is not a number: '\u0667\u0667'",
        "site.csv:20",
    ),
    (
        "a garbage line in a TMY3 file",
        lambda t: greensboro_days(t, set_line(30, "this is no weather")),
        "the line has 1 fields, the header 71",
        "site.csv:30",
    ),
    (
        "no such date in a TMY3 file",
        lambda t: greensboro_days(t, with_field("Date (MM/DD/YYYY)", "02/30/1988", 5)),
        "not a date and hour ending: '02/30/1988 03:00'",
        "site.csv:5",
    ),
    (
        "a field over 128 KiB in a TMY3 file",
        lambda t: greensboro_days(t, with_field("Pressure (mbar)", HUGE, 7)),
        "field larger than field limit (131072)",
        "site.csv:7",
    ),
    (
        "an EPW LOCATION line short of the elevation",
        lambda t: epw(t, set_line(1, "LOCATION,Testville,XX,XXX,Test,0,35,-80,-5")),
        "not an EPW file: the first line must be LOCATION",
        "site.epw:1",
    ),
    (
        "a garbage line in an EPW file",
        lambda t: epw(t, set_line(20, "garbage")),
        "the line has 1 fields; an EPW data line has 35",
        "site.epw:20",
    ),
    (
        "'1_0' in an EPW file",
        lambda t: epw(t, epw_field(9, "98_500")),
        "atmospheric pressure is not a number: '98_500'",
        "site.epw:12",
    ),
    (
        "full-width digits in an EPW file",
        lambda t: epw(t, epw_field(6, "\uff12\uff10")),
        "dry-bulb temperature is not a number: '\uff12\uff10'",
        "site.epw:12",
    ),
    (
        "an EPW hour of 25",
        lambda t: epw(t, epw_field(3, "25", 40)),
        "not a date and hour ending: '6,2,25'",
        "site.epw:40",
    ),
]


@pytest.mark.parametrize("make, message, where", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_a_faulty_weather_file_is_one_line_naming_its_line_and_exit_code_2(
    fmu_path, tmp_path, capsys, make, message, where
):
    path = make(tmp_path)
    code = run_command.main(
        ["--fmu", fmu_path, "--weather", str(path), "--out", str(tmp_path / "o"), "--no-progress"]
    )
    lines = capsys.readouterr().err.splitlines()
    assert code == 2 and len(lines) == 1, lines
    assert lines[0].startswith("quillmere-run: %s: " % (tmp_path / where)), lines[0]
    assert message in lines[0], lines[0]
    assert not (tmp_path / "o").exists()


def test_right_files_read_as_before_with_the_lines_of_their_rows(tmp_path):
    plain = run_weather.load(str(greensboro_days(tmp_path, name="plain.csv")))
    spaced = run_weather.load(
        str(greensboro_days(tmp_path, lambda ls: ls.insert(5, ""), name="spaced.csv"))
    )
    for name in ("hours", "dry_bulb_c", "rel_hum_pct", "pressure_pa", "ghi_w_m2"):
        assert getattr(spaced, name).tolist() == getattr(plain, name).tolist()
    assert (
        plain.hours.size == 48 and plain.dry_bulb_c[0] == 10.0
    )  # the file's first row: 01:00, 10.0 degC
    # A fault after a blank line is reported on its own line, not on the one above it.
    broken = greensboro_days(
        tmp_path,
        lambda ls: (ls.insert(5, ""), with_field("Dry-bulb (C)", "99.0", 20)(ls)),
        name="broken.csv",
    )
    with pytest.raises(InputError) as refused:
        run_weather.load(str(broken))
    assert str(refused.value).startswith("%s:20: dry-bulb temperature 99 degC is outside" % broken)
    year = run_weather.load("greensboro")
    assert year.hours.size == 8761 and (year.start_h, year.end_h) == (0.0, 8760.0)
