"""The reference run, and the look-ahead of the zone's gains and set point it gives the load request.

The unit's answer to a request reaches the zone two zone steps after the request is formed
(load_request.py). What the zone's schedules will do in those steps (people arriving, lights
and plugs switched on, the cooling set point dropping from its set-up) is known before the run:
the command runs the model once with an ideal-loads system on the zone, held by the zone's own
thermostat (the reference run: the same copy, period, steps and weather, no FMU; a few seconds
for a year), and reads at every zone step of the run period the zone's convective internal gains
and its cooling set point. They are written into look_ahead.csv in the unit's run folder, one
row per zone step of the year from 1 January 00:00 (the steps of the run period from the
reference run, the others holding the period's first or last values):

    column 1: the gains of the step (W), column 2: the gains L steps later (W),
    column 3: the cooling set point L steps later (degC)

and three Schedule:File objects of the coupled model read them, one column each, without
interpolation and without the daylight-saving shift (the rows already stand at the reported
steps). They name the file without its folder: EnergyPlus finds it in its working folder, the
unit's run folder, and no character of the output folder's path can break the IDF. The load request reads them through EMS sensors (load_request.GAINS_REFERENCE,
GAINS_AHEAD, SETPOINT_AHEAD). Warm-up days repeat the first day of the period and read its rows.

The reference's gains differ from the coupled run's only where they depend on the zone (people
give off heat by the zone temperature, held at the set point in the reference): the request
adds the reference's change over the next L steps to the gains it measures.

The reference run also gives the zone air's heat capacity for the default gain, from
eplusout.eio: the zone's volume, its air capacitance multiplier and EnergyPlus's standard air
density at the site's elevation, with the specific heat of dry air.
"""

from __future__ import annotations

from dataclasses import dataclass
from pathlib import Path
from typing import Optional

import numpy as np

from quillmere_tools.eplus import idf, load_request, simulate
from quillmere_tools.eplus.coupling import ANY_NUMBER
from quillmere_tools.eplus.idf import make
from quillmere_tools.eplus.installation import EnergyPlus
from quillmere_tools.eplus.model import zone_nodes
from quillmere_tools.eplus.simulate import EnergyPlusRun, Series

FILE = "look_ahead.csv"
MODEL = "reference.idf"
EQUIPMENT = "Quillmere reference ideal loads"
STEPS_OF_YEAR_HOURS = 8760  # the run's calendar: 2001
GAINS = "Zone Total Internal Convective Heating Rate"
SETPOINT = "Zone Thermostat Cooling Setpoint Temperature"
HEATING_SETPOINT = "Zone Thermostat Heating Setpoint Temperature"
# dry air's specific heat, as EnergyPlus's psychrometrics give it at w = 0
AIR_CP_J_KG_K = 1004.84
# The schedules and their columns in FILE; the EMS sensor of each.
SCHEDULES = (
    ("Quillmere gains reference", 1, load_request.GAINS_REFERENCE),
    ("Quillmere gains ahead", 2, load_request.GAINS_AHEAD),
    ("Quillmere cooling set point ahead", 3, load_request.SETPOINT_AHEAD),
    ("Quillmere load ahead", 4, load_request.LOAD_AHEAD),
)
# The reference run's whole sensible load of a zone: its ideal loads' sensible cooling.
LOAD = "Zone Ideal Loads Zone Sensible Cooling Rate"


def reference_objects(objects: list, zone: str, air_node: str, return_node: str) -> list:
    """The prepared copy of the model with an ideal-loads system on the zone under its own
    thermostat, and the variables the look-ahead reads."""
    added = [
        make(
            "ZoneHVAC:IdealLoadsAirSystem",
            (EQUIPMENT, "Name"),
            ("", "Availability Schedule Name"),
            ("Quillmere reference inlet", "Zone Supply Air Node Name"),
        ),
        make(
            "ZoneHVAC:EquipmentList",
            ("Quillmere reference equipment", "Name"),
            ("SequentialLoad", "Load Distribution Scheme"),
            ("ZoneHVAC:IdealLoadsAirSystem", "Zone Equipment 1 Object Type"),
            (EQUIPMENT, "Zone Equipment 1 Name"),
            (1, "Zone Equipment 1 Cooling Sequence"),
            (1, "Zone Equipment 1 Heating or No-Load Sequence"),
            ("", "Zone Equipment 1 Sequential Cooling Fraction Schedule Name"),
            ("", "Zone Equipment 1 Sequential Heating Fraction Schedule Name"),
        ),
        make(
            "ZoneHVAC:EquipmentConnections",
            (zone, "Zone Name"),
            ("Quillmere reference equipment", "Zone Conditioning Equipment List Name"),
            ("Quillmere reference inlet", "Zone Air Inlet Node or NodeList Name"),
            ("", "Zone Air Exhaust Node or NodeList Name"),
            (air_node, "Zone Air Node Name"),
            (return_node, "Zone Return Air Node or NodeList Name"),
        ),
    ]
    wanted = [(zone, GAINS), (zone, SETPOINT), (zone, HEATING_SETPOINT)]
    added += [
        make(
            "Output:Variable",
            (k, "Key Value"),
            (v, "Variable Name"),
            ("Timestep", "Reporting Frequency"),
        )
        for k, v in wanted
    ]
    return list(objects) + added


@dataclass(frozen=True)
class ZoneAir:
    volume_m3: float
    capacitance_multiplier: float  # the model's ZoneCapacitanceMultiplier:ResearchSpecial, sensible
    density_kg_m3: float  # EnergyPlus's standard air density at the site's elevation

    @property
    def heat_capacity_j_k(self) -> float:
        return self.density_kg_m3 * self.volume_m3 * AIR_CP_J_KG_K * self.capacitance_multiplier


@dataclass
class Reference:
    """What the reference run gives the load request."""

    run: EnergyPlusRun
    series: Series
    air: ZoneAir


def run_reference(
    energyplus: EnergyPlus, objects: list, zone: str, weather: Path, folder: Path
) -> EnergyPlusRun:
    air, ret = zone_nodes(zone)
    idf.write_idf(
        reference_objects(objects, zone, air, ret),
        folder / MODEL,
        "! The reference run of quillmere-eplus: the model with ideal loads on zone %s\n" % zone,
    )
    return simulate.run_energyplus(energyplus, folder / MODEL, weather, folder)


def _records(eio_text: str, name: str) -> list:
    """The fields of the eio's data lines of one kind (not its "! <...>" header lines)."""
    found = []
    for line in eio_text.splitlines():
        fields = [f.strip() for f in line.split(",")]
        if fields[0] == name:
            found.append(fields)
    return found


def zone_air(eio_text: str, zone: str) -> ZoneAir:
    """A zone's air from EnergyPlus's eplusout.eio; ValueError when the zone is not listed."""
    # Zone Information, name, north axis, origin x, y, z, centroid x, y, z, type, multiplier, list
    # multiplier, min x, max x, min y, max y, min z, max z, ceiling height, volume, ...
    volumes = [
        float(f[19]) for f in _records(eio_text, "Zone Information") if f[1].upper() == zone.upper()
    ]
    if not volumes:
        raise ValueError("zone %r is not in the Zone Information of eplusout.eio" % zone)
    # Zone Volume Capacitance Multiplier, sensible, moisture, CO2, generic contaminant
    multipliers = [float(f[1]) for f in _records(eio_text, "Zone Volume Capacitance Multiplier")]
    # Site:Location, name, latitude, longitude, time zone, elevation, standard pressure, standard density
    densities = [float(f[-1]) for f in _records(eio_text, "Site:Location")]
    if not densities:
        raise ValueError("eplusout.eio has no Site:Location")
    return ZoneAir(volumes[0], multipliers[0] if multipliers else 1.0, densities[0])


def read_reference(run: EnergyPlusRun, zone: str) -> Reference:
    series = simulate.read_series(run.folder / "eplusout.sql")
    air = zone_air((run.folder / "eplusout.eio").read_text(encoding="latin-1"), zone)
    return Reference(run, series, air)


def year_hours(times: list) -> int:
    """Hours of the calendar year the run period starts in (8784 in a leap year)."""
    year = int(times[0][:4]) if times else 2001
    leap = year % 4 == 0 and (year % 100 != 0 or year % 400 == 0)
    return STEPS_OF_YEAR_HOURS + (24 if leap else 0)


def step_indices(times: list, step_s: float) -> np.ndarray:
    """Each step's position in its year (0: the step that starts on 1 January 00:00 of the year
    the run period starts in)."""
    start = np.datetime64("%s-01-01T00:00" % (times[0][:4] if times else "2001"))
    minutes = np.array(
        [(np.datetime64(t) - start) / np.timedelta64(1, "m") for t in times], dtype=float
    )
    return np.rint(minutes * 60.0 / step_s).astype(int)


def spans_one_year(times: list) -> bool:
    """False when the run period repeats a step of the calendar (a period longer than a year)."""
    return len(set(times)) == len(times)


def look_ahead_rows(
    times: list,
    step_s: float,
    gains_w: np.ndarray,
    setpoint_c: np.ndarray,
    lead: int,
    load_w: Optional[np.ndarray] = None,
) -> np.ndarray:
    """The rows of FILE: (steps of the year) x (gains now, gains `lead` steps later, set point
    `lead` steps later and, where load_w is given, the zone's whole sensible cooling load `lead`
    steps later: the ideal loads' sensible cooling of the reference run). Steps before the run
    period hold its first values, steps after it (and the look past its end) its last values."""
    steps = int(round(year_hours(times) * 3600.0 / step_s))
    index = step_indices(times, step_s)

    def on_year(values: np.ndarray) -> np.ndarray:
        known = np.full(steps, np.nan)
        known[index] = values
        first, last = index.min(), index.max()
        known[:first], known[last + 1 :] = values[np.argmin(index)], values[np.argmax(index)]
        # a step missing inside the period (none in EnergyPlus's output) holds the one before it
        for k in np.nonzero(np.isnan(known))[0]:
            known[k] = known[k - 1]
        return known

    gains, setpoint = (
        on_year(np.asarray(gains_w, dtype=float)),
        on_year(np.asarray(setpoint_c, dtype=float)),
    )
    ahead = lambda values: (
        np.concatenate([values[lead:], np.full(lead, values[-1])]) if lead else values
    )
    columns = [gains, ahead(gains), ahead(setpoint)]
    if load_w is not None:
        columns.append(ahead(on_year(np.nan_to_num(np.asarray(load_w, dtype=float)))))
    return np.column_stack(columns)


def write_rows(rows: np.ndarray, path: Path) -> None:
    with open(path, "w", encoding="ascii") as stream:
        for row in rows:
            stream.write(
                "%.3f,%.3f,%.4f" % tuple(row[:3]) + "".join(",%.3f" % v for v in row[3:]) + "\n"
            )


def schedule_objects(
    path: Path, step_s: float, hours: int = STEPS_OF_YEAR_HOURS, columns: int = 3
) -> list:
    """The Schedule:File objects that read FILE's first `columns` columns (`hours` of data: 8784
    for a leap year) and the EMS sensors of the load request on them. Their type limits are the
    coupling's (ANY_NUMBER, defined with the FMU's objects)."""
    objects = []
    for name, column, sensor in SCHEDULES[:columns]:
        objects.append(
            make(
                "Schedule:File",
                (name, "Name"),
                (ANY_NUMBER, "Schedule Type Limits Name"),
                (path.name, "File Name"),
                (column, "Column Number"),
                (0, "Rows to Skip at Top"),
                (hours, "Number of Hours of Data"),
                ("Comma", "Column Separator"),
                ("No", "Interpolate to Timestep"),
                (int(round(step_s / 60.0)), "Minutes per Item"),
                ("No", "Adjust Schedule for Daylight Savings"),
            )
        )
        objects.append(
            make(
                "EnergyManagementSystem:Sensor",
                (sensor, "Name"),
                (name, "Output:Variable or Output:Meter Index Key Name"),
                ("Schedule Value", "Output:Variable or Output:Meter Name"),
            )
        )
    return objects
