"""One co-simulation run of the unit with a lumped zone, for any weather and period.

`run(options)` checks the inputs (`check_inputs`, before anything is instantiated), unpacks the
FMU into a temporary folder (removed on every exit path) unless the caller passes a folder from
`unpack_fmu`, and drives the unit through FMPy's FMI 1.0 co-simulation API in this process:
instantiate, initialise, one `doStep` per step, terminate, free.

Every step, at the start of the step: the outdoor state is the weather interpolated to that
time; the zone asks for the sensible load that lands it on its set point (zone.py); the
unit runs its full model (SimplifiedModelSwitch 0, SizingMethod 1, SystemSize the design flow,
MinVentilationAir the minimum outdoor air) with the zone air as return air; the zone then moves
on with what the unit delivered. What the unit writes on its console during a step is kept
with that step.

Times are hours of the reference year 2001 (weather.py); the ISO texts carry that year.
"""

from __future__ import annotations

import array
import math
import shutil
import time
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable, Optional

import numpy as np

from quillmere_tools import interrupts
from quillmere_tools.unit import checker as unit_checker
from quillmere_tools.unit import config_check
from quillmere_tools.unit import config_csv
from quillmere_tools.unit import family
from quillmere_tools.unit import fmu_archive
from quillmere_tools.run import weather as weather_sources
from quillmere_tools.unit.fmu_archive import unpack_fmu
from quillmere_tools.input_error import InputError, OptionError, located
from quillmere_tools.run.zone import (
    LATENT_HEAT_J_KG,
    LumpedZone,
    ZoneOptions,
    heating_setpoint,
    humidity_ratio,
    internal_gain_share,
    is_occupied,
    minimum_outdoor_air,
    relative_humidity,
    solar_gain,
)
from quillmere_tools.run.period import parse_period
from quillmere_tools.unit.console import ERROR_TEXTS, NO_COOLING_TEXT, UnitConsole
from quillmere_tools.unit.slave import UnitSlave

__all__ = [
    "ZoneOptions",
    "RunOptions",
    "RunSummary",
    "RunResult",
    "StepTable",
    "InputError",
    "OptionError",
    "unpack_fmu",
    "check_options",
    "Prepared",
    "prepare",
    "check_inputs",
    "run",
    "mode_label",
]

STEP_RANGE_S = (60.0, 3600.0)
DEFAULT_DESIGN_FLOW_KG_S = 7.0
UNMET_MARGIN_K = 0.5
HUMID_ZONE_RH_PCT = 60.0  # occupied hours above it are counted (the usual comfort limit)
# A step's load status when the unit said it could not provide cooling and supplied no air:
# its outputs (mode 0, a 0 degC / 0 % supply) are then no operating point.
NO_COOLING = "no cooling"
NO_COOLING_MODE = -2  # how the summary and the plots count such a step: in no mode
# A step's load is met when the unit delivers at least 99 % of the cooling asked for and at
# most 10 % more; beyond that it overcools (the smallest operating point is larger than the load).
SHORT_SHARE, OVER_SHARE = 0.99, 1.10
COMPRESSOR_WORDS = ("compress",)
PROGRESS_MIN_STEPS = 3000  # about two seconds of steps: shorter runs need no progress bar
PROGRESS_EVERY = 1024  # steps between updates of the progress bar (and checks for a signal)


@dataclass(frozen=True)
class RunOptions:
    fmu: Path  # Quillmere.fmu
    weather: str = (
        "builtin"  # "builtin", "phoenix", "fresno", "tampa", "greensboro", or a file path
    )
    period: Optional[str] = None  # None, "year", a month ("jul", "7"), "MM-DD" or "MM-DD..MM-DD"
    step_s: float = 300.0  # 60 ... 3600, dividing the hour
    config: Optional[Path] = None  # a Config.csv to run instead of the FMU's own
    # SystemSize with SizingMethod 1: the unit pushed to this design flow, its power curves as
    # they are; None: the unit flow if given, else 7.0 (the default unit's rated flow).
    design_flow_kg_s: Optional[float] = None
    # Run the unit (the config's, else the FMU's) scaled to this design flow (unit/family.py).
    unit_flow_kg_s: Optional[float] = None
    min_outdoor_air_kg_s: float = (
        0.5  # MinVentilationAir in occupied hours (always with zone.ventilate_always)
    )
    zone: ZoneOptions = ZoneOptions()
    checker: Optional[Path] = (
        None  # quillmere-check; None: found as unit/checker.py says (never beside the FMU)
    )
    compressor_modes: Optional[tuple] = (
        None  # modes with a compressor; None: modes whose name says "compress"
    )


@dataclass
class RunSummary:
    energy_kwh_by_mode: dict  # mode name -> kWh
    total_energy_kwh: float
    peak_demand_kw: float
    peak_time: str  # ISO text of the step with the peak
    unmet_hours: float  # hours the zone is 0.5 K above its cooling or below its heating set point
    seasonal_ratio: float  # sensible cooling delivered / electricity
    load_met_share: float  # share of the requested cooling load met (0 ... 1)
    compressor_starts_per_day: float
    hours_by_mode: dict = field(default_factory=dict)  # mode name (and "off") -> h
    energy_kwh_by_month: dict = field(default_factory=dict)  # "Jan" -> mode name -> kWh
    cooling_delivered_kwh: float = 0.0
    cooling_requested_kwh: float = 0.0
    latent_removed_kwh: float = 0.0
    hours: float = 0.0
    steps: int = 0
    overcooled_steps: int = 0
    short_steps: int = 0
    console_counts: dict = field(default_factory=dict)  # text -> (count, ISO time of the first)
    compressor_run_hours: float = 0.0  # hours in the compressor modes
    starts_per_day_by_month: dict = field(default_factory=dict)  # "Jan" -> compressor starts/day
    hours_above_cooling_setpoint: float = 0.0  # zone more than 0.5 K above the cooling set point
    hours_below_heating_setpoint: float = (
        0.0  # zone more than 0.5 K below the step's heating set point
    )
    heating_energy_kwh: float = 0.0  # the zone's ideal heater, not the unit
    heating_hours: float = 0.0  # hours the heater runs
    occupied_hours_above_60_rh: float = 0.0  # occupied hours with the zone above 60 % RH
    no_cooling_hours: float = (
        0.0  # hours the unit could not provide cooling (load status "no cooling")
    )


class StepTable:
    """Per-step columns as NumPy arrays (floats; NaN for a supply state while the unit is off;
    text columns as object arrays), with the unit of each column."""

    UNITS = {
        "time": "ISO",
        "time_s": "s",
        "hour_of_year": "h",
        "outdoor_temp": "degC",
        "outdoor_rh": "%",
        "pressure": "Pa",
        "ghi": "W/m2",
        "zone_temp": "degC",
        "zone_rh": "%",
        "zone_w": "kg/kg",
        "internal_gain": "W",
        "solar_gain": "W",
        "latent_gain": "W",
        "occupied": "-",
        "cooling_setpoint": "degC",  # the set points in force, where the run has them per step
        "heating_setpoint": "degC",
        "SensibleLoad": "W",
        "QSensible": "W",
        "heating": "W",
        "SupplyAirMassFlow": "kg/s",
        "SupplyAirTemp": "degC",
        "SupplyAirRelHum": "%",
        "supply_w": "kg/kg",
        "VentilationAir": "kg/s",
        "MinVentilationAir": "kg/s",
        "FMUmode": "-",
        "ElectricalPowerUse": "kW",
        "latent_removed": "W",
        "load_status": "-",
        "unit_console": "-",
    }
    TEXT = ("time", "load_status", "unit_console")
    INTEGER = ("FMUmode", "occupied")

    def __init__(self, columns: dict):
        self.columns = columns

    def __getitem__(self, name: str) -> np.ndarray:
        return self.columns[name]

    def __len__(self) -> int:
        return len(self.columns["time_s"])

    def names(self) -> list:
        """The columns the table has, in the order of UNITS (a table from another source, such
        as an EnergyPlus run, lacks the lumped zone's own columns)."""
        return [name for name in self.UNITS if name in self.columns]


@dataclass(frozen=True)
class ZoneText:
    """How a run's zone figures were made, in the words its summaries print (the same words in
    every command: run/results.py's zone_text gives the lumped zone's)."""

    setpoints: str  # the set points in force, against which the unmet hours are counted
    occupancy: str  # what makes a step occupied
    heating: str  # the heater whose (thermal) energy the summary counts
    latent: str  # what the latent figure counts
    building: str = ""  # the model and zone the figures are of ("" for the lumped zone)


@dataclass
class RunResult:
    options: RunOptions
    summary: RunSummary
    steps: StepTable
    console: list  # what the unit wrote, per step
    mode_names: list = field(default_factory=list)
    setup_console: str = ""  # what it wrote at instantiation and initialisation
    weather_name: str = ""
    warnings: list = field(default_factory=list)
    no_cooling: str = (
        ""  # why the unit could not provide cooling, one line; "" when it always could
    )
    loop_s: float = 0.0  # wall time of the steps, instantiation to freed instance
    zone_text: Optional[ZoneText] = None  # None: the lumped zone of options.zone


@dataclass
class Prepared:
    """What the input checks found, for the run they checked."""

    weather: weather_sources.WeatherSeries
    start_h: float
    steps: int
    facts: fmu_archive.FmuFacts
    config: config_check.ConfigFacts
    private_config: Optional[
        bytes
    ]  # the configuration of a private copy of the unit; None: the FMU's own
    most_outdoor_air_fraction: (
        float  # the largest X * Y of any mode's region: outdoor air per kg/s of design flow
    )

    @property
    def warnings(self) -> list:
        return list(self.config.warnings)


def mode_label(mode: int, names: list) -> str:
    if mode == NO_COOLING_MODE:
        return NO_COOLING
    if mode < 0:
        return "off"
    return names[mode] if mode < len(names) and names[mode] else "mode %d" % mode


def check_options(options: RunOptions) -> None:
    """The run options' own values, before any file is read: OptionError naming the option."""
    low, high = STEP_RANGE_S
    step_s = options.step_s
    if not (low <= step_s <= high) or step_s != int(step_s) or 3600 % int(step_s) != 0:
        raise OptionError(
            "step_s",
            "%g" % step_s,
            "the step must be whole seconds from 60 to 3600 that divide the "
            "hour (60, 120, 300, 600, 900, 1800, 3600, ...)",
        )
    parse_period(options.period)
    for name, value in (
        ("design_flow_kg_s", options.design_flow_kg_s),
        ("unit_flow_kg_s", options.unit_flow_kg_s),
        ("min_outdoor_air_kg_s", options.min_outdoor_air_kg_s),
    ):
        if value is None and name != "min_outdoor_air_kg_s":
            continue  # not given: the default applies (see design_flow)
        if not (value >= 0.0 and math.isfinite(value)):
            raise OptionError(name, "%g" % value, "must be a flow of 0 kg/s or more")


def prepare(
    options: RunOptions, weather: Optional[weather_sources.WeatherSeries] = None
) -> Prepared:
    """Checks the inputs (see check_inputs) and returns what the run needs of them; `weather`, the
    series of options.weather already read, saves reading it again."""
    check_options(options)
    fmu = Path(options.fmu)
    facts = fmu_archive.inspect_fmu(fmu)
    checker = unit_checker.find_checker(options.checker)
    config_facts, private_config = _unit_configuration(options, facts, fmu, checker)
    series = weather if weather is not None else weather_sources.load(options.weather)
    period = parse_period(options.period)
    start, end = period if period is not None else (series.start_h, series.end_h)
    if start < series.start_h - 1e-9 or end > series.end_h + 1e-9:
        raise InputError(
            "%s: the weather covers %s to %s, not the period %s to %s"
            % (
                series.name,
                weather_sources.clock_text(series.start_h),
                weather_sources.clock_text(series.end_h),
                weather_sources.clock_text(start),
                weather_sources.clock_text(end),
            )
        )
    steps = int(math.floor((end - start) * 3600.0 / options.step_s + 1e-9))
    if steps < 1:
        raise InputError(
            "%s: the period is shorter than one step of %g s" % (series.name, options.step_s)
        )
    _check_heating(options.zone)
    return Prepared(
        series,
        start,
        steps,
        facts,
        config_facts,
        private_config,
        _most_outdoor_air_fraction(
            private_config if private_config is not None else fmu_archive.read_config_member(fmu)
        ),
    )


def _check_heating(zone: ZoneOptions) -> None:
    if not zone.heating:
        return
    for name, value in (
        ("heating set point", zone.heating_setpoint_c),
        ("heating set-back", zone.heating_setback_c),
    ):
        if not (math.isfinite(value) and value <= zone.setpoint_c):
            raise InputError(
                "the %s %g degC must be a temperature at or below the cooling set point %g degC"
                % (name, value, zone.setpoint_c)
            )


def _most_outdoor_air_fraction(config: bytes) -> float:
    """The largest X * Y over the modes' regions, as the unit reads them (first four corners of
    the k-th X and Y rows in key order): X * Y is bilinear, so its largest value on a region is
    at a corner or inside an edge where the edge's quadratic peaks."""
    parsed = config_csv.parse_config(config)
    best = 0.0
    for x_row, y_row in zip(parsed.regions_x, parsed.regions_y):
        corners = list(zip(x_row[:4], y_row[:4]))
        for (x1, y1), (x2, y2) in zip(corners, corners[1:] + corners[:1]):
            best = max(best, x1 * y1)
            dx, dy = x2 - x1, y2 - y1
            if dx * dy < 0.0:
                t = -(x1 * dy + y1 * dx) / (2.0 * dx * dy)
                if 0.0 < t < 1.0:
                    best = max(best, (x1 + t * dx) * (y1 + t * dy))
    return best


def design_flow(options: RunOptions) -> float:
    """SystemSize of the run (kg/s): --design-flow when given, else the scaled unit's own design
    flow, else the default unit's rated 7 kg/s."""
    if options.design_flow_kg_s is not None:
        return float(options.design_flow_kg_s)
    if options.unit_flow_kg_s is not None:
        return float(options.unit_flow_kg_s)
    return DEFAULT_DESIGN_FLOW_KG_S


def _unit_configuration(
    options: RunOptions, facts: fmu_archive.FmuFacts, fmu: Path, checker: Optional[Path]
) -> tuple:
    """The checked configuration the run uses and, when it is not the FMU's own, its bytes for a
    private copy of the unit: the --config file, or the unit (that file or the FMU's own) scaled
    to --unit-flow."""
    if options.config is not None:
        config = Path(options.config)
        if config.is_dir():
            raise located(config, "is a folder, not a configuration file")
        if not config.is_file():
            raise located(config, "no such configuration file")
        data, shown = config_csv.read_bytes(config), config
    else:
        if not facts.has_config:
            raise located(
                fmu,
                "has no %s (the unit would pause 40 s and run without modes)"
                % fmu_archive.CONFIG_MEMBER,
            )
        data, shown = (
            fmu_archive.read_config_member(fmu),
            Path("%s!%s" % (fmu, fmu_archive.CONFIG_MEMBER)),
        )
    with interrupts.temporary_folder("quillmere-check-") as folder:
        copy = Path(folder) / "Config.csv"
        copy.write_bytes(data)
        config_facts = config_check.check_config(copy, data, shown, checker)
    if options.unit_flow_kg_s is not None:
        data = family.scale_config(data, float(options.unit_flow_kg_s), shown).text.encode("ascii")
    elif options.config is None:
        data = None
    return config_facts, data


def check_inputs(options: RunOptions) -> list:
    """Raises InputError (one line naming the file and line) for anything that would make the
    run fail, pause or give wrong results (the configuration as quillmere-check judges it);
    instantiates nothing. Returns the configuration's warnings (texts naming the file and line)
    for things that may be meant, or the one warning that no checker judged it."""
    return prepare(options).warnings


def _private_unit(unit_dir: Path, config: bytes, folder: Path) -> Path:
    private = folder / "unit"
    shutil.copytree(unit_dir, private)
    target = private / fmu_archive.CONFIG_MEMBER
    target.parent.mkdir(parents=True, exist_ok=True)
    target.write_bytes(config)
    return private


def run(
    options: RunOptions,
    unit_dir: Optional[Path] = None,
    progress: bool = False,
    show: Optional[Callable[[str], None]] = None,
    prepared: Optional[Prepared] = None,
    weather: Optional[weather_sources.WeatherSeries] = None,
) -> RunResult:
    """One run; `show` receives the live lines (the unit's console text with its step's time,
    and pause announcements), by default printed on standard error. `prepared`, what
    prepare(options) returned, saves checking the inputs again; `weather` is as for prepare."""
    if prepared is None:
        prepared = prepare(options, weather)
    interrupts.check()
    with interrupts.temporary_folder("quillmere-run-") as folder:
        folder_path = Path(folder)
        if unit_dir is None:
            unit_dir = unpack_fmu(Path(options.fmu), folder_path / "fmu")
        if prepared.private_config is not None:
            unit_dir = _private_unit(Path(unit_dir), prepared.private_config, folder_path)
        return _simulate(options, prepared, Path(unit_dir), progress, show)


def _live_printer(show: Optional[Callable[[str], None]], bar) -> Callable[[str], None]:
    if show is not None:
        return show
    import sys

    if bar is not None:
        return lambda line: bar.write(line, file=sys.stderr)
    return lambda line: print(line, file=sys.stderr, flush=True)


class _LiveConsole:
    """Shows each distinct console text of the unit a few times with its step's time; the rest
    is counted in the summary (a year can repeat one text thousands of times)."""

    SHOWN_PER_TEXT = 3

    def __init__(self, printer: Callable[[str], None]):
        self.printer = printer
        self.seen: dict = {}

    def __call__(self, when: str, text: str) -> None:
        if not text:
            return
        count = self.seen.get(text, 0) + 1
        self.seen[text] = count
        if count <= self.SHOWN_PER_TEXT:
            self.printer("unit %s: %s" % (when, text.replace("\n", " ").strip()))
            if count == self.SHOWN_PER_TEXT:
                self.printer("unit: further repeats of this text are counted in the summary")


def _simulate(
    options: RunOptions,
    prepared: Prepared,
    unit_dir: Path,
    progress: bool,
    show: Optional[Callable[[str], None]],
) -> RunResult:
    n, dt = prepared.steps, float(options.step_s)
    series, zone_options = prepared.weather, options.zone
    hours = prepared.start_h + np.arange(n) * (dt / 3600.0)
    outdoor = series.at(hours)
    # Everything that does not depend on the zone's state or the unit's answers, worked out
    # before the steps with the same scalar functions, so that the step loop is the closed loop.
    # Kept as plain doubles (8 bytes each, not a float object's 32): a year has 105 120 steps.
    doubles = lambda values: array.array("d", values)
    hour_list = hours.tolist()
    t_outs, rh_outs = doubles(outdoor["dry_bulb_c"]), doubles(outdoor["rel_hum_pct"])
    pressures = doubles(outdoor["pressure_pa"])
    shares = doubles(
        internal_gain_share(hour, zone_options, series.design_day) for hour in hour_list
    )
    occupieds = [is_occupied(hour, zone_options, series.design_day) for hour in hour_list]
    outdoor_airs = doubles(
        minimum_outdoor_air(occupied, zone_options, options.min_outdoor_air_kg_s)
        for occupied in occupieds
    )
    heating_setpoints = doubles(heating_setpoint(occupied, zone_options) for occupied in occupieds)
    internals = doubles(zone_options.sensible_gain_w * share for share in shares)
    solars = doubles(
        solar_gain(hour, ghi, zone_options)
        for hour, ghi in zip(hour_list, outdoor["ghi_w_m2"].tolist())
    )
    latents = doubles(zone_options.latent_gain_w * share for share in shares)
    gains = doubles(internal + solar for internal, solar in zip(internals, solars))
    outdoor_ws = doubles(humidity_ratio(t, rh, p) for t, rh, p in zip(t_outs, rh_outs, pressures))
    del hour_list, shares
    base = np.datetime64("%d-01-01T00:00" % weather_sources.REFERENCE_YEAR)
    whens = np.datetime_as_string(
        base + np.round(hours * 3600.0).astype(np.int64) * np.timedelta64(1, "s"), unit="m"
    ).tolist()
    heater = zone_options.heating
    bar = None
    if progress and n >= PROGRESS_MIN_STEPS:
        from tqdm import tqdm

        bar = tqdm(total=n, unit="step", smoothing=0.05, dynamic_ncols=True)
    printer = _live_printer(show, bar)
    live = _LiveConsole(printer)
    zone = LumpedZone(zone_options, pressures[0])
    # The steps' values as plain doubles (8 bytes each), handed to NumPy without a copy.
    (
        zone_temps,
        zone_rhs,
        zone_ws,
        loads,
        delivered,
        flows,
        supply_ts,
        supply_rhs,
        vents,
        powers,
        supply_ws,
        heatings,
    ) = (array.array("d", bytes(8 * n)) for _ in range(12))
    modes = array.array("q", bytes(8 * n))
    no_cooling = bytearray(n)
    console_texts = [""] * n
    start = time.perf_counter()
    with UnitConsole(show=printer) as console:
        slave = UnitSlave(unit_dir, prepared.facts)
        inputs, outputs, step, take = slave.inputs, slave.outputs, slave.step, console.take
        inputs.SimplifiedModelSwitch, inputs.SizingMethod, inputs.SystemSize = (
            0.0,
            1.0,
            design_flow(options),
        )
        try:
            slave.start()
            setup = take()
            for k in range(n):
                t_out, pressure, gain = t_outs[k], pressures[k], gains[k]
                load = zone.sensible_request(t_out, gain, dt)
                zone_temp, zone_w = zone.temp_c, zone.w
                zone_rh = relative_humidity(zone_temp, zone_w, pressure)
                inputs.OutdoorAirTemp, inputs.ReturnAirTemp = t_out, zone_temp
                inputs.OutdoorAirRelHum, inputs.ReturnAirRelHum = rh_outs[k], zone_rh
                inputs.SensibleLoad, inputs.MinVentilationAir = load, outdoor_airs[k]
                step(k * dt, dt)
                text = take()
                q, flow, supply_t = (
                    outputs.QSensible,
                    outputs.SupplyAirMassFlow,
                    outputs.SupplyAirTemp,
                )
                supply_rh, mode = outputs.SupplyAirRelHum, int(round(outputs.FMUmode))
                if text and NO_COOLING_TEXT in text and flow == 0.0:
                    no_cooling[k] = 1  # load status "no cooling": no operating point ran
                heating = (
                    zone.heating_need(t_out, gain, q, heating_setpoints[k], dt) if heater else 0.0
                )
                if mode >= 0 and not no_cooling[k]:
                    supply_w = humidity_ratio(supply_t, supply_rh, pressure)
                    zone.advance(
                        t_out, outdoor_ws[k], gain, latents[k], q + heating, flow, supply_w, dt
                    )
                    supply_ws[k] = supply_w
                else:
                    zone.advance(t_out, outdoor_ws[k], gain, latents[k], q + heating, 0.0, 0.0, dt)
                zone_temps[k], zone_rhs[k], zone_ws[k], loads[k] = zone_temp, zone_rh, zone_w, load
                delivered[k], flows[k], supply_ts[k], supply_rhs[k] = q, flow, supply_t, supply_rh
                vents[k], modes[k], powers[k], heatings[k] = (
                    outputs.VentilationAir,
                    mode,
                    outputs.ElectricalPowerUse,
                    heating,
                )
                if text:
                    console_texts[k] = text
                    live(whens[k], text)
                if k % PROGRESS_EVERY == PROGRESS_EVERY - 1:
                    interrupts.check()
                    if bar is not None:
                        bar.update(PROGRESS_EVERY)
            if bar is not None:
                bar.update(n - bar.n)
        finally:
            try:
                slave.stop()
                take()
            finally:
                if bar is not None:
                    bar.close()
    loop_s = time.perf_counter() - start
    steps = _step_table(
        n,
        dt,
        hours,
        outdoor,
        whens,
        console_texts,
        internal_gain=internals,
        solar_gain=solars,
        latent_gain=latents,
        occupied=occupieds,
        MinVentilationAir=outdoor_airs,
        zone_temp=zone_temps,
        zone_rh=zone_rhs,
        zone_w=zone_ws,
        SensibleLoad=loads,
        QSensible=delivered,
        heating=heatings,
        SupplyAirMassFlow=flows,
        SupplyAirTemp=supply_ts,
        SupplyAirRelHum=supply_rhs,
        supply_w=supply_ws,
        VentilationAir=vents,
        FMUmode=modes,
        ElectricalPowerUse=powers,
        no_cooling=no_cooling,
    )
    names = prepared.config.mode_names
    summary = summarize(
        steps, dt, names, zone_options.setpoint_c, _compressor_modes(options, names), zone_options
    )
    return RunResult(
        options,
        summary,
        steps,
        console_texts,
        list(names),
        setup,
        series.name,
        list(prepared.config.warnings),
        no_cooling_reason(steps, design_flow(options), prepared.most_outdoor_air_fraction),
        loop_s=loop_s,
    )


def _step_table(
    n: int, dt: float, hours: np.ndarray, outdoor: dict, whens: list, console_texts: list, **loop
) -> StepTable:
    """The step table from what the step loop kept, by column name: lists or arrays of doubles
    (FMUmode 64-bit integers, no_cooling bytes 0 or 1). The supply air's state is NaN and its latent
    heat 0 in steps without an operating point; the load status is load_status() a column at a time
    (the same comparisons in the same order)."""
    column = lambda name: (
        np.frombuffer(loop[name], dtype=np.float64)
        if isinstance(loop[name], array.array)
        else np.array(loop[name], dtype=float)
    )
    mode = np.frombuffer(loop["FMUmode"], dtype=np.int64).astype(int)
    not_cooling = np.frombuffer(loop["no_cooling"], dtype=np.uint8).astype(bool)
    running = (mode >= 0) & ~not_cooling
    load, q, flow, zone_w, supply_w = (
        column(name)
        for name in ("SensibleLoad", "QSensible", "SupplyAirMassFlow", "zone_w", "supply_w")
    )
    status = np.select(
        [not_cooling, ~(load < 0.0), q > load * SHORT_SHARE, q < load * OVER_SHARE],
        [NO_COOLING, "none", "short", "over"],
        "met",
    )
    columns = {
        "time_s": np.arange(n) * dt,
        "hour_of_year": hours,
        "outdoor_temp": outdoor["dry_bulb_c"],
        "outdoor_rh": outdoor["rel_hum_pct"],
        "pressure": outdoor["pressure_pa"],
        "ghi": outdoor["ghi_w_m2"],
        "zone_w": zone_w,
        "occupied": np.array(loop["occupied"], dtype=int),
        "SensibleLoad": load,
        "QSensible": q,
        "SupplyAirMassFlow": flow,
        "SupplyAirTemp": np.where(running, column("SupplyAirTemp"), np.nan),
        "SupplyAirRelHum": np.where(running, column("SupplyAirRelHum"), np.nan),
        "supply_w": np.where(running, supply_w, np.nan),
        "FMUmode": mode,
        "latent_removed": np.where(running, flow * (zone_w - supply_w) * LATENT_HEAT_J_KG, 0.0),
        "time": np.array(whens, dtype=object),
        "load_status": status.astype(object),
        "unit_console": np.array(console_texts, dtype=object),
    }
    for name in (
        "zone_temp",
        "zone_rh",
        "internal_gain",
        "solar_gain",
        "latent_gain",
        "heating",
        "VentilationAir",
        "MinVentilationAir",
        "ElectricalPowerUse",
    ):
        columns[name] = column(name)
    # The lumped zone's set points are its options (no per-step columns).
    return StepTable({name: columns[name] for name in StepTable.UNITS if name in columns})


def run_modes(steps: StepTable) -> np.ndarray:
    """The mode the unit ran in each step: FMUmode, -1 off, NO_COOLING_MODE where it could not
    provide cooling (its FMUmode 0 there is no mode it ran)."""
    return np.where(steps["load_status"] == NO_COOLING, NO_COOLING_MODE, steps["FMUmode"])


def load_status(
    request_w: float, delivered_w: float, console_text: str = "", flow_kg_s: float = 0.0
) -> str:
    """'none' (nothing asked), 'no cooling' (the unit said it could not provide cooling and
    supplied no air), 'met', 'short' or 'over' (see SHORT_SHARE, OVER_SHARE)."""
    if NO_COOLING_TEXT in console_text and flow_kg_s == 0.0:
        return NO_COOLING
    if not request_w < 0.0:
        return "none"
    if delivered_w > request_w * SHORT_SHARE:
        return "short"
    if delivered_w < request_w * OVER_SHARE:
        return "over"
    return "met"


def _compressor_modes(options: RunOptions, names: list) -> tuple:
    if options.compressor_modes is not None:
        return tuple(options.compressor_modes)
    return tuple(
        m for m, name in enumerate(names) if any(w in name.lower() for w in COMPRESSOR_WORDS)
    )


MONTH_LABELS = ("Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec")


def summarize(
    steps: StepTable,
    step_s: float,
    names: list,
    setpoint_c: float,
    compressor_modes: tuple,
    zone: Optional[ZoneOptions] = None,
) -> RunSummary:
    """The run's figures from its step table (energies in kWh, powers in kW). A step in which
    the unit could not provide cooling counts as "no cooling", in no mode."""
    step_h = step_s / 3600.0
    no_cooling = steps["load_status"] == NO_COOLING
    modes = run_modes(steps)
    power = steps["ElectricalPowerUse"]
    energy = power * step_h
    by_mode = {mode_label(m, names): float(np.sum(energy[modes == m])) for m in range(len(names))}
    for m in sorted(set(int(v) for v in modes) - set(range(len(names))) - {-1, NO_COOLING_MODE}):
        by_mode[mode_label(m, names)] = float(np.sum(energy[modes == m]))
    hours_by_mode = {
        label: float(np.count_nonzero(modes == m)) * step_h
        for m, label in [(-1, "off")] + [(m, mode_label(m, names)) for m in range(len(names))]
    }
    if np.any(no_cooling):
        hours_by_mode[NO_COOLING] = float(np.count_nonzero(no_cooling)) * step_h
    months = np.array([int(t[5:7]) for t in steps["time"]])
    by_month = {}
    for month in sorted(set(months)):
        in_month = months == month
        by_month[MONTH_LABELS[month - 1]] = {
            label: float(np.sum(energy[in_month & (modes == m)]))
            for m, label in ((m, mode_label(m, names)) for m in range(len(names)))
        }
    peak = int(np.argmax(power)) if len(power) else 0
    delivered = -steps["QSensible"]
    requested = -steps["SensibleLoad"]
    delivered_kwh = float(np.sum(delivered)) * step_h / 1000.0
    requested_kwh = float(np.sum(requested)) * step_h / 1000.0
    met_kwh = float(np.sum(np.minimum(np.maximum(delivered, 0.0), requested))) * step_h / 1000.0
    total = float(np.sum(energy))
    compressor = np.isin(modes, np.array(compressor_modes, dtype=int))
    starts = int(np.count_nonzero(compressor[1:] & ~compressor[:-1])) + int(
        bool(len(compressor) and compressor[0])
    )
    days = len(modes) * step_h / 24.0
    # each start counts in the month of the step it starts in
    started = np.zeros(len(compressor), dtype=bool)
    if len(compressor):
        started[0] = compressor[0]
        started[1:] = compressor[1:] & ~compressor[:-1]
    starts_by_month = {
        MONTH_LABELS[month - 1]: float(np.count_nonzero(started[months == month]))
        / (float(np.count_nonzero(months == month)) * step_h / 24.0)
        for month in sorted(set(months))
    }
    status = steps["load_status"]
    counts: dict = {}
    for text, when in zip(steps["unit_console"], steps["time"]):
        if text:
            count, first = counts.get(text, (0, when))
            counts[text] = (count + 1, first)
    zone_figures = _zone_figures(
        steps, step_h, setpoint_c, zone if zone is not None else ZoneOptions(setpoint_c=setpoint_c)
    )
    return RunSummary(
        energy_kwh_by_mode=by_mode,
        total_energy_kwh=total,
        peak_demand_kw=float(power[peak]),
        peak_time=str(steps["time"][peak]),
        unmet_hours=zone_figures["hours_above_cooling_setpoint"]
        + zone_figures["hours_below_heating_setpoint"],
        seasonal_ratio=delivered_kwh / total if total > 0.0 else math.nan,
        load_met_share=met_kwh / requested_kwh if requested_kwh > 0.0 else 1.0,
        compressor_starts_per_day=starts / days if days > 0 else 0.0,
        hours_by_mode=hours_by_mode,
        energy_kwh_by_month=by_month,
        cooling_delivered_kwh=delivered_kwh,
        cooling_requested_kwh=requested_kwh,
        latent_removed_kwh=float(np.sum(steps["latent_removed"])) * step_h / 1000.0,
        hours=len(modes) * step_h,
        steps=len(modes),
        overcooled_steps=int(np.count_nonzero(status == "over")),
        short_steps=int(np.count_nonzero(status == "short")),
        console_counts=counts,
        compressor_run_hours=float(np.count_nonzero(compressor)) * step_h,
        starts_per_day_by_month=starts_by_month,
        no_cooling_hours=float(np.count_nonzero(no_cooling)) * step_h,
        **zone_figures,
    )


def _zone_figures(steps: StepTable, step_h: float, setpoint_c: float, zone: ZoneOptions) -> dict:
    """The zone's side of the summary: hours outside its set points, the ideal heater's energy
    and hours, occupied hours above 60 % RH."""
    temp = steps["zone_temp"]
    # A table made without the zone's schedule and heater (by hand, or read back from an older
    # run) has neither: nothing occupied, no heat.
    column = lambda name, fill: steps[name] if name in steps.columns else np.full(len(temp), fill)
    occupied = column("occupied", 0).astype(bool)
    # A step's zone temperature (at its start) is where the step before left it: it is held
    # against the heating set point of that step (the first against its own), so the step that
    # ends a set-back is not counted for the set-back's temperature.
    heating_setpoints = np.array([heating_setpoint(bool(o), zone) for o in occupied], dtype=float)
    in_force = np.concatenate([heating_setpoints[:1], heating_setpoints[:-1]])
    heating = column("heating", 0.0)
    zone_rh = column("zone_rh", math.nan)
    return {
        "hours_above_cooling_setpoint": float(np.count_nonzero(temp > setpoint_c + UNMET_MARGIN_K))
        * step_h,
        "hours_below_heating_setpoint": float(np.count_nonzero(temp < in_force - UNMET_MARGIN_K))
        * step_h,
        "heating_energy_kwh": float(np.sum(heating)) * step_h / 1000.0,
        "heating_hours": float(np.count_nonzero(heating > 0.0)) * step_h,
        "occupied_hours_above_60_rh": float(
            np.count_nonzero(occupied & (zone_rh > HUMID_ZONE_RH_PCT))
        )
        * step_h,
    }


def no_cooling_reason(
    steps: StepTable, design_flow_kg_s: float, most_outdoor_air_fraction: float
) -> str:
    """One line on the steps in which the unit could not provide cooling and why; "" if none."""
    no_cooling = steps["load_status"] == NO_COOLING
    count = int(np.count_nonzero(no_cooling))
    if not count:
        return ""
    step_h = float(steps["time_s"][1] - steps["time_s"][0]) / 3600.0 if len(steps) > 1 else 0.0
    first = str(steps["time"][int(np.argmax(no_cooling))])
    asked = float(np.max(steps["MinVentilationAir"][no_cooling]))
    carried = design_flow_kg_s * most_outdoor_air_fraction
    head = "the unit could not provide cooling in %d step(s) (%.2f h, first at %s): " % (
        count,
        count * step_h,
        first,
    )
    if design_flow_kg_s <= 0.0:
        why = (
            "the design flow is %g kg/s, so no operating point has any air flow" % design_flow_kg_s
        )
    elif carried <= asked:
        why = (
            "at a design flow of %g kg/s the most outdoor air any mode's points carry is %.3g kg/s, not above "
            "the minimum outdoor air of %g kg/s, so no operating point passes the unit's ventilation test "
            "(the design flow is below what any mode can run at: raise --design-flow or --unit-flow, or lower "
            "--min-outdoor-air)" % (design_flow_kg_s, carried, asked)
        )
    else:
        why = (
            "no operating point of any mode carried more than the minimum outdoor air (%g kg/s) with supply air "
            "above 8 degC and a positive sensible capacity at those steps' air states" % asked
        )
    return head + why


def unit_errors(result: RunResult) -> list:
    """The error texts the unit wrote on its console during the run (set-up included)."""
    texts = list(result.summary.console_counts) + [result.setup_console]
    return [t for t in texts if any(e in t for e in ERROR_TEXTS)]
