"""Sizing a unit of a family: the smallest design flow whose unit meets a design day's sensible
loads with a margin.

Loads: the lumped zone (run/zone.py) under ideal cooling to its set point and its ideal
heater, over the design day run twice (the second pass starts from the state the first one
ends in, as on a day that repeats); each step's sensible load is what holds the set point.

Capacity: the unit of the family at design flow F has, at every operating point, the flow and
supply air of the original pushed to SystemSize F (the curves take the flow as a fraction of
the design flow), so its largest sensible capacity at a state is the original's at SystemSize
F: the unit's own answer to a load it cannot meet (its fallback, the point of largest
capacity among those that pass its ventilation and supply temperature tests). It is asked at
each loaded step with the return air at the set point and the design relative humidity, and
the minimum outdoor air of that hour. That capacity does not fall as F grows (every point's
capacity grows with F, and more points carry the minimum outdoor air), so the smallest F is
found by bisection.

The family's rated figures: in a geometric family every capacity and power is F / rated flow
times the original's, so the net capacity (tons) scales and the net EER and IEER stay; for the
default unit they are those of brackwater/rating.py.
"""

from __future__ import annotations

import math
import tempfile
from dataclasses import dataclass
from pathlib import Path
from typing import Optional

import numpy as np

from quillmere_tools.checkout import DEFAULT_CONFIG
from quillmere_tools.input_error import InputError
from quillmere_tools.run import weather as run_weather
from quillmere_tools.run.period import parse_period
from quillmere_tools.run.zone import (
    LumpedZone,
    ZoneOptions,
    heating_setpoint,
    internal_gain_share,
    is_occupied,
    minimum_outdoor_air,
    solar_gain,
)
from quillmere_tools.unit import family, fmu_archive
from quillmere_tools.unit.console import UnitConsole

UNMEETABLE_LOAD_W = -1.0e12  # a load no point meets: the unit answers with its largest capacity
LARGEST_SCALE = 64.0  # the family is searched up to this multiple of the rated flow
FLOW_TOLERANCE_KG_S = 1e-4


@dataclass(frozen=True)
class DesignLoads:
    hours: np.ndarray  # hour of the year at each step's start
    outdoor_temp: np.ndarray  # degC
    outdoor_rh: np.ndarray  # %
    load_w: np.ndarray  # sensible cooling load, W (positive)
    outdoor_air_kg_s: np.ndarray  # minimum outdoor air asked for
    weather_name: str

    def peak(self) -> int:
        return int(np.argmax(self.load_w))


@dataclass(frozen=True)
class SizingResult:
    loads: DesignLoads
    margin: float
    design_flow_kg_s: float  # the smallest flow that meets the loads with the margin
    chosen_flow_kg_s: float  # rounded up to the family's step
    rated_flow_kg_s: float  # of the unit the family is made from
    binding_step: int  # the step whose load decides the size
    capacity_w: float  # of the chosen unit at the binding step
    peak_capacity_w: float  # of the chosen unit at the peak load's step


def design_loads(
    zone: ZoneOptions,
    source: str,
    period: Optional[str],
    step_s: float,
    min_outdoor_air_kg_s: float,
) -> DesignLoads:
    series = run_weather.load(source)
    span = parse_period(period)
    start, end = span if span is not None else (series.start_h, series.end_h)
    steps = int(math.floor((end - start) * 3600.0 / step_s + 1e-9))
    if steps < 1:
        raise InputError("%s: the period is shorter than one step of %g s" % (series.name, step_s))
    hours = start + np.arange(steps) * (step_s / 3600.0)
    outdoor = series.at(hours)
    state = LumpedZone(zone, float(outdoor["pressure_pa"][0]))
    loads = np.zeros(steps)
    outdoor_air = np.zeros(steps)
    for _pass in range(2):  # the day twice: the second starts from the first one's end state
        for k in range(steps):
            hour, t_out = float(hours[k]), float(outdoor["dry_bulb_c"][k])
            occupied = is_occupied(hour, zone, series.design_day)
            gains = zone.sensible_gain_w * internal_gain_share(
                hour, zone, series.design_day
            ) + solar_gain(hour, float(outdoor["ghi_w_m2"][k]), zone)
            load = state.sensible_request(t_out, gains, step_s)
            heat = (
                state.heating_need(t_out, gains, load, heating_setpoint(occupied, zone), step_s)
                if zone.heating
                else 0.0
            )
            # The sensible balance alone: the moisture store does not change the loads.
            state.advance(t_out, 0.0, gains, 0.0, load + heat, 0.0, 0.0, step_s)
            loads[k] = -load
            outdoor_air[k] = minimum_outdoor_air(occupied, zone, min_outdoor_air_kg_s)
    return DesignLoads(
        hours,
        np.asarray(outdoor["dry_bulb_c"], float),
        np.asarray(outdoor["rel_hum_pct"], float),
        loads,
        outdoor_air,
        series.name,
    )


class UnitProbe:
    """The unit (a private unpacked copy) answering, for a design flow and a state, with its
    largest sensible capacity."""

    def __init__(self, fmu: Path, config: Optional[bytes], folder: Path):
        from quillmere_tools.unit.slave import fmpy_slave, initialize_slave

        self.facts = fmu_archive.inspect_fmu(fmu)
        unit_dir = fmu_archive.unpack_fmu(fmu, folder / "unit")
        if config is not None:
            (unit_dir / fmu_archive.CONFIG_MEMBER).write_bytes(config)
        refs = self.facts.references
        self.inputs = [
            refs[n]
            for n in (
                "OutdoorAirTemp",
                "ReturnAirTemp",
                "OutdoorAirRelHum",
                "ReturnAirRelHum",
                "SensibleLoad",
                "SimplifiedModelSwitch",
                "SystemSize",
                "SizingMethod",
                "MinVentilationAir",
            )
        ]
        self.q_sensible = refs["QSensible"]
        self.console = UnitConsole(show=lambda line: None)
        self.slave = fmpy_slave(self.facts, unit_dir, "quillmere_size")
        version = self.facts.fmi_version
        self.console.call(lambda: (self.slave.instantiate(), initialize_slave(self.slave, version)))
        # FMI 3.0 names its real getter and setter by their type.
        self._set, self._get = (
            (self.slave.setFloat64, self.slave.getFloat64)
            if version == "3.0"
            else (self.slave.setReal, self.slave.getReal)
        )
        self.time = 0.0

    def capacity_w(
        self,
        flow: float,
        outdoor_temp: float,
        outdoor_rh: float,
        return_temp: float,
        return_rh: float,
        outdoor_air: float,
    ) -> float:
        def one():
            self._set(
                self.inputs,
                [
                    outdoor_temp,
                    return_temp,
                    outdoor_rh,
                    return_rh,
                    UNMEETABLE_LOAD_W,
                    0.0,
                    flow,
                    1.0,
                    outdoor_air,
                ],
            )
            self.slave.doStep(self.time, 1.0)
            return self._get([self.q_sensible])[0]

        q, _ = self.console.call(one)
        self.time += 1.0
        return -q

    def close(self) -> None:
        try:
            self.console.call(lambda: (self.slave.terminate(), self.slave.freeInstance()))
        finally:
            self.console.close()


def size_family(
    fmu: Path,
    config: Optional[bytes],
    rated_flow: float,
    loads: DesignLoads,
    return_temp: float,
    return_rh: float,
    margin: float,
    flow_step: float,
) -> SizingResult:
    """The smallest design flow of the family whose largest capacity is at least (1 + margin)
    times the load at every loaded step; InputError when none up to LARGEST_SCALE times the
    rated flow is."""
    if not (margin >= 0.0 and math.isfinite(margin)):
        raise InputError("--margin %g: give a share of 0 or more (0.1 for 10 %%)" % margin)
    if not (flow_step > 0.0 and math.isfinite(flow_step)):
        raise InputError("--flow-step %g: give a flow above 0 kg/s" % flow_step)
    loaded = [k for k in range(len(loads.load_w)) if loads.load_w[k] > 0.0]
    if not loaded:
        raise InputError("%s: the zone asks for no cooling on that day" % loads.weather_name)
    with tempfile.TemporaryDirectory(prefix="quillmere-size-") as folder:
        probe = UnitProbe(fmu, config, Path(folder))
        try:

            def shortfall(flow: float) -> tuple:
                """(the first loaded step the unit at `flow` does not meet, or None; capacities)."""
                capacities = {}
                for k in sorted(loaded, key=lambda k: -loads.load_w[k]):
                    capacity = probe.capacity_w(
                        flow,
                        loads.outdoor_temp[k],
                        loads.outdoor_rh[k],
                        return_temp,
                        return_rh,
                        loads.outdoor_air_kg_s[k],
                    )
                    capacities[k] = capacity
                    if capacity < (1.0 + margin) * loads.load_w[k]:
                        return k, capacities
                return None, capacities

            high = rated_flow
            while shortfall(high)[0] is not None:
                high *= 2.0
                if high > LARGEST_SCALE * rated_flow:
                    raise InputError(
                        "no unit of the family up to %g kg/s meets the day's loads with a %g %% margin"
                        % (LARGEST_SCALE * rated_flow, 100.0 * margin)
                    )
            low = 0.0
            while high - low > FLOW_TOLERANCE_KG_S:
                middle = 0.5 * (low + high)
                if shortfall(middle)[0] is None:
                    high = middle
                else:
                    low = middle
            # The step that a unit just below the size misses decides it.
            binding = shortfall(low)[0]
            binding = loads.peak() if binding is None else binding
            chosen = math.ceil(high / flow_step - 1e-9) * flow_step
            at = lambda k: probe.capacity_w(
                chosen,
                loads.outdoor_temp[k],
                loads.outdoor_rh[k],
                return_temp,
                return_rh,
                loads.outdoor_air_kg_s[k],
            )
            capacity, peak_capacity = at(binding), at(loads.peak())
        finally:
            probe.close()
    return SizingResult(loads, margin, high, chosen, rated_flow, binding, capacity, peak_capacity)


@dataclass(frozen=True)
class RatedFigures:
    design_flow_kg_s: float
    net_total_kw: float
    tons: float
    net_power_kw: float
    net_eer: float
    ieer: float
    rated_sensible_kw: float  # SYSTEM_INPUTS number 2, as the unit counts it, scaled


def default_family_figures(design_flow: float) -> RatedFigures:
    """The rated figures of the default unit scaled to `design_flow` (brackwater/rating.py)."""
    from quillmere_tools.brackwater import physics, rating

    scale = design_flow / physics.BRACKWATER.design_supply_flow
    rated = rating.standard_rating()
    ieer, _ = rating.ieer()
    default = family.read_unit(Path(DEFAULT_CONFIG).read_bytes(), Path(DEFAULT_CONFIG))
    return RatedFigures(
        design_flow,
        rated.net_total_kw * scale,
        rated.net_total_kw * scale / physics.KW_PER_TON,
        rated.power_kw * scale,
        rated.net_eer,
        ieer,
        default.system_inputs[1] * scale,
    )


def is_default_family(config: bytes, shown: Path) -> bool:
    """True when `config` is the default unit scaled to its own rated flow (the default unit
    itself included), row for row apart from note rows."""
    path = Path(DEFAULT_CONFIG)
    own = family.read_unit(config, shown)
    flow = family.rated_flow(own, shown)
    expected = family.scale_config(path.read_bytes(), flow, path).text
    rows = lambda text: [
        line.rstrip("\r")
        for line in text.split("\n")[1:]
        if line.strip() and not line.startswith(family.NOTE_KEY + ",")
    ]
    return rows(expected) == rows(config.decode("latin-1"))
