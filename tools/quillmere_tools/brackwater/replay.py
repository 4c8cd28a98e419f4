"""Replays a design day on two descriptions of the same unit: its physical models (physics.py)
and its fitted curves (Config.csv), so that the difference in the daily energy and in the chosen
modes is the fit's alone.

Both replays see the same hour-by-hour inputs: the day's hourly outdoor air (design_days), the
zone held at its cooling set point (24 degC, 50 % RH) as return air, and the sensible load that
holds it there (the design-day zone's conductance and gains at the set point). Everything the
unit decides is the unit's own, asked through the configuration checker (unit_selection): the
candidate points of every mode (its tessellation on its 0.02 grid), the humidity ratios it
turns the relative humidities into, and, for the fitted curves, the point it selects. For the
physical models the same rule is applied to their outputs at the same points and inputs: among
the points that carry more outdoor air than the minimum ventilation flow and supply air warmer
than 8 degC, the lowest-power one whose sensible capacity (1.0 * flow * (return - supply), kW)
exceeds the load; if none does, the one with the largest capacity (`select`; a test holds it
to the unit's choice on the fitted curves).

    python -m quillmere_tools.brackwater.replay [--config Config.csv] [--day NAME ...]
"""

import argparse
import sys
from dataclasses import dataclass, field
from typing import Dict, List, Optional, Sequence

import numpy as np

from quillmere_tools import interrupts
from quillmere_tools import checkout
from quillmere_tools.unit import checker
from quillmere_tools.run import design_days
from quillmere_tools.run import zone as lumped_zone
from quillmere_tools.brackwater import physics as um
from quillmere_tools.brackwater import unit_selection

DESIGN_SUPPLY_FLOW = 7.0  # kg/s, as the design-day run sizes the unit
MIN_VENTILATION_AIR = 0.5  # kg/s
MIN_SUPPLY_TEMP = 8.0  # degC
# The return air: the zone at its set point and 50 % RH. The replay judges the fit at the loads
# the day brings, not the zone's moisture, which the closed-loop run (quillmere-run) follows.
RETURN_REL_HUM = 50.0  # percent
AIR_SPECIFIC_HEAT = 1.0  # the unit's factor of the sensible capacity
DEFAULT_CONFIG = checkout.DEFAULT_CONFIG
DAYS = ("builtin", "phoenix", "fresno", "tampa")


def select(
    supply, power, x, return_temp, required_kw, ventilation_ok, design_flow=DESIGN_SUPPLY_FLOW
):
    """The unit's rule over candidate points (arrays in the unit's order: mode by mode, then
    position): (index of the chosen point or None when no point can cool, whether it meets
    the load, the capacities in kW, the mask of points that meet the load). Every comparison
    strict; among equal powers, or equal capacities, the first point stays."""
    flow = design_flow * x
    capacity = AIR_SPECIFIC_HEAT * flow * (return_temp - supply)
    eligible = ventilation_ok & (supply > MIN_SUPPLY_TEMP)
    meets = eligible & (capacity > required_kw)
    if np.any(meets):
        index = int(np.argmin(np.where(meets, power, np.inf)))
        return index, True, capacity, meets
    unmet = eligible & (capacity > 0.0)
    if not np.any(unmet):
        return None, False, capacity, meets
    return int(np.argmax(np.where(unmet, capacity, -np.inf))), False, capacity, meets


class Candidates:
    """The unit's candidate points of every mode, concatenated in its order, with the
    ventilation test of the replay's flows."""

    def __init__(
        self,
        points: unit_selection.UnitPoints,
        design_flow: float = DESIGN_SUPPLY_FLOW,
        min_ventilation: float = MIN_VENTILATION_AIR,
    ):
        self.points = points
        self.x = np.concatenate(points.x)
        self.y = np.concatenate(points.y)
        self.mode = np.concatenate([np.full(px.shape, m) for m, px in enumerate(points.x)])
        self.ventilation_ok = min_ventilation < design_flow * self.x * self.y


@dataclass
class Choice:
    mode: int  # -1: no load
    power_kw: float
    capacity_kw: float
    load_met: bool
    best_power_per_mode: Dict[int, float] = field(
        default_factory=dict
    )  # lowest power meeting the load
    x: float = 0.0
    y: float = 0.0


@dataclass
class HourInputs:
    """An hour's inputs as the unit works with them."""

    hour: float
    outdoor_temp: float
    outdoor_rel_hum: float  # percent, as the weather gives it
    state: Optional[unit_selection.UnitState]  # None: no load
    required_kw: float


@dataclass
class DayResult:
    day: str
    hours: np.ndarray
    loads_kw: np.ndarray
    choices: List[Choice]

    @property
    def energy_kwh(self) -> float:
        # Hourly steps: each hour's power for one hour.
        return float(sum(c.power_kw for c in self.choices))

    def modes(self) -> List[int]:
        return [c.mode for c in self.choices]


def hour_inputs(
    day: design_days.DesignDay, config_path: str, checker_program: Optional[str] = None
):
    """Each hour's inputs and the unit's own choice with its fitted curves: (HourInputs, Choice)
    per hour."""
    weather = design_days.hourly_weather(day)
    options = lumped_zone.ZoneOptions()
    zone = lumped_zone.LumpedZone(options, day.pressure_pa)
    return_temp = options.setpoint_c
    out = []
    for hour, temp, rh in zip(
        weather["hour"].tolist(), weather["dry_bulb_c"].tolist(), weather["rel_hum_pct"].tolist()
    ):
        zone.temp_c = return_temp
        # A design day has no irradiance: the zone's solar gain is its half sine over the day.
        gains_w = options.sensible_gain_w * lumped_zone.internal_gain_share(
            hour, options, design_day=True
        ) + lumped_zone.solar_gain(hour, float("nan"), options)
        load_w = zone.sensible_request(temp, gains_w, 3600.0)
        if not load_w < 0.0:
            out.append((HourInputs(hour, temp, rh, None, 0.0), Choice(-1, 0.0, 0.0, True)))
            continue
        state, (chosen,) = unit_selection.ask_unit(
            config_path,
            (temp, rh),
            (return_temp, RETURN_REL_HUM),
            [-load_w],
            DESIGN_SUPPLY_FLOW,
            MIN_VENTILATION_AIR,
            checker_program,
        )
        out.append(
            (
                HourInputs(hour, temp, rh, state, -load_w / 1000.0),
                Choice(
                    chosen.mode,
                    chosen.power_kw,
                    chosen.capacity_kw,
                    chosen.load_met,
                    {},
                    chosen.x,
                    chosen.y,
                ),
            )
        )
    return out


def physical_outputs(
    state: unit_selection.UnitState, candidates: Candidates, parameters=um.BRACKWATER
):
    """The physical models' supply temperature (degC) and power (W) at every candidate point
    that passes the ventilation test (NaN elsewhere)."""
    supply = np.full(candidates.x.shape, np.nan)
    power = np.full(candidates.x.shape, np.nan)
    for index in np.flatnonzero(candidates.ventilation_ok).tolist():
        t, _, p = um.evaluate_mode(
            int(candidates.mode[index]),
            state.outdoor_temp,
            state.outdoor_w,
            state.return_temp,
            state.return_w,
            float(candidates.x[index]),
            float(candidates.y[index]),
            p=parameters,
        )
        supply[index], power[index] = t, p
    return supply, power


def choose(supply, power_w, inputs: HourInputs, candidates: Candidates) -> Choice:
    """The rule's choice over outputs at the candidates, with each mode's best power."""
    index, met, capacity, meets = select(
        supply,
        power_w / 1000.0,
        candidates.x,
        inputs.state.return_temp,
        inputs.required_kw,
        candidates.ventilation_ok,
    )
    best = {}
    for mode in range(candidates.points.modes):
        in_mode = meets & (candidates.mode == mode)
        if np.any(in_mode):
            best[mode] = float(np.min(power_w[in_mode])) / 1000.0
    if index is None:
        return Choice(0, 0.0, 0.0, False, best)
    return Choice(
        int(candidates.mode[index]),
        float(power_w[index]) / 1000.0,
        float(capacity[index]),
        met,
        best,
        float(candidates.x[index]),
        float(candidates.y[index]),
    )


@dataclass
class Comparison:
    day: str
    physical: DayResult
    fitted: DayResult
    inputs: List[HourInputs] = field(default_factory=list)

    @property
    def energy_difference(self) -> float:
        """Fitted minus physical daily energy, as a fraction of the physical."""
        return (self.fitted.energy_kwh - self.physical.energy_kwh) / self.physical.energy_kwh

    def loaded_hours(self) -> List[int]:
        return [i for i, c in enumerate(self.physical.choices) if c.mode >= 0]

    @property
    def mode_agreement(self) -> float:
        """The share of the loaded hours in which the fitted unit chooses the mode its physics
        chooses."""
        loaded = self.loaded_hours()
        same = sum(
            1 for i in loaded if self.physical.choices[i].mode == self.fitted.choices[i].mode
        )
        return same / len(loaded) if loaded else 1.0

    def unexplained_alternations(self, fit_error_kw: float) -> List[int]:
        """Hours where the fitted replay flips from mode 2 to 3 or back and returns at the next
        hour, although the physics puts the two modes' best points at that hour within the fit
        error of each other. A single change from one to the other, as the day warms or cools,
        is no alternation."""
        out = []
        modes = self.fitted.modes()
        for i in range(1, len(modes) - 1):
            if {modes[i - 1], modes[i]} != {2, 3} or modes[i + 1] != modes[i - 1]:
                continue
            best = self.physical.choices[i].best_power_per_mode
            gap = abs(best[2] - best[3]) if 2 in best and 3 in best else float("inf")
            if gap <= fit_error_kw:
                out.append(i)
        return out

    def compressor_mode_changes(self) -> int:
        """How often the fitted replay changes between modes 2 and 3 from one hour to the next."""
        modes = self.fitted.modes()
        return sum(1 for a, b in zip(modes, modes[1:]) if {a, b} == {2, 3})


def compare(
    day: design_days.DesignDay,
    config_path: str = DEFAULT_CONFIG,
    parameters=um.BRACKWATER,
    checker_program: Optional[str] = None,
    points: Optional[unit_selection.UnitPoints] = None,
) -> Comparison:
    """The day replayed with the unit's own choices on its fitted curves and with the physical
    models under the same rule at the same points and inputs."""
    candidates = Candidates(
        points if points is not None else unit_selection.unit_points(config_path, checker_program)
    )
    hours, loads, physical, fitted, inputs = [], [], [], [], []
    for inp, unit_choice in hour_inputs(day, config_path, checker_program):
        hours.append(inp.hour)
        loads.append(inp.required_kw)
        inputs.append(inp)
        fitted.append(unit_choice)
        if inp.state is None:
            physical.append(Choice(-1, 0.0, 0.0, True))
            continue
        supply, power = physical_outputs(inp.state, candidates, parameters)
        physical.append(choose(supply, power, inp, candidates))
    hours_a, loads_a = np.array(hours), np.array(loads)
    return Comparison(
        day.name,
        DayResult(day.name, hours_a, loads_a, physical),
        DayResult(day.name, hours_a, loads_a, fitted),
        inputs,
    )


@interrupts.one_line_on_signals("quillmere-design-day-replay")
def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = argparse.ArgumentParser(
        description="Replay named design days with the unit's physical models and "
        "with its fitted curves, on the unit's own grid and choices."
    )
    parser.add_argument(
        "--config", default=DEFAULT_CONFIG, help="the unit's Config.csv (default: %(default)s)"
    )
    parser.add_argument(
        "--day",
        action="append",
        choices=sorted(design_days.DESIGN_DAYS),
        help="design day to replay; repeat for several (default: all)",
    )
    parser.add_argument(
        "--checker", help="quillmere-check program (default: %s)" % checker.default_checker_help()
    )
    args = parser.parse_args(argv)
    try:
        points = unit_selection.unit_points(args.config, args.checker)
    except (ValueError, checker.CheckerError) as error:
        print("design_day_replay: %s" % error, file=sys.stderr)
        return 2
    print(
        "%-8s %14s %12s %8s %14s %12s"
        % ("day", "physical kWh", "fitted kWh", "diff %", "same mode %", "changes 2-3")
    )
    for name in args.day or list(DAYS):
        result = compare(
            design_days.DESIGN_DAYS[name], args.config, checker_program=args.checker, points=points
        )
        print(
            "%-8s %14.1f %12.1f %8.2f %14.1f %12d"
            % (
                name,
                result.physical.energy_kwh,
                result.fitted.energy_kwh,
                100.0 * result.energy_difference,
                100.0 * result.mode_agreement,
                result.compressor_mode_changes(),
            )
        )
    return 0


if __name__ == "__main__":
    sys.exit(main())
