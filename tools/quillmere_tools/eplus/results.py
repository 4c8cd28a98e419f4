"""A coupled run's results from EnergyPlus's own outputs: the step table and summary that
quillmere-run writes (run/results.py), and the figures that compare runs on one building.

Everything is read from the variables reported at every zone step of the weather-file run
period (simulate.read_series); warm-up days never enter. The unit's electricity is the sum of
its own ElectricalPowerUse over those steps: EnergyPlus's meters and its summary tables add
the warm-up days' electricity of an FMU-driven schedule to the first hour of the run period.

Each row of the step table is one zone step, at its start. The unit's outputs in a row are
those EnergyPlus applied during that step (the unit made them at the exchange of the step
before, from the zone state at the end of the step before that: see load_request.py).
"""

from __future__ import annotations

import math
from dataclasses import dataclass, field
from typing import Optional

import numpy as np

from quillmere_tools.eplus import coupling
from quillmere_tools.eplus.simulate import Series
from quillmere_tools.run.engine import (
    UNMET_MARGIN_K,
    RunOptions,
    RunResult,
    StepTable,
    ZoneOptions,
    ZoneText,
    load_status,
    mode_label,
    summarize,
)

RH_LIMIT_PCT = 60.0
MONTHS = ("Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec")
# What the figures of a coupled run (and of a peer's) count, in the summaries' words.
OCCUPANCY_RULE = "where any People object of the zone has its schedule above zero"
HEATING_SOURCE = "heat EnergyPlus's ideal heater delivered to the thermostat's heating set point"
LATENT_BASIS = "the zone's latent cooling as EnergyPlus counts it"
COOLING_SETPOINT = "Zone Thermostat Cooling Setpoint Temperature"
HEATING_SETPOINT = "Zone Thermostat Heating Setpoint Temperature"
IDEAL_HEATING = "Zone Ideal Loads Zone Sensible Heating Rate"
IDEAL_LATENT = "Zone Ideal Loads Zone Latent Cooling Rate"


def zone_columns(series: Series, zone: str, heater: str) -> dict:
    """The building's own columns of a run, step by step: occupied (OCCUPANCY_RULE), the
    cooling and heating set points in force (the thermostat's, as EnergyPlus reports them),
    the heat the ideal heater `heater` delivered (W) and the latent cooling its duct delivered
    (W, LATENT_BASIS; 0 where EnergyPlus did not report it)."""
    z = lambda name: column_or_nan(series, zone, name)
    return {
        "occupied": z("Zone People Occupant Count") > 0.0,
        "cooling_setpoint": z(COOLING_SETPOINT),
        "heating_setpoint": z(HEATING_SETPOINT),
        "heating": np.nan_to_num(column_or_nan(series, heater, IDEAL_HEATING)),
        "latent": np.nan_to_num(column_or_nan(series, heater, IDEAL_LATENT)),
    }


def zone_figures(
    temp: np.ndarray,
    rh: np.ndarray,
    occupied: np.ndarray,
    cooling_setpoint: np.ndarray,
    heating_setpoint: np.ndarray,
    heating_w: np.ndarray,
    step_h: float,
) -> dict:
    """The zone's figures, each step against the set points in force in it (RunSummary's
    names): hours above the cooling set point + 0.5 K, below the heating set point - 0.5 K,
    their sum (the unmet hours), the heater's thermal energy and hours, occupied hours above
    60 % RH."""
    above = temp > cooling_setpoint + UNMET_MARGIN_K
    below = temp < heating_setpoint - UNMET_MARGIN_K
    hours = lambda mask: float(np.count_nonzero(mask)) * step_h
    return {
        "hours_above_cooling_setpoint": hours(above),
        "hours_below_heating_setpoint": hours(below),
        "unmet_hours": hours(above) + hours(below),
        "heating_energy_kwh": float(np.sum(heating_w)) * step_h / 1000.0,
        "heating_hours": hours(heating_w > 0.0),
        "occupied_hours_above_60_rh": hours(occupied & (rh > RH_LIMIT_PCT)),
    }


def column_or_nan(series: Series, key: str, name: str) -> np.ndarray:
    """The output variable `name` of `key` over the run, NaN throughout where EnergyPlus did not
    report it."""
    if series.has(key, name):
        return series.get(key, name)
    return np.full(len(series.times), np.nan)


def unit_output(series: Series, name: str) -> np.ndarray:
    return column_or_nan(series, "EMS", coupling.output_report(name))


def step_table(series: Series, zone: str) -> StepTable:
    """quillmere-run's step table from a coupled run's reported variables."""
    n = len(series.times)
    env = lambda name: column_or_nan(series, "Environment", name)
    z = lambda name: column_or_nan(series, zone, name)
    mode = np.rint(np.nan_to_num(unit_output(series, "FMUmode"), nan=-1.0)).astype(int)
    running = mode >= 0
    flow = unit_output(series, "SupplyAirMassFlow")
    supply_t = np.where(running, unit_output(series, "SupplyAirTemp"), np.nan)
    supply_rh = np.where(running, unit_output(series, "SupplyAirRelHum"), np.nan)
    pressure = env("Site Outdoor Air Barometric Pressure")
    supply_w = np.where(
        running, _humidity_ratio(supply_t, np.minimum(supply_rh, 100.0), pressure), np.nan
    )
    zone_w = z("Zone Air Humidity Ratio")
    altitude = np.radians(env("Site Solar Altitude Angle"))
    ghi = env("Site Direct Solar Radiation Rate per Area") * np.maximum(
        np.sin(altitude), 0.0
    ) + env("Site Diffuse Solar Radiation Rate per Area")
    load = column_or_nan(series, "EMS", coupling.REQUEST_VARIABLE)
    q = unit_output(series, "QSensible")
    building = zone_columns(series, zone, coupling.EQUIPMENT)
    hours = np.array([_hour_of_year(t) for t in series.times])
    columns = {
        "time_s": np.arange(n) * series.step_s,
        "hour_of_year": hours,
        "outdoor_temp": env("Site Outdoor Air Drybulb Temperature"),
        "outdoor_rh": env("Site Outdoor Air Relative Humidity"),
        "pressure": pressure,
        "ghi": ghi,
        "zone_temp": z("Zone Mean Air Temperature"),
        "zone_rh": z("Zone Air Relative Humidity"),
        "zone_w": zone_w,
        "internal_gain": z("Zone Total Internal Convective Heating Rate"),
        "solar_gain": z("Enclosure Windows Total Transmitted Solar Radiation Rate"),
        "latent_gain": z("Zone Total Internal Latent Gain Rate"),
        "occupied": building["occupied"].astype(int),
        "cooling_setpoint": building["cooling_setpoint"],
        "heating_setpoint": building["heating_setpoint"],
        "SensibleLoad": load,
        "QSensible": q,
        "heating": building["heating"],
        "SupplyAirMassFlow": flow,
        "SupplyAirTemp": supply_t,
        "SupplyAirRelHum": supply_rh,
        "supply_w": supply_w,
        "VentilationAir": unit_output(series, "VentilationAir"),
        "FMUmode": mode,
        "ElectricalPowerUse": unit_output(series, "ElectricalPowerUse"),
        "latent_removed": building["latent"],
    }
    texts = {
        "time": np.array(series.times, dtype=object),
        "load_status": np.array([load_status(r, d) for r, d in zip(load, q)], dtype=object),
        "unit_console": np.array([""] * n, dtype=object),
    }
    return StepTable({**columns, **texts})


def _hour_of_year(iso: str) -> float:
    moment = np.datetime64(iso)
    start = np.datetime64(iso[:4] + "-01-01T00:00")
    return float((moment - start) / np.timedelta64(1, "m")) / 60.0


def _humidity_ratio(temp_c: np.ndarray, rh_pct: np.ndarray, pressure_pa: np.ndarray) -> np.ndarray:
    """Humidity ratio from dry-bulb and relative humidity (saturation pressure as EnergyPlus's
    PsyPsatFnTemp does above 0 degC to within 0.1 %: the Hyland-Wexler form over water)."""
    t = temp_c + 273.15
    with np.errstate(invalid="ignore", divide="ignore"):
        ln_p = (
            -5.8002206e3 / t
            + 1.3914993
            - 4.8640239e-2 * t
            + 4.1764768e-5 * t**2
            - 1.4452093e-8 * t**3
            + 6.5459673 * np.log(t)
        )
        p_w = rh_pct / 100.0 * np.exp(ln_p)
        return 0.621945 * p_w / (pressure_pa - p_w)


@dataclass
class BuildingFigures:
    """One run's figures on the building, the same for the unit and for a DX peer."""

    label: str
    electricity_kwh: float
    peak_kw: float
    peak_time: str
    occupied_hours_above: float  # occupied hours above the cooling set point in force + 0.5 K
    unmet_hours: float  # hours above the cooling + 0.5 K or below the heating set point - 0.5 K
    hours_above: float  # hours above the cooling set point in force + 0.5 K
    hours_below: float  # hours below the heating set point in force - 0.5 K
    occupied_hours_humid: float  # occupied hours above 60 % relative humidity (OCCUPANCY_RULE)
    starts_per_day: (
        float  # compressor starts (unit: into a compressor mode; peer: coil from off to on)
    )
    starts: int
    sensible_kwh: float  # sensible cooling EnergyPlus counts delivered to the zone
    latent_kwh: float  # latent cooling EnergyPlus counts delivered to the zone (LATENT_BASIS)
    heating_kwh: float  # heat the ideal heater delivered (the same ideal heater on every side)
    rms_step_k: float  # zone temperature's step-to-step RMS change, occupied steps
    outdoor_air_kg: float  # outdoor air brought in, kg
    wall_s: float
    hours: float
    mode_hours: dict = field(default_factory=dict)
    extra: dict = field(default_factory=dict)

    def row(self) -> list:
        return [
            self.label,
            self.electricity_kwh,
            self.peak_kw,
            self.unmet_hours,
            self.hours_above,
            self.hours_below,
            self.occupied_hours_above,
            self.occupied_hours_humid,
            self.starts_per_day,
            self.sensible_kwh,
            self.latent_kwh,
            self.heating_kwh,
            self.outdoor_air_kg / 1000.0,
            self.rms_step_k,
            self.wall_s,
        ]


HEADERS = [
    "run",
    "electricity kWh",
    "peak kW",
    "unmet h",
    "h above cooling SP + 0.5 K",
    "h below heating SP - 0.5 K",
    "occupied h above cooling SP + 0.5 K",
    "occupied h >60 % RH",
    "starts/day",
    "sensible kWh",
    "latent kWh",
    "heating kWh (thermal)",
    "outdoor air t",
    "RMS step K",
    "wall s",
]


def building_figures(
    label: str,
    series: Series,
    zone: str,
    equipment: str,
    power_kw: np.ndarray,
    on: np.ndarray,
    outdoor_air_kg_s: np.ndarray,
    wall_s: float,
) -> BuildingFigures:
    step_h = series.step_s / 3600.0
    z = lambda name: column_or_nan(series, zone, name)
    temp = z("Zone Mean Air Temperature")
    building = zone_columns(series, zone, equipment)
    occupied = building["occupied"]
    figures = zone_figures(
        temp,
        z("Zone Air Relative Humidity"),
        occupied,
        building["cooling_setpoint"],
        building["heating_setpoint"],
        building["heating"],
        step_h,
    )
    above = temp > building["cooling_setpoint"] + UNMET_MARGIN_K
    peak = int(np.nanargmax(power_kw)) if len(power_kw) else 0
    starts = int(np.count_nonzero(on[1:] & ~on[:-1])) + int(bool(len(on) and on[0]))
    days = len(temp) * step_h / 24.0
    d_temp = np.diff(temp)
    both = occupied[1:] & occupied[:-1]
    rms = float(np.sqrt(np.mean(d_temp[both] ** 2))) if np.any(both) else math.nan
    e = lambda name: float(np.nansum(column_or_nan(series, equipment, name))) * step_h / 1000.0
    months = np.array([int(t[5:7]) for t in series.times], dtype=int)
    monthly = {
        MONTHS[m - 1]: (
            float(np.nansum(power_kw[months == m])) * step_h,
            float(np.sum(building["heating"][months == m])) * step_h / 1000.0,
        )
        for m in sorted(set(months.tolist()))
    }
    return BuildingFigures(
        label=label,
        electricity_kwh=float(np.nansum(power_kw)) * step_h,
        peak_kw=float(power_kw[peak]),
        peak_time=series.times[peak] if series.times else "",
        occupied_hours_above=float(np.count_nonzero(above & occupied)) * step_h,
        unmet_hours=figures["unmet_hours"],
        hours_above=figures["hours_above_cooling_setpoint"],
        hours_below=figures["hours_below_heating_setpoint"],
        occupied_hours_humid=figures["occupied_hours_above_60_rh"],
        starts_per_day=starts / days if days > 0 else 0.0,
        starts=starts,
        sensible_kwh=e("Zone Ideal Loads Zone Sensible Cooling Rate")
        if series.has(equipment, "Zone Ideal Loads Zone Sensible Cooling Rate")
        else float(np.nansum(column_or_nan(series, zone, "Zone Air System Sensible Cooling Rate")))
        * step_h
        / 1000.0,
        latent_kwh=float(np.sum(building["latent"])) * step_h / 1000.0,
        heating_kwh=figures["heating_energy_kwh"],
        rms_step_k=rms,
        outdoor_air_kg=float(np.nansum(outdoor_air_kg_s)) * series.step_s,
        wall_s=wall_s,
        hours=len(temp) * step_h,
        extra={"monthly": monthly},
    )


def unit_figures(
    series: Series, zone: str, steps: StepTable, names: list, compressor_modes: tuple, wall_s: float
) -> BuildingFigures:
    mode = steps["FMUmode"]
    on = np.isin(mode, np.array(compressor_modes, dtype=int))
    figures = building_figures(
        "Quillmere",
        series,
        zone,
        coupling.EQUIPMENT,
        steps["ElectricalPowerUse"],
        on,
        steps["VentilationAir"],
        wall_s,
    )
    step_h = series.step_s / 3600.0
    figures.mode_hours = {
        mode_label(m, names): float(np.count_nonzero(mode == m)) * step_h
        for m in [-1] + list(range(len(names)))
    }
    figures.extra["unit sensible kWh (cp 1.0)"] = (
        float(-np.nansum(steps["QSensible"])) * step_h / 1000.0
    )
    return figures


def comparison_text(rows: list, zones: Optional[list] = None) -> str:
    """A Markdown table of BuildingFigures, with a column after the run naming each row's zone
    (or "building") when zones are given."""
    headers = HEADERS[:1] + (["zone"] if zones else []) + HEADERS[1:]
    lines = ["| " + " | ".join(headers) + " |", "|" + "---|" * len(headers)]
    for k, f in enumerate(rows):
        cells = [f.label] + ["%.1f" % v if isinstance(v, float) else str(v) for v in f.row()[1:]]
        cells[HEADERS.index("RMS step K")] = "%.3f" % f.rms_step_k
        cells[HEADERS.index("starts/day")] = "%.2f" % f.starts_per_day
        lines.append(
            "| " + " | ".join(cells[:1] + ([zones[k]] if zones else []) + cells[1:]) + " |"
        )
    for k, f in enumerate(rows):
        if f.mode_hours:
            lines.append("")
            lines.append(
                "%s%s hours by mode: %s"
                % (
                    "%s, " % zones[k] if zones else "",
                    f.label,
                    ", ".join("%s %.1f h" % kv for kv in f.mode_hours.items()),
                )
            )
    return "\n".join(lines) + "\n"


def run_result(
    prepared,
    steps: StepTable,
    names: list,
    compressor_modes: tuple,
    figures: BuildingFigures,
    series: Series,
    stdout: str,
) -> RunResult:
    """quillmere-run's result of a coupled run, for run/results.py's writers, with every zone
    figure from the building (the step table's occupied, set-point, heating and latent
    columns: zone_columns), counted as the comparison counts them (zone_figures)."""
    import dataclasses

    zone = prepared.model.zone
    step_h = series.step_s / 3600.0
    cooling = steps["cooling_setpoint"]
    occupied_setpoint = float(np.nanmin(cooling)) if np.any(np.isfinite(cooling)) else 24.0
    summary = summarize(steps, series.step_s, names, occupied_setpoint, compressor_modes)
    building = zone_figures(
        steps["zone_temp"],
        steps["zone_rh"],
        steps["occupied"].astype(bool),
        cooling,
        steps["heating_setpoint"],
        steps["heating"],
        step_h,
    )
    summary = dataclasses.replace(summary, **building)
    options = RunOptions(
        fmu=prepared.fmu,
        weather=str(prepared.weather),
        step_s=series.step_s,
        design_flow_kg_s=prepared.parameters.design_flow_kg_s,
        min_outdoor_air_kg_s=prepared.parameters.min_outdoor_air_kg_s,
        zone=ZoneOptions(setpoint_c=occupied_setpoint),
        compressor_modes=compressor_modes,
    )
    setup = "EnergyPlus's console, with the unit's texts in it: %s" % "unit/energyplus_stdout.txt"
    text = ZoneText(
        setpoints=setpoint_text(prepared.model, cooling, steps["heating_setpoint"]),
        occupancy=OCCUPANCY_RULE,
        heating=HEATING_SOURCE,
        latent=LATENT_BASIS,
        building="%s, zone %s" % (prepared.model.path, zone),
    )
    return RunResult(
        options,
        summary,
        steps,
        [""] * len(steps),
        list(names),
        setup,
        "%s, zone %s, %s" % (prepared.model.path.name, zone, prepared.weather.stem),
        list(prepared.config.warnings),
        zone_text=text,
    )


def _range_text(values: np.ndarray) -> str:
    finite = values[np.isfinite(values)]
    if not len(finite):
        return "none reported"
    low, high = float(np.min(finite)), float(np.max(finite))
    return "%g degC" % low if low == high else "%g to %g degC" % (low, high)


def setpoint_text(model, cooling: np.ndarray, heating: np.ndarray) -> str:
    """The thermostat's set points as the summaries name them: its objects and schedules, and
    the range each took over the run."""
    from quillmere_tools.eplus import model as eplus_model

    described = eplus_model.thermostat_text(model.objects, model.zone)
    return "%s, each step's own (over the run: cooling %s, heating %s)" % (
        described,
        _range_text(cooling),
        _range_text(heating),
    )
