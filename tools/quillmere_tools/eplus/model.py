"""The user's model read, checked for what the coupling needs, and copied with the coupling added.

Checks, each an InputError naming the file and the line of the object concerned: the model is
for EnergyPlus 25.2; the zone exists (or, with no zone named, the model has exactly one zone
with a thermostat); the zone has a ZoneControl:Thermostat (the load request follows its
cooling set point); the zone has no equipment of its own, unless --replace-hvac removes it (hvac_removal.py:
the zone's equipment and everything it owns, or the zone's own air loop whole).
"""

from __future__ import annotations

from dataclasses import dataclass, field
from pathlib import Path
from typing import Optional

from quillmere_tools.eplus import hvac_removal, idf
from quillmere_tools.eplus.idd import Dictionary
from quillmere_tools.eplus.idf import IdfObject, make
from quillmere_tools.input_error import InputError, located

# Objects the command sets itself in the copy (the run's period, steps, outputs).
REPLACED_FOR_PERIOD = ("RunPeriod",)


@dataclass
class Model:
    path: Path  # the file as the user named it
    objects: list
    zone: str  # the zone's name as written in the model
    zone_line: int
    notes: list = field(default_factory=list)  # what the command changed, for the user
    zones: list = field(default_factory=list)  # every zone coupled, in order (zone is the first)
    removed: dict = field(default_factory=dict)  # zone -> the objects --replace-hvac took out


def zones_of(objects: list) -> list:
    return idf.of_kind(objects, "Zone")


def _thermostat_zones(objects: list) -> dict:
    """zone name (lower case) -> its ZoneControl:Thermostat; ZoneList names are expanded."""
    lists = {
        o.name.lower(): [f.lower() for f in o.fields[1:]] for o in idf.of_kind(objects, "ZoneList")
    }
    found = {}
    for o in idf.of_kind(objects, "ZoneControl:Thermostat"):
        target = o.field(1).lower()
        for zone in lists.get(target, [target]):
            found[zone] = o
    return found


def pick_zone(objects: list, path: Path, zone: Optional[str]) -> IdfObject:
    zones = zones_of(objects)
    if not zones:
        raise located(path, "has no Zone object")
    if zone is None:
        conditioned = [z for z in zones if z.name.lower() in _thermostat_zones(objects)]
        if len(conditioned) == 1:
            return conditioned[0]
        raise located(
            path,
            "has %d zones with a thermostat (%s); name the one the unit serves with --zone"
            % (len(conditioned), ", ".join(z.name for z in conditioned) or "none"),
        )
    for z in zones:
        if z.name.lower() == zone.lower():
            return z
    raise located(
        path, "has no zone %r; its zones are %s" % (zone, ", ".join(z.name for z in zones))
    )


def load(
    path: Path,
    objects: list,
    zone: Optional[str],
    replace_hvac: bool,
    version: tuple,
    dictionary: Optional[Dictionary] = None,
) -> Model:
    idf.check_version(objects, path, version)
    zone_object = pick_zone(objects, path, zone)
    name = zone_object.name
    if name.lower() not in _thermostat_zones(objects):
        raise located(
            path,
            "zone %r has no ZoneControl:Thermostat; the unit's load request follows the "
            "zone's cooling set point, so give the zone a thermostat" % name,
            zone_object.line,
        )
    notes: list = []
    connections, _equipment_list, items = idf.zone_equipment(objects, name)
    if connections is not None:
        if not replace_hvac:
            listed = ", ".join("%s %r" % item for item in items) or "no equipment listed"
            raise located(
                path,
                "zone %r already has equipment (ZoneHVAC:EquipmentConnections with %s) that would "
                "act beside the unit; remove it, or give --replace-hvac to take it out of the copy"
                % (name, listed),
                connections.line,
            )
        if dictionary is None:
            from quillmere_tools.eplus import idd, installation

            dictionary = idd.read_idd(installation.find().idd)
        objects, removal = hvac_removal.remove_zone_hvac(objects, path, name, dictionary)
        notes += removal.notes
        removed = removal.removed
    else:
        removed = []
    for o in idf.of_kind(objects, "ExternalInterface:FunctionalMockupUnitImport"):
        if o.field(2) not in ("", "0"):
            notes.append(
                "%s:%d: the model turns the FMU's LoggingOn on; the copy turns it off, because EnergyPlus "
                "25.2 crashes (signal 11) at the first fmiGetReal when an FMU logs with it on"
                % (path, o.line)
            )
            o.fields[2] = "0"
    return Model(path, objects, name, zone_object.line, notes, [name], {name: removed})


ALL_ZONES = "all"
COOLING_THERMOSTATS = (
    "thermostatsetpoint:dualsetpoint",
    "thermostatsetpoint:singlecooling",
    "thermostatsetpoint:singleheatingorcooling",
)


def cooled_zones(objects: list) -> list:
    """The zones whose thermostat has a cooling set point, in the model's order."""
    thermostats = _thermostat_zones(objects)
    found = []
    for z in zones_of(objects):
        t = thermostats.get(z.name.lower())
        if t is None:
            continue
        kinds = [f.lower() for f in t.fields[3::2]]
        if any(k in COOLING_THERMOSTATS for k in kinds):
            found.append(z.name)
    return found


def load_zones(
    path: Path,
    objects: list,
    zones: list,
    replace_hvac: bool,
    version: tuple,
    dictionary: Optional[Dictionary] = None,
) -> Model:
    """As `load`, for several zones (names, or ["all"]: every zone whose thermostat has a
    cooling set point), each checked and its HVAC taken out in turn."""
    idf.check_version(objects, path, version)
    if [z.lower() for z in zones] == [ALL_ZONES]:
        zones = cooled_zones(objects)
        if not zones:
            raise located(path, "--zone all: no zone has a thermostat with a cooling set point")
    elif ALL_ZONES in [z.lower() for z in zones]:
        raise InputError("--zone all names every cooled zone; give it alone")
    if len(zones) <= 1:
        return load(path, objects, zones[0] if zones else None, replace_hvac, version, dictionary)
    seen = set()
    model = None
    for zone in zones:
        if zone.lower() in seen:
            raise InputError("--zone %s is given twice" % zone)
        seen.add(zone.lower())
        one = load(path, objects, zone, replace_hvac, version, dictionary)
        objects = one.objects
        if model is None:
            model = one
        else:
            model.zones.append(one.zone)
            model.notes += one.notes
            model.removed.update(one.removed)
    model.objects = objects
    return model


# ZoneControl:Thermostat's set-point objects: their schedules' fields, and what each sets.
SETPOINT_SCHEDULES = {
    "thermostatsetpoint:singleheating": (("heating", 1),),
    "thermostatsetpoint:singlecooling": (("cooling", 1),),
    "thermostatsetpoint:singleheatingorcooling": (("heating and cooling", 1),),
    "thermostatsetpoint:dualsetpoint": (("heating", 1), ("cooling", 2)),
}


def thermostat_of(objects: list, zone: str) -> Optional[IdfObject]:
    """The zone's ZoneControl:Thermostat (through a ZoneList too), or None."""
    return _thermostat_zones(objects).get(zone.lower())


def thermostat_text(objects: list, zone: str) -> str:
    """The zone's thermostat as a modeller finds it in the model: "thermostat 'T' (control
    schedule 'C'; ThermostatSetpoint:DualSetpoint 'S': heating schedule 'H', cooling schedule
    'K')"."""
    thermostat = thermostat_of(objects, zone)
    if thermostat is None:
        return "no thermostat"
    parts = []
    fields = thermostat.fields
    for i in range(3, len(fields) - 1, 2):
        kind, name = fields[i], fields[i + 1]
        if not kind:
            continue
        setpoint = idf.find_named(objects, kind, name)
        schedules = []
        for role, index in SETPOINT_SCHEDULES.get(kind.lower(), ()):
            if setpoint is not None and setpoint.field(index):
                schedules.append("%s schedule '%s'" % (role, setpoint.field(index)))
        parts.append("%s '%s'%s" % (kind, name, ": " + ", ".join(schedules) if schedules else ""))
    return "thermostat '%s' (control schedule '%s'; %s)" % (
        thermostat.name,
        thermostat.field(2),
        "; ".join(parts),
    )


# Objects that name a file, and the field that does.
FILE_FIELDS = {"schedule:file": 2, "schedule:file:shading": 0}


def files_beside_model(objects: list, path: Path, notes: list) -> list:
    """Files the model names relative to itself (Schedule:File and the like), found where
    EnergyPlus finds them for the model itself, beside it: the copy runs in another folder, so
    it names them by their full path."""
    for o in objects:
        index = FILE_FIELDS.get(o.key)
        if index is None or len(o.fields) <= index or not o.fields[index]:
            continue
        named = Path(o.fields[index])
        beside = path.parent / named
        if named.is_absolute() or not beside.is_file():
            continue  # EnergyPlus looks in its own folders too, and says when it finds nothing
        full = str(beside.resolve())
        bad = sorted(set(full) & set(",;!"))
        if bad:
            raise located(
                path,
                "%s %r names %s, whose full path %s holds %s, which an IDF cannot hold; move the "
                "file to a folder without them" % (o.kind, o.name, named, full, " ".join(bad)),
                o.line,
            )
        o.fields[index] = full
    return objects


def zone_nodes(zone: str) -> tuple:
    return "%s Quillmere air node" % zone, "%s Quillmere return node" % zone


def set_steps_per_hour(objects: list, steps_per_hour: Optional[int]) -> tuple:
    """The model's Timestep set to steps_per_hour (or kept); returns (objects, steps per hour)."""
    current = idf.of_kind(objects, "Timestep")
    if steps_per_hour is None:
        value = int(float(current[0].field(0))) if current and current[0].field(0) else 6
        return objects, value
    kept = [o for o in objects if o.key != "timestep"]
    kept.append(make("Timestep", (steps_per_hour, "Number of Timesteps per Hour")))
    return kept, steps_per_hour


def set_period(objects: list, period: Optional[tuple], year: int = 2001) -> list:
    """The run period: the model's own (or a year when it has none), or the one given as
    ((month, day), (month, day)), on the calendar of `year` (calendar.py says which)."""
    if period is None and idf.of_kind(objects, "RunPeriod"):
        return objects
    (m1, d1), (m2, d2) = period if period is not None else ((1, 1), (12, 31))
    kept = [o for o in objects if o.key != "runperiod"]
    kept.append(
        make(
            "RunPeriod",
            ("Quillmere period", "Name"),
            (m1, "Begin Month"),
            (d1, "Begin Day of Month"),
            (year, "Begin Year"),
            (m2, "End Month"),
            (d2, "End Day of Month"),
            (year, "End Year"),
            ("", "Day of Week for Start Day"),
            ("No", "Use Weather File Holidays and Special Days"),
            ("No", "Use Weather File Daylight Saving Period"),
            ("No", "Apply Weekend Holiday Rule"),
            ("Yes", "Use Weather File Rain Indicators"),
            ("Yes", "Use Weather File Snow Indicators"),
        )
    )
    return kept


def simulation_control(objects: list) -> list:
    """The weather-file period only: the model's sizing calculations stay as they are, but its
    sizing periods are not simulated (they would step the FMU through design days too)."""
    controls = idf.of_kind(objects, "SimulationControl")
    if not controls:
        return objects + [
            make(
                "SimulationControl",
                ("No", "Do Zone Sizing Calculation"),
                ("No", "Do System Sizing Calculation"),
                ("No", "Do Plant Sizing Calculation"),
                ("No", "Run Simulation for Sizing Periods"),
                ("Yes", "Run Simulation for Weather File Run Periods"),
            )
        ]
    control = controls[0]
    while len(control.fields) < 5:
        control.fields.append("")
    control.fields[3], control.fields[4] = "No", "Yes"
    return objects


ESO_FIELD = 2  # "Output ESO" of OutputControl:Files
SQLITE_FIELD = 5  # "Output SQLite"


def output_files(objects: list, eso: bool) -> list:
    """EnergyPlus's SQLite output on (the tools read it), its eso file only when asked (the
    sql carries the same variables; a year of them is some 50 MB of text). The model's own
    OutputControl:Files keeps its other choices."""
    controls = idf.of_kind(objects, "OutputControl:Files")
    if not controls:
        return objects + [
            make(
                "OutputControl:Files",
                ("No", "Output CSV"),
                ("Yes", "Output MTR"),
                ("Yes" if eso else "No", "Output ESO"),
                ("Yes", "Output EIO"),
                ("Yes", "Output Tabular"),
                ("Yes", "Output SQLite"),
            )
        ]
    control = controls[0]
    while len(control.fields) <= SQLITE_FIELD:
        control.fields.append("")
    control.fields[ESO_FIELD] = "Yes" if eso else "No"
    control.fields[SQLITE_FIELD] = "Yes"
    return objects


def sqlite_output(objects: list) -> list:
    if idf.of_kind(objects, "Output:SQLite"):
        return objects
    return objects + [make("Output:SQLite", ("Simple", "Option Type"))]
