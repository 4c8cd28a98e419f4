"""--replace-hvac takes a zone's own HVAC out whole (its equipment and what it owns, or its own
air loop), touches nothing else, and refuses what it cannot take out cleanly."""

from pathlib import Path

import pytest

from quillmere_tools.eplus import hvac_removal, idd, idf, installation, look_ahead, model, simulate
from quillmere_tools.input_error import InputError

EXAMPLES = Path(__file__).resolve().parent.parent.parent.parent / "examples" / "energyplus"
FIVE_ZONES = EXAMPLES / "five_zone_office.idf"
ONE_ZONE = EXAMPLES / "office.idf"

# The Core's packaged single-zone loop in the five-zone example, object by object as the model
# is written: the zone's equipment, the terminal, the loop, its branch and outdoor-air system,
# coils and fan, four set-point managers, night cycle, system sizing, supply and return paths.
CORE_LOOP = [
    ("ZoneHVAC:EquipmentConnections", "Core"),
    ("ZoneHVAC:EquipmentList", "Core equipment"),
    ("ZoneHVAC:AirDistributionUnit", "Core diffuser unit"),
    ("AirTerminal:SingleDuct:ConstantVolume:NoReheat", "Core diffuser"),
    ("AirLoopHVAC", "Core PSZ"),
    ("BranchList", "Core PSZ branches"),
    ("Branch", "Core PSZ main branch"),
    ("AirLoopHVAC:OutdoorAirSystem", "Core outdoor air system"),
    ("AirLoopHVAC:ControllerList", "Core outdoor air controllers"),
    ("AirLoopHVAC:OutdoorAirSystem:EquipmentList", "Core outdoor air equipment"),
    ("OutdoorAir:Mixer", "Core outdoor air mixer"),
    ("OutdoorAir:NodeList", "Core outdoor air inlet"),
    ("Controller:OutdoorAir", "Core outdoor air controller"),
    ("CoilSystem:Cooling:DX", "Core DX cooling"),
    ("Coil:Cooling:DX:SingleSpeed", "Core DX coil"),
    ("Coil:Heating:Fuel", "Core furnace"),
    ("Fan:ConstantVolume", "Core supply fan"),
    ("SetpointManager:SingleZone:Reheat", "Core supply air temperature"),
    ("SetpointManager:MixedAir", "Core mixed air temperature"),
    ("SetpointManager:MixedAir", "Core cooling coil temperature"),
    ("SetpointManager:MixedAir", "Core heating coil temperature"),
    ("AvailabilityManagerAssignmentList", "Core PSZ availability"),
    ("AvailabilityManager:NightCycle", "Core night cycle"),
    ("Sizing:System", "Core PSZ"),
    ("AirLoopHVAC:SupplyPath", "Core supply path"),
    ("AirLoopHVAC:ZoneSplitter", "Core zone splitter"),
    ("AirLoopHVAC:ReturnPath", "Core return path"),
    ("AirLoopHVAC:ZoneMixer", "Core zone mixer"),
]
# What only the five loops use: gone once every zone's loop is.
SHARED_BY_THE_LOOPS = [
    ("Curve:Biquadratic", "DX capacity f(T)"),
    ("Curve:Biquadratic", "DX EIR f(T)"),
    ("Curve:Quadratic", "DX f(flow)"),
    ("Curve:Quadratic", "DX part load fraction"),
    ("Schedule:Compact", "HVAC operation"),
    ("Schedule:Compact", "Ventilation"),
    ("Schedule:Compact", "Always on"),
    ("ScheduleTypeLimits", "On off"),
]
ZONES = ["Perimeter_S", "Perimeter_E", "Perimeter_N", "Perimeter_W", "Core"]


@pytest.fixture(scope="module")
def dictionary():
    return idd.read_idd(installation.find().idd)


def _pairs(objects):
    return [(o.kind, o.name) for o in objects]


def test_a_zones_own_air_loop_goes_whole_and_nothing_else(dictionary):
    objects = idf.read_idf(FIVE_ZONES)
    kept, removal = hvac_removal.remove_zone_hvac(objects, FIVE_ZONES, "Core", dictionary)
    assert _pairs(removal.removed) == CORE_LOOP
    assert removal.loop == "Core PSZ"
    assert len(removal.notes) == len(CORE_LOOP)
    assert all(n.startswith("--replace-hvac: removed ") for n in removal.notes)
    assert "five_zone_office.idf:" in removal.notes[0]
    # everything else is the model's objects untouched, in their order
    assert [o for o in objects if o not in removal.removed] == kept
    assert ("Sizing:Zone", "Core") in _pairs(kept), "the zone's own sizing stays"
    for pair in SHARED_BY_THE_LOOPS:
        assert pair in _pairs(kept), "still used by the other loops"


def test_every_zones_loop_out_leaves_nothing_orphaned(dictionary):
    objects = idf.read_idf(FIVE_ZONES)
    removed = []
    for zone in ZONES:
        objects, removal = hvac_removal.remove_zone_hvac(objects, FIVE_ZONES, zone, dictionary)
        removed += _pairs(removal.removed)
    assert len(removed) == 5 * len(CORE_LOOP) + len(SHARED_BY_THE_LOOPS)
    for pair in SHARED_BY_THE_LOOPS:
        assert pair in removed
    kinds = {o.kind for o in objects}
    assert not kinds & {
        "AirLoopHVAC",
        "Branch",
        "Coil:Cooling:DX:SingleSpeed",
        "Fan:ConstantVolume",
    }
    # the schedules of the zones' gains and thermostats stay
    assert {"Occupancy", "Cooling set point", "Heating set point"} <= {
        o.name for o in idf.of_kind(objects, "Schedule:Compact")
    }


PTAC = """
ZoneHVAC:EquipmentConnections, Office, Office equipment, Office inlet, , Office air, Office return;
ZoneHVAC:EquipmentList, Office equipment, SequentialLoad, ZoneHVAC:PackagedTerminalAirConditioner, Office PTAC, 1, 1, , ;
ZoneHVAC:PackagedTerminalAirConditioner, Office PTAC, , Office return, Office inlet, OutdoorAir:Mixer,
  Office PTAC mixer, 0.5, 0.5, 0, No, 0.1, 0.1, 0, Fan:OnOff, Office PTAC fan, Coil:Heating:Electric,
  Office PTAC heater, Coil:Cooling:DX:SingleSpeed, Office PTAC coil, BlowThrough, PTAC fan mode;
OutdoorAir:Mixer, Office PTAC mixer, Office PTAC mixed, Office PTAC outdoor, Office PTAC relief, Office return;
OutdoorAir:NodeList, Office PTAC outdoor;
Fan:OnOff, Office PTAC fan, , 0.6, 500, 0.5, 0.9, 1, Office PTAC mixed, Office PTAC fan out;
Coil:Cooling:DX:SingleSpeed, Office PTAC coil, , 10000, 0.75, 3.5, 0.5, , , Office PTAC fan out,
  Office PTAC coil out, PTAC cap f(T), PTAC f(flow), PTAC cap f(T), PTAC f(flow), PTAC f(flow);
Coil:Heating:Electric, Office PTAC heater, , 1, 5000, Office PTAC coil out, Office inlet;
Curve:Biquadratic, PTAC cap f(T), 1, 0, 0, 0, 0, 0, 12, 26, 10, 46;
Curve:Quadratic, PTAC f(flow), 1, 0, 0, 0, 1.5;
Schedule:Compact, PTAC fan mode, Fraction, Through: 12/31, For: AllDays, Until: 24:00, 0;
"""


def test_replaced_equipment_takes_its_coils_fan_mixer_and_curves(dictionary, tmp_path):
    path = tmp_path / "ptac.idf"
    path.write_text(ONE_ZONE.read_text(encoding="latin-1") + PTAC, encoding="latin-1")
    objects = idf.read_idf(path)
    kept, removal = hvac_removal.remove_zone_hvac(objects, path, "Office", dictionary)
    assert sorted(_pairs(removal.removed)) == sorted(
        [
            ("ZoneHVAC:EquipmentConnections", "Office"),
            ("ZoneHVAC:EquipmentList", "Office equipment"),
            ("ZoneHVAC:PackagedTerminalAirConditioner", "Office PTAC"),
            ("OutdoorAir:Mixer", "Office PTAC mixer"),
            ("OutdoorAir:NodeList", "Office PTAC outdoor"),
            ("Fan:OnOff", "Office PTAC fan"),
            ("Coil:Cooling:DX:SingleSpeed", "Office PTAC coil"),
            ("Coil:Heating:Electric", "Office PTAC heater"),
            ("Curve:Biquadratic", "PTAC cap f(T)"),
            ("Curve:Quadratic", "PTAC f(flow)"),
            ("Schedule:Compact", "PTAC fan mode"),
        ]
    )
    # the Fraction limits are the gains' schedules' too
    assert ("ScheduleTypeLimits", "Fraction") in _pairs(kept)


SHARED_LOOP = FIVE_ZONES.read_text(encoding="latin-1").replace(
    "AirLoopHVAC:ZoneSplitter, Core zone splitter, Core demand inlet, Core terminal inlet;",
    "AirLoopHVAC:ZoneSplitter, Core zone splitter, Core demand inlet, Core terminal inlet, "
    "Perimeter_N terminal inlet;",
)
EMS = """
EnergyManagementSystem:Actuator, CoreFanFlow, Core supply fan, Fan, Fan Air Mass Flow Rate;
EnergyManagementSystem:Program, CoreFanLimit,
  SET x = 1,
  SET CoreFanFlow = 0.2;
"""
SPM_SHARED = """
SetpointManager:Scheduled, Two loops, Temperature, Always on, Both outlets;
NodeList, Both outlets, Core supply outlet, Perimeter_N supply outlet;
"""


@pytest.mark.parametrize(
    "name,text,words",
    [
        (
            "a loop that also serves another zone",
            SHARED_LOOP,
            ["'Core'", "2 zones on air loop 'Core PSZ'", "Core zone splitter", "'Perimeter_N'"],
        ),
        (
            "an EMS program acting on the removed fan",
            FIVE_ZONES.read_text(encoding="latin-1") + EMS,
            ["line 2 'SET CoreFanFlow = 0.2'", "CoreFanLimit", "'Core supply fan'"],
        ),
        (
            "a set-point manager on the removed loop and another",
            FIVE_ZONES.read_text(encoding="latin-1") + SPM_SHARED,
            ["NodeList 'Both outlets'", "'perimeter_n supply outlet'"],
        ),
    ],
)
def test_refused_naming_the_objects(dictionary, tmp_path, name, text, words):
    path = tmp_path / "model.idf"
    path.write_text(text, encoding="latin-1")
    with pytest.raises(InputError) as refused:
        hvac_removal.remove_zone_hvac(idf.read_idf(path), path, "Core", dictionary)
    message = str(refused.value)
    assert message.startswith(str(path) + ":")
    for word in words:
        assert word in message, (word, message)
    if "EMS" in name:
        line = text.splitlines().index("  SET CoreFanFlow = 0.2;") + 1
        assert message.startswith("%s:%d:" % (path, line))


def test_the_copy_without_a_zones_loop_runs_in_energyplus(dictionary, tmp_path):
    """With ideal loads in place of the zone's loop (as the reference run has), the other four
    loops run as before: 0 severe errors."""
    objects = idf.read_idf(FIVE_ZONES)
    kept, _ = hvac_removal.remove_zone_hvac(objects, FIVE_ZONES, "Perimeter_E", dictionary)
    for o in idf.of_kind(kept, "RunPeriod"):
        o.fields[1:7] = ["7", "10", "2001", "7", "10", "2001"]
    kept = look_ahead.reference_objects(kept, "Perimeter_E", *model.zone_nodes("Perimeter_E"))
    idf.write_idf(kept, tmp_path / "model.idf")
    energyplus = installation.find()
    done = simulate.run_energyplus(
        energyplus,
        tmp_path / "model.idf",
        installation.resolve_weather("tampa", energyplus),
        tmp_path,
    )
    assert done.returncode == 0 and done.err.completed
    assert done.err.severe == 0 and done.err.fatal == 0
