"""quillmere-eplus on models it must refuse (exit 2, one line naming the file and line) or whose
EnergyPlus run fails (exit 1, EnergyPlus's severe messages shown)."""

import os
from pathlib import Path

import pytest

from quillmere_tools.eplus import command, idf, installation, model

EXAMPLE = (
    Path(__file__).resolve().parent.parent.parent.parent / "examples" / "energyplus" / "office.idf"
)

EQUIPMENT = """
ZoneHVAC:EquipmentConnections, Office, Office equipment, Office inlet, , Office air, Office return;
ZoneHVAC:EquipmentList, Office equipment, SequentialLoad, ZoneHVAC:IdealLoadsAirSystem, Office ideal, 1, 1, , ;
ZoneHVAC:IdealLoadsAirSystem, Office ideal, , Office inlet;
"""


def _variant(tmp_path, replace=(), append=""):
    text = EXAMPLE.read_text(encoding="latin-1")
    for old, new in replace:
        assert old in text
        text = text.replace(old, new)
    path = tmp_path / "model.idf"
    path.write_text(text + append, encoding="latin-1")
    return path, text + append


def _line_of(text, needle):
    return next(i for i, line in enumerate(text.splitlines(), start=1) if needle in line)


CASES = [
    # (name, replacements, appended text, extra arguments, words the message must hold, line of)
    ("zone not in the model", (), "", ["--zone", "Lobby"], ["no zone 'Lobby'", "Office"], None),
    (
        "model of another EnergyPlus version",
        (("Version, 25.2;", "Version, 9.6;"),),
        "",
        [],
        ["EnergyPlus 9.6", "EnergyPlus 25.2", "IDFVersionUpdater", "Transition-V9-6-0"],
        "Version, 9.6;",
    ),
    (
        "zone with conflicting equipment",
        (),
        EQUIPMENT,
        [],
        ["already has equipment", "ZoneHVAC:IdealLoadsAirSystem 'Office ideal'", "--replace-hvac"],
        "ZoneHVAC:EquipmentConnections, Office",
    ),
    (
        "zone without a thermostat",
        (("ZoneControl:Thermostat, Office thermostat", "! no thermostat"),),
        "",
        ["--zone", "Office"],
        ["no ZoneControl:Thermostat"],
        "Zone,",
    ),
    ("object left open", (), "\nTimestep, 6", [], ["not closed by a semicolon"], "Timestep, 6"),
    (
        "steps that do not divide the hour",
        (),
        "",
        ["--steps-per-hour", "7"],
        ["--steps-per-hour 7"],
        None,
    ),
    ("unknown weather", (), "", ["--weather", "atlantis"], ["no such weather file", "tampa"], None),
    ("negative look-ahead", (), "", ["--look-ahead", "-1"], ["--look-ahead -1", "0 or more"], None),
    (
        # a heating-only thermostat on 10 July: no cooling set point in any of its 24 hours
        "thermostat without a cooling set point",
        (
            (
                "ThermostatSetpoint:DualSetpoint, Office set points, Heating set point, Cooling set point;",
                "ThermostatSetpoint:SingleHeating, Office heating, Heating set point;\n"
                "Schedule:Compact, Heating only, Control type, Through: 12/31, For: AllDays, Until: 24:00, 1;",
            ),
            (
                "Dual set point, ThermostatSetpoint:DualSetpoint, Office set points;",
                "Heating only, ThermostatSetpoint:SingleHeating, Office heating;",
            ),
        ),
        "",
        [],
        ["'Office thermostat'", "'Heating set point'", "in 24.00 h", "07-10 00:00 to 07-11 00:00"],
        "ZoneControl:Thermostat, Office thermostat",
    ),
    (
        # cooling equal to heating (15.6 degC) from 00:00 to 06:00 on a Tuesday: 6 hours
        "cooling set point not above the heating one",
        (
            (
                "For: Weekdays, Until: 06:00, 27, Until: 19:00, 24,",
                "For: Weekdays, Until: 06:00, 15.6, Until: 19:00, 24,",
            ),
        ),
        "",
        [],
        ["'Cooling set point'", "in 6.00 h", "(07-10 00:00 to 07-10 06:00)"],
        "ZoneControl:Thermostat, Office thermostat",
    ),
]


@pytest.mark.parametrize(
    "name,replace,append,extra,words,line_of", CASES, ids=[c[0] for c in CASES]
)
def test_refused_with_one_line(
    name, replace, append, extra, words, line_of, tmp_path, fmu_path, capsys
):
    path, text = _variant(tmp_path, replace, append)
    out = tmp_path / "out"
    code = command.main(
        [str(path), "--fmu", fmu_path, "--period", "07-10", "--out", str(out)] + extra
    )
    err = capsys.readouterr().err.strip().splitlines()
    assert code == 2
    assert len(err) == 1, err
    for word in words:
        assert word in err[0], (word, err[0])
    if line_of is not None:
        assert "%s:%d:" % (path, _line_of(text, line_of)) in err[0]
    assert not (out / "unit").exists(), "nothing may run on bad input"


def test_replace_hvac_takes_the_zones_equipment_out_and_says_so(tmp_path):
    path, _ = _variant(tmp_path, append=EQUIPMENT)
    loaded = model.load(path, idf.read_idf(path), None, True, installation.VERSION)
    kinds = {o.kind for o in loaded.objects}
    assert not kinds & {
        "ZoneHVAC:EquipmentConnections",
        "ZoneHVAC:EquipmentList",
        "ZoneHVAC:IdealLoadsAirSystem",
    }
    assert len(loaded.notes) == 3 and all(
        n.startswith("--replace-hvac: removed ") for n in loaded.notes
    )


def test_an_fmu_logging_on_is_turned_off_with_the_reason(tmp_path):
    path, _ = _variant(
        tmp_path, append="\nExternalInterface:FunctionalMockupUnitImport, other.fmu, 0, 1;\n"
    )
    loaded = model.load(path, idf.read_idf(path), None, False, installation.VERSION)
    fmu = idf.of_kind(loaded.objects, "ExternalInterface:FunctionalMockupUnitImport")[0]
    assert fmu.fields[2] == "0"
    assert any("LoggingOn" in n and "crashes" in n for n in loaded.notes)


def test_an_energyplus_severe_error_is_shown_with_exit_1(tmp_path, fmu_path, capsys):
    path, _ = _variant(
        tmp_path,
        replace=(
            (
                "People, Office people, Office, Occupancy,",
                "People, Office people, Office, No such schedule,",
            ),
        ),
    )
    code = command.main(
        [
            str(path),
            "--fmu",
            fmu_path,
            "--period",
            "07-10",
            "--out",
            str(tmp_path / "out"),
            "--no-plots",
        ]
    )
    captured = capsys.readouterr()
    assert code == 1
    assert "** Severe  **" in captured.err and "NO SUCH SCHEDULE" in captured.err.upper()
    assert "severe errors" in captured.out


def test_an_epjson_model_runs_like_its_idf(tmp_path, fmu_path):
    epjson = installation.convert(EXAMPLE, installation.find(), tmp_path / "json", ".epJSON")
    code = command.main(
        [
            str(epjson),
            "--fmu",
            fmu_path,
            "--period",
            "07-10",
            "--out",
            str(tmp_path / "out"),
            "--no-plots",
        ]
    )
    assert code == 0
    assert (tmp_path / "out" / "steps.csv").is_file()


def test_named_climates_come_from_the_installed_package():
    energyplus = installation.find()
    for name in installation.CLIMATES:
        path = installation.resolve_weather(name, energyplus)
        assert path.is_file() and path.parent == energyplus.payload / "WeatherData"
