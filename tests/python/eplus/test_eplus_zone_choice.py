"""Which zones --zone all couples, how --unit-flow is read, and which design days size a run in
another climate than the model's own."""

from pathlib import Path

import pytest

from quillmere_tools.eplus import coupled_run, idf, installation, model, zone_sizing
from quillmere_tools.input_error import InputError

EXAMPLES = Path(__file__).resolve().parent.parent.parent.parent / "examples" / "energyplus"
FIVE_ZONES = EXAMPLES / "five_zone_office.idf"

HEATED_ONLY = """
Zone, Store, 0, 0, 0, 0, 1, 1, 3, 30, 10;
ThermostatSetpoint:SingleHeating, Store heating, Heating set point;
Schedule:Compact, Heating only, Control type, Through: 12/31, For: AllDays, Until: 24:00, 1;
ZoneControl:Thermostat, Store thermostat, Store, Heating only, ThermostatSetpoint:SingleHeating, Store heating;
Zone, Plant room, 0, 0, 0, 0, 1, 1, 3, 30, 10;
"""


def test_all_is_every_zone_whose_thermostat_can_cool(tmp_path):
    path = tmp_path / "model.idf"
    path.write_text(FIVE_ZONES.read_text(encoding="latin-1") + HEATED_ONLY, encoding="latin-1")
    objects = idf.read_idf(path)
    assert model.cooled_zones(objects) == [
        "Perimeter_S",
        "Perimeter_E",
        "Perimeter_N",
        "Perimeter_W",
        "Core",
    ]
    with pytest.raises(InputError, match="give it alone"):
        model.load_zones(path, objects, ["all", "Core"], True, installation.VERSION)
    with pytest.raises(InputError, match="given twice"):
        model.load_zones(path, objects, ["Core", "core"], True, installation.VERSION)


ZONES = ["Perimeter_S", "Core"]


@pytest.mark.parametrize(
    "texts,flows",
    [
        (("sized",), {"Perimeter_S": None, "Core": None}),
        (("0.6",), {"Perimeter_S": 0.6, "Core": 0.6}),
        (("core=0.9",), {"Perimeter_S": None, "Core": 0.9}),
        (("Core=0.9", "0.6"), {"Perimeter_S": 0.6, "Core": 0.9}),  # a zone's own flow wins
        (("0.6", "Core=0.9"), {"Perimeter_S": 0.6, "Core": 0.9}),
    ],
)
def test_unit_flows_are_read_per_zone(texts, flows):
    assert coupled_run.unit_flows(texts, ZONES) == flows


@pytest.mark.parametrize(
    "text,words",
    [("big", "give sized, a flow"), ("-1", "above 0 kg/s"), ("Lobby=0.5", "not a coupled zone")],
)
def test_a_unit_flow_that_is_no_flow_is_refused(text, words):
    with pytest.raises(InputError, match=words):
        coupled_run.unit_flows((text,), ZONES)


@pytest.mark.parametrize(
    "climate,kept,cooling_day",
    [
        ("tampa", True, "Tampa Ann Clg .4% Condns DB=>MWB"),  # the model's own place: its own days
        ("chicago", False, "Chicago Ohare Intl Ap Ann Clg .4% Condns DB=>MWB"),
        ("golden", False, "Ann Clg .4% Condns DB=>MWB"),
    ],
)
def test_a_run_elsewhere_is_sized_on_that_weathers_design_days(climate, kept, cooling_day):
    energyplus = installation.find()
    weather = installation.resolve_weather(climate, energyplus)
    objects = idf.read_idf(FIVE_ZONES)
    sized, note = zone_sizing.design_days_for_weather(objects, weather)
    days = [o.name for o in idf.of_kind(sized, "SizingPeriod:DesignDay")]
    assert len(days) == 2
    assert (sized is objects) is kept
    assert any(cooling_day.lower() in d.lower() for d in days), days
    assert any("99.6%" in d for d in days), days
    assert bool(note) is not kept
    if note:
        assert weather.with_suffix(".ddy").name in note
