"""Replays a design day with the unit's selection rule on two descriptions of the same unit: its
physical models (unit_models) and its fitted curves (Config.csv), so that the difference in the
daily energy and in the chosen modes is the fit's alone.

Both replays see the same hour-by-hour inputs: the day's hourly outdoor air (design_days), the
zone held at its cooling set point as return air, and the sensible load that holds it there
(the design-day zone's conductance and gains at the set point). Each hour the unit's rule picks
the operating point: among the candidate points of every mode that carry more outdoor air than
the minimum ventilation flow and supply air warmer than 8 degC, the lowest-power one whose
sensible capacity (1.0 * flow * (return - supply), kW) exceeds the load; if none does, the one
with the largest capacity. The candidates are each mode's operating region on a grid of 0.05
in X and Y (the unit itself uses 0.02; the coarser grid keeps the physical replay to seconds
and is the same for both replays).

    python -m quillmere_tools.brackwater.replay [--config Config.csv] [--day NAME ...]
"""

import argparse
import sys
from dataclasses import dataclass
from typing import Callable, Dict, List, Sequence

import numpy as np

from quillmere_tools import checkout
from quillmere_tools.unit import config_csv
from quillmere_tools.run import design_days
from quillmere_tools.run import zone as lumped_zone
from quillmere_tools.unit import polynomial
from quillmere_tools.brackwater import physics as um

GRID_STEP = 0.02
DESIGN_SUPPLY_FLOW = 7.0      # kg/s, as the design-day run sizes the unit
MIN_VENTILATION_AIR = 0.5     # kg/s
MIN_SUPPLY_TEMP = 8.0         # degC
# The return air's humidity ratio, held fixed: about 50 % at the 24 degC set point. The replay
# judges the fit at the loads the day brings, not the zone's moisture, which the closed-loop
# run (quillmere-run) follows.
RETURN_HUMIDITY_RATIO = 0.0093
AIR_SPECIFIC_HEAT = 1.0       # the unit's factor of the sensible capacity
DEFAULT_CONFIG = checkout.DEFAULT_CONFIG

# evaluate(mode, six variable arrays) -> (supply degC, supply RH %, power W) arrays
Evaluator = Callable[[int, List[np.ndarray]], Sequence[np.ndarray]]


def candidate_points(xs: Sequence[float], ys: Sequence[float], step: float = GRID_STEP):
    """The points of a region (a convex quadrilateral, corners counter-clockwise) on a grid of
    the given step over its bounding box: Y row by Y row, X rising within a row (the unit's own
    order)."""
    x_low, x_high, y_low, y_high = min(xs), max(xs), min(ys), max(ys)
    x_count = int(round((x_high - x_low) / step)) + 1
    y_count = int(round((y_high - y_low) / step)) + 1
    # Weighted ends, so that both corners are met exactly.
    grid_x = [(x_low * (x_count - 1 - i) + x_high * i) / (x_count - 1) for i in range(x_count)]
    grid_y = [(y_low * (y_count - 1 - j) + y_high * j) / (y_count - 1) for j in range(y_count)]
    points = [(x, y) for y in grid_y for x in grid_x if um.inside_region(xs[:4], ys[:4], x, y)]
    return np.array([p[0] for p in points]), np.array([p[1] for p in points])


@dataclass
class Choice:
    mode: int                 # -1: no load
    power_kw: float
    capacity_kw: float
    load_met: bool
    best_power_per_mode: Dict[int, float]   # lowest power meeting the load, per mode that can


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


def select(modes, supply, power, x, return_temp, required_kw, ventilation_ok):
    """The unit's rule over the candidates (arrays in mode order, then position): index of the
    chosen point and whether it meets the load, or (None, False) when no point can cool."""
    flow = DESIGN_SUPPLY_FLOW * x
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
    def __init__(self, regions):
        xs, ys, modes = [], [], []
        for mode, (rx, ry) in enumerate(regions):
            px, py = candidate_points(rx, ry)
            xs.append(px)
            ys.append(py)
            modes.append(np.full(px.shape, mode))
        self.x = np.concatenate(xs)
        self.y = np.concatenate(ys)
        self.mode = np.concatenate(modes)
        self.ventilation_ok = MIN_VENTILATION_AIR < DESIGN_SUPPLY_FLOW * self.x * self.y


def replay_day(day: design_days.DesignDay, evaluate: Evaluator, regions) -> DayResult:
    weather = design_days.hourly_weather(day)
    options = lumped_zone.ZoneOptions()
    zone = lumped_zone.LumpedZone(options, day.pressure_pa)
    return_temp = options.setpoint_c
    return_w = RETURN_HUMIDITY_RATIO
    candidates = Candidates(regions)
    hours, loads, choices = [], [], []
    for hour, temp, rh in zip(weather["hour"].tolist(), weather["dry_bulb_c"].tolist(),
                              weather["rel_hum_pct"].tolist()):
        # The unit turns the relative humidity back into a humidity ratio at standard pressure.
        outdoor_w = um.humidity_ratio(temp, rh)
        zone.temp_c = return_temp
        # A design day has no irradiance: the zone's solar gain is its half sine over the day.
        gains_w = options.sensible_gain_w * lumped_zone.internal_gain_share(hour, options, design_day=True) \
            + lumped_zone.solar_gain(hour, float("nan"), options)
        load_w = zone.sensible_request(temp, gains_w, 3600.0)
        hours.append(hour)
        loads.append(-load_w / 1000.0)
        if not load_w < 0.0:
            choices.append(Choice(-1, 0.0, 0.0, True, {}))
            continue
        supply = np.empty(candidates.x.shape)
        power = np.empty(candidates.x.shape)
        for mode in range(len(regions)):
            chosen = (candidates.mode == mode) & candidates.ventilation_ok
            n = int(np.count_nonzero(chosen))
            variables = [np.full(n, temp), np.full(n, outdoor_w), np.full(n, return_temp), np.full(n, return_w),
                         candidates.x[chosen], candidates.y[chosen]]
            supply_m, _, power_m = evaluate(mode, variables)
            supply[chosen] = supply_m
            power[chosen] = power_m
            supply[(candidates.mode == mode) & ~candidates.ventilation_ok] = np.nan
        required = -load_w / 1000.0
        index, met, capacity, meets = select(candidates.mode, supply, power / 1000.0, candidates.x, return_temp,
                                             required, candidates.ventilation_ok)
        best = {}
        for mode in range(len(regions)):
            in_mode = meets & (candidates.mode == mode)
            if np.any(in_mode):
                best[mode] = float(np.min(power[in_mode])) / 1000.0
        if index is None:
            choices.append(Choice(0, 0.0, 0.0, False, best))
        else:
            choices.append(Choice(int(candidates.mode[index]), float(power[index]) / 1000.0,
                                  float(capacity[index]), met, best))
    return DayResult(day.name, np.array(hours), np.array(loads), choices)


def physical_evaluator(parameters=um.BRACKWATER) -> Evaluator:
    def evaluate(mode, variables):
        rows = [um.evaluate_mode(mode, *point, p=parameters) for point in zip(*(v.tolist() for v in variables))]
        if not rows:
            return [np.empty(0)] * 3
        return [np.array(c) for c in zip(*rows)]
    return evaluate


def fitted_evaluator(unit: config_csv.UnitConfig) -> Evaluator:
    def evaluate(mode, variables):
        return [polynomial.evaluate(unit.curve(mode, output), variables) for output in range(3)]
    return evaluate


def unit_regions(unit: config_csv.UnitConfig):
    return [(unit.regions_x[m][:4], unit.regions_y[m][:4]) for m in range(len(unit.regions_x))]


@dataclass
class Comparison:
    day: str
    physical: DayResult
    fitted: DayResult

    @property
    def energy_difference(self) -> float:
        """Fitted minus physical daily energy, as a fraction of the physical."""
        return (self.fitted.energy_kwh - self.physical.energy_kwh) / self.physical.energy_kwh

    def loaded_hours(self) -> List[int]:
        return [i for i, c in enumerate(self.physical.choices) if c.mode >= 0]

    @property
    def mode_agreement(self) -> float:
        loaded = self.loaded_hours()
        same = sum(1 for i in loaded if self.physical.choices[i].mode == self.fitted.choices[i].mode)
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


def compare(day: design_days.DesignDay, unit: config_csv.UnitConfig, parameters=um.BRACKWATER) -> Comparison:
    regions = unit_regions(unit)
    return Comparison(day.name, replay_day(day, physical_evaluator(parameters), regions),
                      replay_day(day, fitted_evaluator(unit), regions))


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description="Replay named design days with the unit's physical models and "
                                                 "with its fitted curves, under the unit's selection rule.")
    parser.add_argument("--config", default=DEFAULT_CONFIG, help="the unit's Config.csv (default: %(default)s)")
    parser.add_argument("--day", action="append", choices=sorted(design_days.DESIGN_DAYS),
                        help="design day to replay; repeat for several (default: all)")
    args = parser.parse_args(argv)
    try:
        unit = config_csv.read_config(args.config)
    except (OSError, ValueError, UnicodeDecodeError) as error:
        print("design_day_replay: %s: %s" % (args.config, error), file=sys.stderr)
        return 2
    print("%-8s %14s %12s %8s %14s" % ("day", "physical kWh", "fitted kWh", "diff %", "same mode %"))
    for name in args.day or ["builtin", "phoenix", "fresno", "tampa"]:
        result = compare(design_days.DESIGN_DAYS[name], unit)
        print("%-8s %14.1f %12.1f %8.2f %14.1f" % (name, result.physical.energy_kwh, result.fitted.energy_kwh,
                                                   100.0 * result.energy_difference, 100.0 * result.mode_agreement))
    return 0


if __name__ == "__main__":
    sys.exit(main())
