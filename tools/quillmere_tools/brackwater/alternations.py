"""Changes between the two compressor modes (2, vapour compression, and 3, evaporative
pre-cooling with vapour compression) in a closed-loop run through the unit, each step-to-step
alternation weighed against the unit's physical models.

An alternation is a step whose mode is one compressor mode between two steps of the other
(2, 3, 2 or 3, 2, 3 in consecutive steps). At such a step the physical models of both modes are
evaluated at that step's inputs as the unit saw them (outdoor and return air, humidity ratios at
the unit's standard pressure, the requested load) on the unit's own candidate grid under its
selection rule: in each mode the lowest-power point that passes the ventilation test, supplies
air warmer than 8 degC and delivers more than the load. The physical gap is mode 3's best power
less mode 2's. The alternation is justified when the physics prefers the mode the unit chose at
that step by more than the fit error (FitErrors.md: the larger RMS power error over the climate
classes of each of the two modes, added in quadrature, the error of a difference of two fitted
powers). Where the physics puts the two modes' best points within 0.05 kW of each other, they
cost the same and the choice is a tie; otherwise the choice is noise of the fit (the physics
puts the two within the fit error) or contrary to the physics (which prefers the other mode by
more than the fit error). Exit code 1 when a run has noise or a contrary choice.

    python -m quillmere_tools.brackwater.alternations STEPS.csv [STEPS.csv ...]
"""

from __future__ import annotations

import argparse
import math
import os
import sys
from dataclasses import dataclass
from typing import Callable, Dict, List, Optional, Sequence, Tuple

import numpy as np

from quillmere_tools.unit import checker
from quillmere_tools.unit import config_csv
from quillmere_tools.brackwater import replay
from quillmere_tools.unit import polynomial
from quillmere_tools.brackwater import physics as um

COMPRESSOR_MODES = (2, 3)
# Physical best powers closer than this (kW) are a tie: either mode costs the same, and the
# unit's choice between them, whichever it is, loses nothing.
TIE_KW = 0.05
DEFAULT_FIT_ERRORS = os.path.join(os.path.dirname(replay.DEFAULT_CONFIG), "FitErrors.md")


def fit_error_kw(fit_errors_path: str = DEFAULT_FIT_ERRORS) -> float:
    """The error of the difference of the two compressor modes' fitted powers, kW: each mode's
    largest power RMS error over the climate classes of the fit-error report, in quadrature."""
    worst: Dict[int, float] = {}
    with open(fit_errors_path, encoding="utf-8") as stream:
        for line in stream:
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            # | mode | name | output | class | samples | RMS error | 95th percentile | unit |
            if len(cells) == 8 and cells[0].isdigit() and cells[2] == "2 power_w" and cells[7] == "W":
                mode = int(cells[0])
                worst[mode] = max(worst.get(mode, 0.0), float(cells[5]))
    missing = [m for m in COMPRESSOR_MODES if m not in worst]
    if missing:
        raise ValueError("%s: no power RMS error of mode %s" % (fit_errors_path, ", ".join(map(str, missing))))
    return math.sqrt(sum(worst[m] ** 2 for m in COMPRESSOR_MODES)) / 1000.0


def mode_changes(modes: Sequence[int]) -> int:
    """How often the mode changes from one compressor mode to the other between consecutive
    steps."""
    return sum(1 for a, b in zip(modes, modes[1:]) if {a, b} == set(COMPRESSOR_MODES))


def alternation_steps(modes: Sequence[int]) -> List[int]:
    """The steps whose mode is one compressor mode between two steps of the other."""
    return [k for k in range(1, len(modes) - 1)
            if {modes[k - 1], modes[k]} == set(COMPRESSOR_MODES) and modes[k + 1] == modes[k - 1]]


@dataclass
class UnitGrid:
    """The unit's candidate points of the two compressor modes, as the unit visits them."""
    x: Dict[int, np.ndarray]
    y: Dict[int, np.ndarray]

    @classmethod
    def from_checker(cls, config_path: str, checker_program: Optional[str] = None) -> "UnitGrid":
        report = checker.run_checker(config_path, checker_program)
        xs, ys = {}, {}
        for mode in COMPRESSOR_MODES:
            points = np.array(report["modes"][mode]["points"], dtype=float).reshape(-1, 2)
            xs[mode], ys[mode] = points[:, 0], points[:, 1]
        return cls(xs, ys)


@dataclass
class StepState:
    """A step's inputs as the unit works with them."""
    outdoor_temp: float
    outdoor_w: float
    return_temp: float
    return_w: float
    required_kw: float


# evaluate(mode, state, x, y) -> (supply degC, power W) arrays over the points (x, y)
PointEvaluator = Callable[[int, StepState, np.ndarray, np.ndarray], Tuple[np.ndarray, np.ndarray]]


def physical_points(parameters=um.BRACKWATER) -> PointEvaluator:
    def evaluate(mode, state, x, y):
        rows = [um.evaluate_mode(mode, state.outdoor_temp, state.outdoor_w, state.return_temp, state.return_w,
                                 float(a), float(b), p=parameters) for a, b in zip(x, y)]
        return np.array([r[0] for r in rows]), np.array([r[2] for r in rows])
    return evaluate


def fitted_points(unit: config_csv.UnitConfig) -> PointEvaluator:
    def evaluate(mode, state, x, y):
        air = [np.full(x.shape, v) for v in (state.outdoor_temp, state.outdoor_w, state.return_temp, state.return_w)]
        return (polynomial.evaluate(unit.curve(mode, 0), air + [x, y]),
                polynomial.evaluate(unit.curve(mode, 2), air + [x, y]))
    return evaluate


def best_powers(state: StepState, grid: UnitGrid, evaluate: PointEvaluator) -> Dict[int, float]:
    """Per compressor mode, the power (kW) of its lowest-power point that meets the load under
    the unit's rule; a mode none of whose points meets it is left out."""
    best = {}
    for mode in COMPRESSOR_MODES:
        x, y = grid.x[mode], grid.y[mode]
        ventilation = replay.MIN_VENTILATION_AIR < replay.DESIGN_SUPPLY_FLOW * x * y
        supply = np.full(x.shape, np.nan)
        power = np.full(x.shape, np.nan)
        if np.any(ventilation):
            supply[ventilation], power[ventilation] = evaluate(mode, state, x[ventilation], y[ventilation])
        # The replay's rule decides which points meet the load (ventilation, supply above
        # 8 degC, capacity above the load); only its mask is used here.
        _, _, _, meets = replay.select(np.full(x.shape, mode), supply, power / 1000.0, x, state.return_temp,
                                       state.required_kw, ventilation)
        if np.any(meets):
            best[mode] = float(np.min(power[meets])) / 1000.0
    return best


def physical_best_powers(state: StepState, grid: UnitGrid, parameters=um.BRACKWATER) -> Dict[int, float]:
    """best_powers with the physical models."""
    return best_powers(state, grid, physical_points(parameters))


@dataclass
class Alternation:
    step: int
    time: str
    modes: tuple              # the three consecutive modes
    best_kw: Dict[int, float]  # physical best power per compressor mode at the middle step
    fitted_kw: Optional[Dict[int, float]] = None  # the same with the fitted curves, where asked for

    @property
    def gap_kw(self) -> float:
        """Mode 3's physical best power less mode 2's (inf when mode 3 cannot meet the load,
        -inf when mode 2 cannot)."""
        return _gap(self.best_kw)

    @property
    def fitted_gap_kw(self) -> float:
        """The same with the fitted curves (nan when they were not evaluated)."""
        return math.nan if self.fitted_kw is None else _gap(self.fitted_kw)

    def justified(self, fit_error: float) -> bool:
        """Whether the physics prefers the mode chosen at this step by more than the fit error."""
        preference = -self.gap_kw if self.modes[1] == 3 else self.gap_kw
        return preference > fit_error

    def verdict(self, fit_error: float) -> str:
        """'justified'; 'tie' (the physics makes the two cost the same); 'noise' (the physics
        puts them within the fit error); 'contrary' (the physics prefers the other mode by more
        than the fit error)."""
        if self.justified(fit_error):
            return "justified"
        if abs(self.gap_kw) < TIE_KW:
            return "tie"
        return "noise" if abs(self.gap_kw) <= fit_error else "contrary"


def _gap(best: Dict[int, float]) -> float:
    if 2 not in best:
        return -math.inf
    if 3 not in best:
        return math.inf
    return best[3] - best[2]


@dataclass
class RunAlternations:
    changes: int
    alternations: List[Alternation]

    def count(self, fit_error: float, verdict: str) -> int:
        return sum(1 for a in self.alternations if a.verdict(fit_error) == verdict)


def step_state(steps, k: int) -> StepState:
    """Step k's inputs from a step table (engine.StepTable or run_results.read_steps' dict of
    texts): the unit turns relative humidities into humidity ratios at its standard pressure."""
    value = lambda name: float(steps[name][k])
    return StepState(value("outdoor_temp"), um.humidity_ratio(value("outdoor_temp"), value("outdoor_rh")),
                     value("zone_temp"), um.humidity_ratio(value("zone_temp"), value("zone_rh")),
                     -value("SensibleLoad") / 1000.0)


def analyse(steps, grid: UnitGrid, parameters=um.BRACKWATER,
            unit: Optional[config_csv.UnitConfig] = None) -> RunAlternations:
    """The compressor-mode changes of a run and its alternations with their physical gaps (and
    the fitted curves' gaps, given the unit's configuration)."""
    modes = [int(m) for m in steps["FMUmode"]]
    physical = physical_points(parameters)
    fitted = fitted_points(unit) if unit is not None else None
    out = []
    for k in alternation_steps(modes):
        state = step_state(steps, k)
        out.append(Alternation(k, str(steps["time"][k]), tuple(modes[k - 1:k + 2]),
                               best_powers(state, grid, physical),
                               best_powers(state, grid, fitted) if fitted is not None else None))
    return RunAlternations(mode_changes(modes), out)


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = argparse.ArgumentParser(description="Count the changes between modes 2 and 3 in runs' step tables "
                                                 "(quillmere-run's steps.csv) and weigh each step-to-step "
                                                 "alternation against the unit's physical models.")
    parser.add_argument("steps", nargs="+", help="steps.csv of a run")
    parser.add_argument("--config", default=replay.DEFAULT_CONFIG,
                        help="the unit's Config.csv the runs used (default: %(default)s)")
    parser.add_argument("--fit-errors", default=DEFAULT_FIT_ERRORS,
                        help="its fit-error report (default: %(default)s)")
    parser.add_argument("--checker", help="quillmere-check program (default: %s)" % checker.default_checker_help())
    args = parser.parse_args(argv)
    from quillmere_tools.run import results as run_results
    try:
        fit_error = fit_error_kw(args.fit_errors)
        tables = [(path, run_results.read_steps(path)) for path in args.steps]
        for path, table in tables:
            missing = [n for n in ("time", "FMUmode", "outdoor_temp", "outdoor_rh", "zone_temp", "zone_rh",
                                   "SensibleLoad") if n not in table]
            if missing:
                raise ValueError("%s:1: no column %s" % (path, ", ".join(missing)))
        unit = config_csv.read_config(args.config)
        grid = UnitGrid.from_checker(args.config, args.checker)
    except (OSError, ValueError, IndexError, UnicodeDecodeError, checker.CheckerError) as error:
        print("compressor_alternations: %s" % error, file=sys.stderr)
        return 2
    print("fit error of the difference of the two modes' powers: %.3f kW" % fit_error)
    noisy = 0
    for path, table in tables:
        try:
            result = analyse(table, grid, unit=unit)
        except ValueError as error:
            print("compressor_alternations: %s: %s" % (path, error), file=sys.stderr)
            return 2
        noisy += result.count(fit_error, "noise") + result.count(fit_error, "contrary")
        print("%s: %d changes between modes 2 and 3, %d alternations: %d justified, %d ties, %d noise, %d contrary"
              % (path, result.changes, len(result.alternations), result.count(fit_error, "justified"),
                 result.count(fit_error, "tie"), result.count(fit_error, "noise"), result.count(fit_error, "contrary")))
        for a in result.alternations:
            print("  %s %s: physical mode 2 %s kW, mode 3 %s kW, gap (3 - 2) %+.3f kW; fitted gap %+.3f kW: %s"
                  % (a.time, "-".join(map(str, a.modes)), _kw(a.best_kw.get(2)), _kw(a.best_kw.get(3)), a.gap_kw,
                     a.fitted_gap_kw, a.verdict(fit_error)))
    return 1 if noisy else 0


def _kw(value: Optional[float]) -> str:
    return "-" if value is None else "%.3f" % value


if __name__ == "__main__":
    sys.exit(main())
