"""Calendars and files around a coupled run: a weather file that lacks days of the period is
refused naming them; a leap year runs its 29 February, in the model's own RunPeriod and in
--period, stamped with the year it runs; a Schedule:File named relative to the model is found
beside it; EP-Macro lines, names an IDF cannot hold and models of a newer EnergyPlus are refused
for what they are."""

import json
from pathlib import Path

import pytest

from quillmere_tools.eplus import command, installation
from quillmere_tools.run import results as run_results

EXAMPLE = (
    Path(__file__).resolve().parent.parent.parent.parent / "examples" / "energyplus" / "office.idf"
)
HEADER_LINES = 8


def _tampa_lines():
    path = installation.resolve_weather("tampa", installation.find())
    lines = path.read_text(encoding="latin-1").splitlines(True)
    return lines[:HEADER_LINES], lines[HEADER_LINES:]


def _month_day(line):
    fields = line.split(",")
    return int(fields[1]), int(fields[2])


@pytest.fixture(scope="module")
def leap_weather(tmp_path_factory):
    """Tampa's TMY3 year as 2004, with 29 February (a copy of the 28th) and the header's leap
    flag set."""
    head, data = _tampa_lines()
    head = list(head)
    fields = head[4].split(",")  # HOLIDAYS/DAYLIGHT SAVINGS, leap year observed, ...
    fields[1] = "Yes"
    head[4] = ",".join(fields)
    rows, february_28 = [], []
    for line in data:
        fields = line.split(",")
        fields[0] = "2004"
        rows.append(",".join(fields))
        if _month_day(line) == (2, 28):
            february_28.append(list(fields))
            if fields[3] == "24":
                for copy in february_28:
                    copy[2] = "29"
                    rows.append(",".join(copy))
    path = tmp_path_factory.mktemp("weather") / "leap2004.epw"
    path.write_text("".join(head + rows), encoding="latin-1")
    return path


def _run(model, out, *extra, fmu):
    return command.main([str(model), "--fmu", fmu, "--out", str(out), "--no-plots"] + list(extra))


def _times(out):
    return run_results.read_steps(out / run_results.STEPS_FILE)["time"]


def test_a_leap_years_run_period_runs_29_february_stamped_with_its_year(
    tmp_path, fmu_path, leap_weather
):
    text = EXAMPLE.read_text(encoding="latin-1").replace(
        "  1, 1, 2001,                !- Begin Month, Day of Month, Year\n  12, 31, 2001,",
        "  2, 27, 2004,                !- Begin Month, Day of Month, Year\n  3, 2, 2004,",
    )
    model = tmp_path / "leap.idf"
    model.write_text(text, encoding="latin-1")
    assert _run(model, tmp_path / "out", "--weather", str(leap_weather), fmu=fmu_path) == 0
    times = _times(tmp_path / "out")
    assert len(times) == 5 * 24 * 12  # 27, 28, 29 February, 1 and 2 March
    assert times[0] == "2004-02-27T00:00" and times[-1] == "2004-03-02T23:55"
    assert sum(t.startswith("2004-02-29") for t in times) == 24 * 12


def test_period_on_a_leap_weather_file_keeps_29_february(tmp_path, fmu_path, leap_weather):
    code = _run(
        EXAMPLE,
        tmp_path / "out",
        "--weather",
        str(leap_weather),
        "--period",
        "02-28..03-01",
        fmu=fmu_path,
    )
    assert code == 0
    times = _times(tmp_path / "out")
    assert len(times) == 3 * 24 * 12 and times[0] == "2004-02-28T00:00"
    assert sum(t.startswith("2004-02-29") for t in times) == 24 * 12


def test_a_weather_file_short_of_the_period_is_refused_naming_the_days(tmp_path, fmu_path, capsys):
    head, data = _tampa_lines()
    cut = tmp_path / "cut.epw"
    cut.write_text(
        "".join(head + [l for l in data if _month_day(l) <= (7, 27)]), encoding="latin-1"
    )
    code = _run(EXAMPLE, tmp_path / "out", "--weather", str(cut), "--period", "jul", fmu=fmu_path)
    err = capsys.readouterr().err.strip().splitlines()
    assert code == 2 and len(err) == 1, err
    assert "4 day(s)" in err[0] and "(07-28..07-31)" in err[0] and str(cut) in err[0]
    assert not (tmp_path / "out").exists()


def test_a_schedule_file_beside_the_model_is_found(tmp_path, fmu_path):
    """The occupancy as a Schedule:File in a folder beside the model, named relative to it:
    10 July 2001 (a Tuesday) occupied 08:00-18:00 by the file's hours, 10 hours."""
    (tmp_path / "schedules").mkdir()
    hours = ["%g" % (0.9 if 8 <= h % 24 < 18 and (h // 24) % 7 < 5 else 0.0) for h in range(8760)]
    (tmp_path / "schedules" / "occupancy.csv").write_text("\n".join(hours) + "\n")
    text = EXAMPLE.read_text(encoding="latin-1")
    start = text.index("Schedule:Compact, Occupancy, Fraction,")
    end = text.index(";", start) + 1
    text = (
        text[:start]
        + (
            "Schedule:File, Occupancy, Fraction, schedules/occupancy.csv, 1, 0, 8760, Comma, No, 60;"
        )
        + text[end:]
    )
    model = tmp_path / "model.idf"
    model.write_text(text, encoding="latin-1")
    assert _run(model, tmp_path / "out", "--period", "07-10", fmu=fmu_path) == 0
    steps = run_results.read_steps(tmp_path / "out" / run_results.STEPS_FILE)
    assert sum(int(v) for v in steps["occupied"]) * 5 / 60.0 == 10.0


def _epjson_with_zone(tmp_path, name):
    converted = installation.convert(EXAMPLE, installation.find(), tmp_path / "json", ".epJSON")
    document = json.loads(converted.read_text())
    text = json.dumps(document, indent=1).replace('"Office"', json.dumps(name))
    path = tmp_path / "model.epJSON"
    path.write_text(text)
    return path, text


REFUSED = [
    # (name, how the example is changed, words of the one line, text whose line it names)
    (
        "EP-Macro include",
        lambda text: text + "\n##include more.idf\n",
        ["##include", "EP-Macro", "expand"],
        "##include more.idf",
    ),
    (
        "model of a newer EnergyPlus",
        lambda text: text.replace("Version, 25.2;", "Version, 26.1;"),
        ["EnergyPlus 26.1", "25.2 input", "no downgrade exists"],
        "Version, 26.1;",
    ),
]


@pytest.mark.parametrize("name,change,words,line_of", REFUSED, ids=[r[0] for r in REFUSED])
def test_refused_for_what_it_is(name, change, words, line_of, tmp_path, fmu_path, capsys):
    text = change(EXAMPLE.read_text(encoding="latin-1"))
    model = tmp_path / "model.idf"
    model.write_text(text, encoding="latin-1")
    code = _run(model, tmp_path / "out", "--period", "07-10", fmu=fmu_path)
    err = capsys.readouterr().err.strip().splitlines()
    assert code == 2 and len(err) == 1, err
    for word in words:
        assert word in err[0], (word, err[0])
    line = next(i for i, l in enumerate(text.splitlines(), 1) if line_of in l)
    assert "%s:%d:" % (model, line) in err[0]


@pytest.mark.parametrize("name", ["Office, east", "Office; east"])
def test_an_epjson_name_an_idf_cannot_hold_is_refused(name, tmp_path, fmu_path, capsys):
    path, text = _epjson_with_zone(tmp_path, name)
    code = _run(path, tmp_path / "out", "--period", "07-10", fmu=fmu_path)
    err = capsys.readouterr().err.strip().splitlines()
    assert code == 2 and len(err) == 1, err
    line = next(i for i, l in enumerate(text.splitlines(), 1) if json.dumps(name) in l)
    assert "%s:%d: Zone %s" % (path, line, json.dumps(name)) in err[0] and "rename it" in err[0]


def test_a_broken_epjson_shows_energyplus_s_reason(tmp_path, fmu_path, capsys):
    path = tmp_path / "model.epJSON"
    converted = installation.convert(EXAMPLE, installation.find(), tmp_path / "json", ".epJSON")
    document = json.loads(converted.read_text())
    document["Zone"]["Office"]["x_origin"] = "far away"  # a number EnergyPlus cannot read
    path.write_text(json.dumps(document))
    code = _run(path, tmp_path / "out", "--period", "07-10", fmu=fmu_path)
    err = capsys.readouterr().err.strip().splitlines()
    assert code == 2 and len(err) == 1, err
    assert "x_origin" in err[0], err[0]
