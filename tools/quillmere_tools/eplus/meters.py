"""The unit's electricity on EnergyPlus's meters.

EnergyPlus knows nothing of the FMU's power: without help its meters, its end-use tables and
any tariff of the model leave the unit out, and book the unit's cooling as the ideal-loads
duct's purchased District Cooling. Each zone's unit therefore gets an
EnergyManagementSystem:MeteredOutputVariable: its ElectricalPowerUse (kW) as energy per zone
step (J), resource Electricity, group HVAC, end use Cooling, subcategory "Quillmere unit". So
Electricity:Facility, Electricity:HVAC, Cooling:Electricity and the end-use tables hold the
units' electricity beside the model's other equipment.

The energy is set to 0 during warm-up days (Erl's WarmupFlag): the unit steps through them as
EnergyPlus repeats the first day, and its electricity there is no part of the run period. The
meters' run-period total then equals the units' own electricity summed over the run period's
zone steps (a test holds that to the rounding of the SQLite output).

The ideal-loads duct's own meters (DistrictCooling, DistrictHeating) carry what the duct
delivered: the unit's supply air in cooling and the model's heating set point in heating. They
are delivered thermal energy, not bought: DELIVERED_NOTE says so in the run folder.
"""

from __future__ import annotations

import sqlite3
from pathlib import Path

import numpy as np

from quillmere_tools.eplus.idf import IdfObject, make

SUBCATEGORY = "Quillmere unit"
ENERGY_VARIABLE = "QuillmereUnitEnergy"  # J of the zone step, an Erl global variable
METERED_NAME = "Quillmere unit electricity"
METERS = ("Electricity:Facility", "Cooling:Electricity", "Electricity:HVAC")
DELIVERED_NOTE = (
    "EnergyPlus's end-use tables of a coupled run: the units' electricity is under Cooling "
    "(Electricity, subcategory '%s'); the District Cooling and District Heating there are the "
    "ideal-loads duct's delivered thermal energy (the unit's supply air, and the model's heating "
    "to its set point), not purchased energy." % SUBCATEGORY
)


def metered_objects(power_erl: str) -> list:
    """The Erl global and the metered output variable of one zone's unit, whose power (kW) the
    Erl variable `power_erl` holds from the exchange on; the program lines that set it are
    `energy_lines`."""
    return [
        IdfObject("EnergyManagementSystem:GlobalVariable", [ENERGY_VARIABLE], 0),
        make(
            "EnergyManagementSystem:MeteredOutputVariable",
            (METERED_NAME, "Name"),
            (ENERGY_VARIABLE, "EMS Variable Name"),
            ("ZoneTimestep", "Update Frequency"),
            ("", "EMS Program or Subroutine Name"),
            ("Electricity", "Resource Type"),
            ("HVAC", "Group Type"),
            ("Cooling", "End-Use Category"),
            (SUBCATEGORY, "End-Use Subcategory"),
            ("J", "Units"),
        ),
    ]


def energy_lines(power_erl: str) -> list:
    """Erl lines that set the zone step's energy (J) from the unit's power (kW), 0 in warm-up."""
    return [
        "IF WarmupFlag == 1",
        "SET %s = 0" % ENERGY_VARIABLE,
        "ELSE",
        "SET %s = %s * 1000 * ZoneTimeStep * 3600" % (ENERGY_VARIABLE, power_erl),
        "ENDIF",
    ]


def meter_outputs() -> list:
    return [
        make("Output:Meter", (name, "Key Name"), ("Timestep", "Reporting Frequency"))
        for name in METERS
    ]


def run_period_totals(sql: Path, environment_type: int = 3) -> dict:
    """meter name -> its total (J) over the weather-file run period's zone steps, warm-up
    excluded, from an eplusout.sql (meters reported at Timestep)."""
    connection = sqlite3.connect("file:%s?mode=ro" % sql, uri=True)
    try:
        rows = connection.execute(
            "SELECT d.Name, SUM(r.Value) FROM ReportData r "
            "JOIN ReportDataDictionary d ON r.ReportDataDictionaryIndex = d.ReportDataDictionaryIndex "
            "JOIN Time t ON r.TimeIndex = t.TimeIndex "
            "JOIN EnvironmentPeriods e ON t.EnvironmentPeriodIndex = e.EnvironmentPeriodIndex "
            "WHERE d.IsMeter = 1 AND d.ReportingFrequency = 'Zone Timestep' "
            "AND e.EnvironmentType = ? AND (t.WarmupFlag = 0 OR t.WarmupFlag IS NULL) "
            "GROUP BY d.Name",
            (environment_type,),
        ).fetchall()
    finally:
        connection.close()
    return {name: float(total) for name, total in rows}


def end_uses(sql: Path) -> list:
    """(end use, electricity GJ, natural gas GJ, district cooling GJ, district heating GJ) of the
    annual end-use table, the rows with anything in them."""
    connection = sqlite3.connect("file:%s?mode=ro" % sql, uri=True)
    try:
        rows = connection.execute(
            "SELECT RowName, ColumnName, Value FROM TabularDataWithStrings "
            "WHERE ReportName = 'AnnualBuildingUtilityPerformanceSummary' AND TableName = 'End Uses'"
        ).fetchall()
    except sqlite3.Error:
        return []
    finally:
        connection.close()
    columns = ("Electricity", "Natural Gas", "District Cooling", "District Heating Water")
    table: dict = {}
    for row, column, value in rows:
        if column in columns:
            try:
                table.setdefault(row, {})[column] = float(value)
            except ValueError:
                pass
    out = []
    for row, cells in table.items():
        values = tuple(cells.get(c, 0.0) for c in columns)
        if any(v != 0.0 for v in values):
            out.append((row,) + values)
    return out


def end_use_text(sql: Path) -> str:
    rows = end_uses(sql)
    if not rows:
        return ""
    lines = [
        "| end use | electricity GJ | natural gas GJ | district cooling GJ (delivered) | district heating GJ (delivered) |",
        "|---|---|---|---|---|",
    ]
    for row in rows:
        lines.append("| %s | %.2f | %.2f | %.2f | %.2f |" % row)
    return "\n".join(lines) + "\n\n" + DELIVERED_NOTE + "\n"


def unit_energy_j(power_kw: np.ndarray, step_s: float) -> float:
    return float(np.nansum(power_kw)) * 1000.0 * step_s


def program_objects(power_erl: str) -> list:
    """The metered variable of one zone's unit and the program that fills it every zone step,
    at the calling point where the supply program reads the unit's outputs."""
    lines = energy_lines(power_erl)
    return metered_objects(power_erl) + [
        IdfObject(
            "EnergyManagementSystem:Program",
            ["QuillmereUnitMeter"] + lines,
            0,
            ["Name"] + ["" for _ in lines],
        ),
        make(
            "EnergyManagementSystem:ProgramCallingManager",
            ("QuillmereUnitMeterManager", "Name"),
            ("BeginTimestepBeforePredictor", "EnergyPlus Model Calling Point"),
            ("QuillmereUnitMeter", "Program Name 1"),
        ),
    ]
