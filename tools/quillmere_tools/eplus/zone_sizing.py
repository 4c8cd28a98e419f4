"""Each zone's unit sized from the building: the member of the unit's family (unit/family.py,
what quillmere-scale-unit makes) whose rated sensible capacity covers the zone's design
sensible cooling load.

Where the design load comes from, in this order:

1. EnergyPlus's own zone sizing, where the model has a Sizing:Zone for the zone and design days
   (SizingPeriod:DesignDay): the reference run does the zone sizing calculation and its
   HVACSizingSummary table "Zone Sensible Cooling" gives the zone's "User Design Load" (the
   calculated load times the model's own sizing factor), the outdoor and indoor state at the
   peak and the "Minimum Outdoor Air Flow Rate" (the zone's design outdoor air);
2. otherwise the reference run's peak sensible cooling of the zone with ideal loads over the
   run period, times REFERENCE_MARGIN.

The unit's flow is then the design load times SIZING_MARGIN over the unit's rated sensible
capacity per kg/s (SYSTEM_INPUTS: rated capacity / rated flow): the unit is rated at a hotter
point with more outdoor air (37.78 degC, 45 %) than a design day has, and the margin covers the
pull-down from a night set-up, which a design day held at its set point does not see. The
minimum outdoor air is the zone's design outdoor air (EnergyPlus's minimum outdoor air flow at
the site's standard density); without zone sizing, the default unit's share of its flow
(DEFAULT_OUTDOOR_AIR_SHARE).

A choice is refused, in one line with its figures, when the unit's smallest compressor point at
the zone's design state is above the zone's design load (the compressor could only cycle) or
when the minimum outdoor air leaves no compressor point (every compressor point carries less
outdoor air than the minimum, so the unit never runs its compressor).
"""

from __future__ import annotations

import math
import sqlite3
from dataclasses import dataclass
from pathlib import Path
from typing import Optional

import numpy as np

from quillmere_tools.eplus import idf
from quillmere_tools.eplus.idf import make
from quillmere_tools.input_error import InputError
from quillmere_tools.unit import polynomial, rule

SIZING_MARGIN = 1.15  # the unit's rated sensible capacity over the zone's design load
REFERENCE_MARGIN = 1.15  # the design load over the reference run's peak, without zone sizing
DEFAULT_OUTDOOR_AIR_SHARE = 0.5 / 7.0  # the default unit's 0.5 kg/s of its 7 kg/s
ZONE_TABLE = "Zone Sensible Cooling"
REPORT = "HVACSizingSummary"


@dataclass(frozen=True)
class ZoneDesign:
    """A zone's design cooling, and what it comes from."""

    zone: str
    sensible_w: float
    outdoor_air_kg_s: Optional[float]  # None: the zone's design outdoor air is unknown
    outdoor_c: float
    outdoor_w: float
    indoor_c: float
    indoor_w: float
    source: str


def has_zone_sizing(objects: list, zone: str) -> bool:
    """True when the model sizes this zone itself: a Sizing:Zone (of the zone or a ZoneList
    holding it) and at least one cooling design day."""
    lists = {
        o.name.lower(): [f.lower() for f in o.fields[1:]] for o in idf.of_kind(objects, "ZoneList")
    }
    sized = False
    for s in idf.of_kind(objects, "Sizing:Zone"):
        target = s.field(0).lower()
        if zone.lower() in lists.get(target, [target]):
            sized = True
    days = [
        d for d in idf.of_kind(objects, "SizingPeriod:DesignDay") if "summer" in d.field(3).lower()
    ]
    return sized and bool(days or idf.of_kind(objects, "SizingPeriod:WeatherFileDays"))


def for_zone_sizing(objects: list) -> list:
    """The reference copy with EnergyPlus's zone sizing on and its sizing tables in the SQLite
    output (the model's sizing periods themselves are not simulated, as in every run here)."""
    objects = [o for o in objects]
    control = idf.of_kind(objects, "SimulationControl")
    if control:
        while len(control[0].fields) < 5:
            control[0].fields.append("")
        control[0].fields[0] = "Yes"
    for o in idf.of_kind(objects, "Output:SQLite"):
        o.fields[0] = "SimpleAndTabular"
    if not any(
        f.lower()
        in ("allsummary", "hvacsizingsummary", "allsummaryandmonthly", "allsummaryandsizingperiod")
        for o in idf.of_kind(objects, "Output:Table:SummaryReports")
        for f in o.fields
    ):
        objects.append(make("Output:Table:SummaryReports", ("HVACSizingSummary", "Report 1 Name")))
    return objects


def read_zone_sizing(sql: Path, density_kg_m3: float) -> dict:
    """zone (upper case) -> ZoneDesign from the "Zone Sensible Cooling" sizing table of an
    eplusout.sql; {} when the table is not there."""
    connection = sqlite3.connect("file:%s?mode=ro" % sql, uri=True)
    try:
        rows = connection.execute(
            "SELECT RowName, ColumnName, Value FROM TabularDataWithStrings "
            "WHERE ReportName = ? AND TableName = ?",
            (REPORT, ZONE_TABLE),
        ).fetchall()
    except sqlite3.Error:
        return {}
    finally:
        connection.close()
    table: dict = {}
    for row, column, value in rows:
        table.setdefault(row.strip().upper(), {})[column.strip()] = value.strip()
    found = {}
    for zone, cells in table.items():
        try:
            number = lambda name: float(cells[name])
            design = ZoneDesign(
                zone,
                number("User Design Load"),
                number("Minimum Outdoor Air Flow Rate") * density_kg_m3,
                number("Outdoor Temperature at Peak Load"),
                number("Outdoor Humidity Ratio at Peak Load"),
                number("Indoor Temperature at Peak Load"),
                number("Indoor Humidity Ratio at Peak Load"),
                "EnergyPlus's zone sizing (%s, peak %s)"
                % (
                    cells.get("Design Day Name", "?"),
                    cells.get("Date/Time Of Peak {TIMESTAMP}", "?"),
                ),
            )
        except (KeyError, ValueError):
            continue
        if design.sensible_w > 0.0:
            found[zone] = design
    return found


def reference_peak(
    zone: str,
    times: list,
    sensible_w: np.ndarray,
    outdoor_c: np.ndarray,
    outdoor_w: np.ndarray,
    indoor_c: np.ndarray,
    indoor_w: np.ndarray,
) -> ZoneDesign:
    """The design from the reference run's peak sensible cooling (W) of the zone."""
    k = int(np.nanargmax(sensible_w))
    return ZoneDesign(
        zone.upper(),
        float(sensible_w[k]) * REFERENCE_MARGIN,
        None,
        float(outdoor_c[k]),
        float(outdoor_w[k]),
        float(indoor_c[k]),
        float(indoor_w[k]),
        "the reference run's peak sensible cooling %.0f W at %s x %g (no zone sizing in the model)"
        % (float(sensible_w[k]), times[k], REFERENCE_MARGIN),
    )


@dataclass(frozen=True)
class UnitChoice:
    """The unit a zone gets."""

    zone: str
    design: Optional[ZoneDesign]
    flow_kg_s: float
    rated_capacity_kw: float  # the unit's rated sensible capacity at this flow
    min_outdoor_air_kg_s: float
    flow_source: str
    outdoor_air_source: str
    smallest_compressor_kw: float = math.nan  # at the zone's design state
    scaled: bool = True  # the family member of this flow (False: the unit as given)

    def row(self) -> list:
        d = self.design
        return [
            self.zone,
            d.sensible_w / 1000.0 if d else math.nan,
            self.flow_kg_s,
            self.rated_capacity_kw,
            self.min_outdoor_air_kg_s,
            self.smallest_compressor_kw,
            self.flow_source,
            self.outdoor_air_source,
        ]


HEADERS = [
    "zone",
    "design sensible kW",
    "unit flow kg/s",
    "rated sensible kW",
    "min outdoor air kg/s",
    "smallest compressor point kW",
    "unit flow from",
    "outdoor air from",
]


def choose(
    zone: str,
    design: Optional[ZoneDesign],
    rated_flow_kg_s: float,
    rated_capacity_kw: float,
    unit_flow_kg_s: Optional[float] = None,
    min_outdoor_air_kg_s: Optional[float] = None,
) -> UnitChoice:
    """The zone's unit: the family member sized to the design (or of the flow given), with the
    zone's design outdoor air (or the minimum given)."""
    per_flow = rated_capacity_kw / rated_flow_kg_s
    if unit_flow_kg_s is not None:
        flow, flow_source = unit_flow_kg_s, "--unit-flow"
    elif design is not None:
        flow = design.sensible_w / 1000.0 * SIZING_MARGIN / per_flow
        flow_source = "%s x %g / %.3f kW per kg/s rated" % (
            "design %.2f kW" % (design.sensible_w / 1000.0),
            SIZING_MARGIN,
            per_flow,
        )
    else:
        raise InputError("zone %r: no design load to size its unit from; give --unit-flow" % zone)
    if min_outdoor_air_kg_s is not None:
        outdoor, outdoor_source = min_outdoor_air_kg_s, "--min-outdoor-air"
    elif design is not None and design.outdoor_air_kg_s is not None:
        outdoor, outdoor_source = design.outdoor_air_kg_s, "the zone's design outdoor air"
    else:
        outdoor = flow * DEFAULT_OUTDOOR_AIR_SHARE
        outdoor_source = "%.3f of the unit's flow (as the default unit's 0.5 of 7 kg/s)" % (
            DEFAULT_OUTDOOR_AIR_SHARE
        )
    return UnitChoice(zone, design, flow, per_flow * flow, outdoor, flow_source, outdoor_source)


def compressor_points(
    points_x: tuple,
    points_y: tuple,
    curves,
    compressor_modes: tuple,
    choice: UnitChoice,
) -> np.ndarray:
    """The sensible capacities (kW) at the zone's design state of every compressor point the
    unit may choose with this choice's flow and minimum outdoor air (ventilation test passed,
    supply above the unit's 8 degC floor); `curves(mode)` gives a mode's supply-temperature
    coefficients."""
    d = choice.design
    found = []
    for mode in compressor_modes:
        x = np.asarray(points_x[mode], dtype=float)
        y = np.asarray(points_y[mode], dtype=float)
        flow = choice.flow_kg_s * x
        ventilated = choice.min_outdoor_air_kg_s < flow * y
        if d is None or not np.any(ventilated):
            continue
        n = len(x)
        supply = polynomial.evaluate(
            curves(mode),
            [
                np.full(n, d.outdoor_c),
                np.full(n, d.outdoor_w),
                np.full(n, d.indoor_c),
                np.full(n, d.indoor_w),
                x,
                y,
            ],
        )
        capacity = rule.AIR_SPECIFIC_HEAT * flow * (d.indoor_c - supply)
        usable = ventilated & (supply > rule.MIN_SUPPLY_AIR_TEMP_C) & (capacity > 0.0)
        found.append(capacity[usable])
    return np.concatenate(found) if found else np.zeros(0)


def check(choice: UnitChoice, capacities_kw: np.ndarray, ventilated_any: bool) -> UnitChoice:
    """The choice with its smallest compressor point; InputError with the figures when the unit
    cannot serve the zone."""
    if not ventilated_any:
        raise InputError(
            "zone %r: a minimum outdoor air of %.3f kg/s leaves the %.3f kg/s unit no compressor "
            "point (every compressor point carries less outdoor air); give a larger --unit-flow or a "
            "smaller --min-outdoor-air"
            % (choice.zone, choice.min_outdoor_air_kg_s, choice.flow_kg_s)
        )
    smallest = float(np.min(capacities_kw)) if len(capacities_kw) else math.nan
    if choice.design is not None and smallest * 1000.0 > choice.design.sensible_w:
        raise InputError(
            "zone %r: the %.3f kg/s unit's smallest compressor point gives %.2f kW at the zone's "
            "design state, above its design sensible load of %.2f kW; give a smaller --unit-flow"
            % (choice.zone, choice.flow_kg_s, smallest, choice.design.sensible_w / 1000.0)
        )
    return UnitChoice(**{**choice.__dict__, "smallest_compressor_kw": smallest})


def ventilated_compressor_point(
    points_x: tuple, points_y: tuple, compressor_modes: tuple, choice: UnitChoice
) -> bool:
    """True when some compressor point carries more than the minimum outdoor air."""
    for mode in compressor_modes:
        x = np.asarray(points_x[mode], dtype=float)
        y = np.asarray(points_y[mode], dtype=float)
        if np.any(choice.min_outdoor_air_kg_s < choice.flow_kg_s * x * y):
            return True
    return False


def table(choices: list) -> str:
    """The sizing table, Markdown."""
    lines = ["| " + " | ".join(HEADERS) + " |", "|" + "---|" * len(HEADERS)]
    for c in choices:
        cells = []
        for value in c.row():
            cells.append("%.3f" % value if isinstance(value, float) else str(value))
        lines.append("| " + " | ".join(cells) + " |")
    for c in choices:
        if c.design is not None:
            lines.append("")
            lines.append("%s: design load from %s" % (c.zone, c.design.source))
    return "\n".join(lines) + "\n"


COOLING_DAY = "Ann Clg .4% Condns DB=>MWB"
HEATING_DAY = "Ann Htg 99.6% Condns DB"
LOCATION_TOLERANCE_DEG = 1.0


def _epw_location(weather: Path) -> Optional[tuple]:
    try:
        with open(weather, encoding="latin-1") as stream:
            fields = stream.readline().split(",")
        return float(fields[6]), float(fields[7])
    except (OSError, IndexError, ValueError):
        return None


def design_days_for_weather(objects: list, weather: Path) -> tuple:
    """(objects, note): where the model's Site:Location is more than a degree from the weather
    file's and a .ddy of the weather file lies beside it (as the package's TMY3 files have), the
    reference run's zone sizing uses that .ddy's annual 0.4 % cooling and 99.6 % heating design
    days instead of the model's (EnergyPlus would size a Chicago run on the model's Tampa days);
    note says so ("" when the model's own are kept)."""
    site = idf.of_kind(objects, "Site:Location")
    where = _epw_location(weather)
    ddy = Path(weather).with_suffix(".ddy")
    if not site or where is None or not ddy.is_file():
        return objects, ""
    try:
        latitude, longitude = float(site[0].field(1)), float(site[0].field(2))
    except ValueError:
        return objects, ""
    if (
        abs(latitude - where[0]) <= LOCATION_TOLERANCE_DEG
        and abs(longitude - where[1]) <= LOCATION_TOLERANCE_DEG
    ):
        return objects, ""
    days = [
        d
        for d in idf.of_kind(idf.read_idf(ddy), "SizingPeriod:DesignDay")
        if COOLING_DAY in d.name or HEATING_DAY in d.name
    ]
    if len(days) != 2:
        return objects, ""
    kept = [o for o in objects if o.key != "sizingperiod:designday"]
    note = (
        "sizing: the model's design days are for %s (%.2f, %.2f), the weather for (%.2f, %.2f): the "
        "zones are sized on %s's %s and %s design days"
        % (
            site[0].name,
            latitude,
            longitude,
            where[0],
            where[1],
            ddy.name,
            COOLING_DAY,
            HEATING_DAY,
        )
    )
    return kept + days, note
