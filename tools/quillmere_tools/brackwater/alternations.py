"""Changes between the two compressor modes (2, vapour compression, and 3, evaporative
pre-cooling with vapour compression) in a closed-loop run through the unit, each step-to-step
alternation weighed against the unit's physical models.

An alternation is a step whose mode is one compressor mode between two steps of the other
(2, 3, 2 or 3, 2, 3 in consecutive steps). At such a step the physical models of both modes are
evaluated at that step's inputs as the unit saw them (outdoor and return air with the unit's own
humidity ratios, the requested load) at the unit's own candidate points under its selection
rule: in each mode the lowest-power point that passes the ventilation test, supplies air warmer
than 8 degC and delivers more than the load. The points, the humidity ratios and the fitted
curves' best point of each mode are the unit's own answers, asked through the configuration
checker (unit_selection). The physical gap is mode 3's best power less mode 2's. The alternation is justified when the physics prefers the mode the unit chose at
that step by more than the fit error (FitErrors.md: the larger RMS power error over the climate
classes of each of the two modes, added in quadrature, the error of a difference of two fitted
powers). Where the physics puts the two modes' best points within 0.05 kW of each other, they
cost the same and the choice is a tie; otherwise the choice is noise of the fit (the physics
puts the two within the fit error) or contrary to the physics (which prefers the other mode by
more than the fit error).

The default unit is held to choosing its physics' mode in nine loaded hours of ten on the named
design days (the replay); alternations within that are information, and the command ends with
exit code 0 whatever their verdicts.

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

from quillmere_tools import interrupts
from quillmere_tools.unit import checker
from quillmere_tools.brackwater import replay
from quillmere_tools.brackwater import physics as um
from quillmere_tools.brackwater import unit_selection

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
            if (
                len(cells) == 8
                and cells[0].isdigit()
                and cells[2] == "2 power_w"
                and cells[7] == "W"
            ):
                mode = int(cells[0])
                worst[mode] = max(worst.get(mode, 0.0), float(cells[5]))
    missing = [m for m in COMPRESSOR_MODES if m not in worst]
    if missing:
        raise ValueError(
            "%s: no power RMS error of mode %s" % (fit_errors_path, ", ".join(map(str, missing)))
        )
    return math.sqrt(sum(worst[m] ** 2 for m in COMPRESSOR_MODES)) / 1000.0


def mode_changes(modes: Sequence[int]) -> int:
    """How often the mode changes from one compressor mode to the other between consecutive
    steps."""
    return sum(1 for a, b in zip(modes, modes[1:]) if {a, b} == set(COMPRESSOR_MODES))


def alternation_steps(modes: Sequence[int]) -> List[int]:
    """The steps whose mode is one compressor mode between two steps of the other."""
    return [
        k
        for k in range(1, len(modes) - 1)
        if {modes[k - 1], modes[k]} == set(COMPRESSOR_MODES) and modes[k + 1] == modes[k - 1]
    ]


@dataclass
class UnitGrid:
    """The unit's candidate points of the two compressor modes, as the unit visits them."""

    x: Dict[int, np.ndarray]
    y: Dict[int, np.ndarray]

    @classmethod
    def from_checker(cls, config_path: str, checker_program: Optional[str] = None) -> "UnitGrid":
        points = unit_selection.unit_points(config_path, checker_program)
        return cls(
            {m: points.x[m] for m in COMPRESSOR_MODES}, {m: points.y[m] for m in COMPRESSOR_MODES}
        )


@dataclass
class StepState:
    """A step's inputs as the unit works with them."""

    outdoor_temp: float
    outdoor_w: float
    return_temp: float
    return_w: float
    required_kw: float
    design_flow: float = replay.DESIGN_SUPPLY_FLOW  # kg/s
    min_ventilation: float = replay.MIN_VENTILATION_AIR  # kg/s


# evaluate(mode, state, x, y) -> (supply degC, power W) arrays over the points (x, y)
PointEvaluator = Callable[[int, StepState, np.ndarray, np.ndarray], Tuple[np.ndarray, np.ndarray]]


def physical_points(parameters=um.BRACKWATER) -> PointEvaluator:
    def evaluate(mode, state, x, y):
        rows = [
            um.evaluate_mode(
                mode,
                state.outdoor_temp,
                state.outdoor_w,
                state.return_temp,
                state.return_w,
                float(a),
                float(b),
                p=parameters,
            )
            for a, b in zip(x, y)
        ]
        return np.array([r[0] for r in rows]), np.array([r[2] for r in rows])

    return evaluate


def best_powers(state: StepState, grid: UnitGrid, evaluate: PointEvaluator) -> Dict[int, float]:
    """Per compressor mode, the power (kW) of its lowest-power point that meets the load under
    the unit's rule (replay.select, the rule the unit applies to its curves, here applied to
    other outputs); a mode none of whose points meets it is left out."""
    best = {}
    for mode in COMPRESSOR_MODES:
        x, y = grid.x[mode], grid.y[mode]
        ventilation = state.min_ventilation < state.design_flow * x * y
        supply = np.full(x.shape, np.nan)
        power = np.full(x.shape, np.nan)
        if np.any(ventilation):
            supply[ventilation], power[ventilation] = evaluate(
                mode, state, x[ventilation], y[ventilation]
            )
        _, _, _, meets = replay.select(
            supply,
            power / 1000.0,
            x,
            state.return_temp,
            state.required_kw,
            ventilation,
            state.design_flow,
        )
        if np.any(meets):
            best[mode] = float(np.min(power[meets])) / 1000.0
    return best


def physical_best_powers(
    state: StepState, grid: UnitGrid, parameters=um.BRACKWATER
) -> Dict[int, float]:
    """best_powers with the physical models."""
    return best_powers(state, grid, physical_points(parameters))


class UnitAnswers:
    """The unit's own answers at a run's steps: the humidity ratios it works with and, with its
    fitted curves, each compressor mode's best point (the unit's selection on a copy of the
    configuration in which only that mode can be chosen)."""

    def __init__(
        self,
        config_path: str,
        checker_program: Optional[str] = None,
        design_flow: float = replay.DESIGN_SUPPLY_FLOW,
        min_ventilation: float = replay.MIN_VENTILATION_AIR,
    ):
        self.checker_program = checker_program
        self.design_flow = design_flow
        self.min_ventilation = min_ventilation
        self.units = unit_selection.SingleModeUnits(config_path, COMPRESSOR_MODES)

    def at(self, steps, k: int) -> Tuple[StepState, Dict[int, float]]:
        """Step k's state as the unit works with it, and the fitted curves' best power (kW) per
        compressor mode that meets the load."""
        value = lambda name: float(steps[name][k])
        load_w = -value("SensibleLoad")
        state, best = None, {}
        for mode in COMPRESSOR_MODES:
            unit_state, (chosen,) = unit_selection.ask_unit(
                self.units.paths[mode],
                (value("outdoor_temp"), value("outdoor_rh")),
                (value("zone_temp"), value("zone_rh")),
                [load_w],
                self.design_flow,
                self.min_ventilation,
                self.checker_program,
            )
            state = StepState(
                unit_state.outdoor_temp,
                unit_state.outdoor_w,
                unit_state.return_temp,
                unit_state.return_w,
                load_w / 1000.0,
                self.design_flow,
                self.min_ventilation,
            )
            if chosen.load_met:
                best[mode] = chosen.power_kw
        return state, best

    def close(self) -> None:
        self.units.close()

    def __enter__(self) -> "UnitAnswers":
        return self

    def __exit__(self, *exc) -> None:
        self.close()


@dataclass
class Alternation:
    step: int
    time: str
    modes: tuple  # the three consecutive modes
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


def analyse(
    steps, answers: UnitAnswers, grid: UnitGrid, parameters=um.BRACKWATER
) -> RunAlternations:
    """The compressor-mode changes of a run and its alternations, each with the physical and the
    fitted curves' best powers at that step's inputs as the unit saw them."""
    modes = [int(m) for m in steps["FMUmode"]]
    physical = physical_points(parameters)
    out = []
    for k in alternation_steps(modes):
        state, fitted = answers.at(steps, k)
        out.append(
            Alternation(
                k,
                str(steps["time"][k]),
                tuple(modes[k - 1 : k + 2]),
                best_powers(state, grid, physical),
                fitted,
            )
        )
    return RunAlternations(mode_changes(modes), out)


@interrupts.one_line_on_signals("quillmere-compressor-alternations")
def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = argparse.ArgumentParser(
        description="Count the changes between modes 2 and 3 in runs' step tables "
        "(quillmere-run's steps.csv) and weigh each step-to-step "
        "alternation against the unit's physical models."
    )
    parser.add_argument("steps", nargs="+", help="steps.csv of a run")
    parser.add_argument(
        "--config",
        default=replay.DEFAULT_CONFIG,
        help="the unit's Config.csv the runs used (default: %(default)s)",
    )
    parser.add_argument(
        "--fit-errors",
        default=DEFAULT_FIT_ERRORS,
        help="its fit-error report (default: %(default)s)",
    )
    parser.add_argument(
        "--checker", help="quillmere-check program (default: %s)" % checker.default_checker_help()
    )
    parser.add_argument(
        "--design-flow",
        type=float,
        default=replay.DESIGN_SUPPLY_FLOW,
        help="design supply air flow of the runs, kg/s (default: %(default)s)",
    )
    parser.add_argument(
        "--min-outdoor-air",
        type=float,
        default=replay.MIN_VENTILATION_AIR,
        help="minimum outdoor air flow of the runs, kg/s (default: %(default)s)",
    )
    args = parser.parse_args(argv)
    from quillmere_tools.run import results as run_results

    try:
        fit_error = fit_error_kw(args.fit_errors)
        tables = [(path, run_results.read_steps(path)) for path in args.steps]
        for path, table in tables:
            missing = [
                n
                for n in (
                    "time",
                    "FMUmode",
                    "outdoor_temp",
                    "outdoor_rh",
                    "zone_temp",
                    "zone_rh",
                    "SensibleLoad",
                )
                if n not in table
            ]
            if missing:
                raise ValueError("%s:1: no column %s" % (path, ", ".join(missing)))
        grid = UnitGrid.from_checker(args.config, args.checker)
        answers = UnitAnswers(args.config, args.checker, args.design_flow, args.min_outdoor_air)
    except (OSError, ValueError, IndexError, UnicodeDecodeError, checker.CheckerError) as error:
        print("compressor_alternations: %s" % error, file=sys.stderr)
        return 2
    print("fit error of the difference of the two modes' powers: %.3f kW" % fit_error)
    with answers:
        results = []
        for path, table in tables:
            try:
                results.append((path, analyse(table, answers, grid)))
            except ValueError as error:
                print("compressor_alternations: %s: %s" % (path, error), file=sys.stderr)
                return 2
    for path, result in results:
        print(
            "%s: %d changes between modes 2 and 3, %d alternations: %d justified, %d ties, %d noise, %d contrary"
            % (
                path,
                result.changes,
                len(result.alternations),
                result.count(fit_error, "justified"),
                result.count(fit_error, "tie"),
                result.count(fit_error, "noise"),
                result.count(fit_error, "contrary"),
            )
        )
        for a in result.alternations:
            print(
                "  %s %s: physical mode 2 %s kW, mode 3 %s kW, gap (3 - 2) %+.3f kW; fitted gap %+.3f kW: %s"
                % (
                    a.time,
                    "-".join(map(str, a.modes)),
                    _kw(a.best_kw.get(2)),
                    _kw(a.best_kw.get(3)),
                    a.gap_kw,
                    a.fitted_gap_kw,
                    a.verdict(fit_error),
                )
            )
    return 0


def _kw(value: Optional[float]) -> str:
    return "-" if value is None else "%.3f" % value


if __name__ == "__main__":
    sys.exit(main())
