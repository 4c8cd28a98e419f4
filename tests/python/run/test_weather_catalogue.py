"""One catalogue of weather names for every command: each name one climate and one kind."""

from __future__ import annotations

import subprocess
import sys

import numpy as np
import pytest

from quillmere_tools.eplus import installation
from quillmere_tools.input_error import InputError
from quillmere_tools.run import weather
from quillmere_tools.run import weather_catalogue

# name, kind, the station's maximum dry-bulb (degC) for the design days (the ASHRAE 0.4 %
# cooling design conditions), the date.
DESIGN_DAYS = [
    ("builtin", 41.0, (7, 21)),
    ("phoenix-design-day", 43.4, (7, 21)),
    ("fresno-design-day", 39.8, (7, 21)),
    ("tampa-design-day", 33.6, (8, 21)),
]
YEARS = ["greensboro", "tampa", "chicago", "golden", "sanfrancisco", "sterling"]


@pytest.mark.parametrize(("name", "maximum", "date"), DESIGN_DAYS)
def test_a_design_day_name_is_the_design_day_on_its_date(name, maximum, date):
    series = weather.load(name)
    assert series.design_day and series.name == name
    assert series.end_h - series.start_h == 24.0
    assert series.start_h == weather.day_of_year_hour(*date)
    assert float(np.max(series.dry_bulb_c)) == pytest.approx(maximum)


@pytest.mark.parametrize("name", YEARS)
def test_a_typical_year_name_is_the_whole_year_in_every_command(name):
    series = weather.load(name)
    assert not series.design_day and series.name == name
    assert (series.start_h, series.end_h) == (0.0, 8760.0)


def test_the_old_names_of_the_design_days_still_name_them_and_tampa_is_the_year():
    assert weather_catalogue.find("phoenix").name == "phoenix-design-day"
    assert weather_catalogue.find("Fresno").name == "fresno-design-day"
    assert weather_catalogue.find("tampa").kind == weather_catalogue.TYPICAL_YEAR
    assert weather_catalogue.find("no-such-place") is None


def test_the_list_names_every_entry_with_its_kind_source_and_period():
    lines = weather_catalogue.listing().splitlines()
    assert lines[0].split() == ["name", "kind", "period", "source"]
    for name, _, (month, day) in DESIGN_DAYS:
        line = next(l for l in lines if l.startswith(name + " "))
        assert "design day" in line and "%02d-%02d" % (month, day) in line
    for name in YEARS:
        line = next(l for l in lines if l.startswith(name + " "))
        assert "typical year" in line and "8760 h" in line and "TMY3" in line


@pytest.mark.parametrize(
    ("command", "flag"),
    [("quillmere_tools.run.command", "--weather"), ("quillmere_tools.sizing.command", "--day")],
)
def test_every_command_lists_the_catalogue(command, flag):
    done = subprocess.run(
        [sys.executable, "-c", "import sys, %s as c; sys.exit(c.main())" % command, flag, "list"],
        capture_output=True,
        text=True,
        timeout=60,
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout == weather_catalogue.listing() + "\n"


def test_sizing_refuses_a_whole_year_as_a_design_day():
    done = subprocess.run(
        [
            sys.executable,
            "-c",
            "import sys, quillmere_tools.sizing.command as c; sys.exit(c.main())",
            "--day",
            "greensboro",
        ],
        capture_output=True,
        text=True,
        timeout=60,
    )
    assert done.returncode == 2
    assert "greensboro is a typical year" in done.stderr and "--period" in done.stderr
    assert "Traceback" not in done.stderr


@pytest.mark.parametrize(
    ("name", "reason"),
    [
        ("tampa-design-day", "is a design day of the tools' own, not a weather file"),
        ("phoenix", "is a design day of the tools' own, not a weather file"),
        ("greensboro", "is a TMY3 CSV file, not an EPW file"),
    ],
)
def test_energyplus_refuses_what_it_cannot_run_with_the_reason(name, reason):
    energyplus = installation.find()
    with pytest.raises(InputError, match=reason):
        installation.resolve_weather(name, energyplus)


def test_energyplus_runs_the_typical_years_of_its_own_package():
    energyplus = installation.find()
    for entry in weather_catalogue.CATALOGUE:
        if entry.energyplus_file:
            path = installation.resolve_weather(entry.name, energyplus)
            assert path == weather_catalogue.year_file(entry) and path.is_file()
