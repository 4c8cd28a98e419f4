"""What the unit itself makes of its configuration, asked through the configuration checker
(quillmere-check runs the unit's own reader, tessellation, psychrometrics and selection): each
mode's candidate points in the order the unit visits them, the humidity ratios it works with,
and the point it selects for a load.

The replay and the alternation analysis evaluate the physical models at exactly these points
and inputs, so that the physics and the fitted curves are compared on the unit's own grid; the
fitted curves' choices are the unit's own answers, not a second implementation of its rule.

To learn the best point of one mode alone, the unit is asked about a copy of the configuration
in which every other mode's supply temperature curve is the constant 0 degC: the unit skips
every point whose supply is not above its 8 degC floor, so those modes can neither be selected
nor become the fallback.
"""

from __future__ import annotations

import os
import tempfile
from dataclasses import dataclass
from typing import Dict, List, Optional, Sequence, Tuple

import numpy as np

from quillmere_tools.unit import checker as unit_checker
from quillmere_tools.unit import config_csv


@dataclass(frozen=True)
class UnitPoints:
    """Each mode's candidate points (X, Y), in the order the unit visits them."""

    x: Tuple[np.ndarray, ...]
    y: Tuple[np.ndarray, ...]

    @classmethod
    def from_report(cls, report: dict) -> "UnitPoints":
        xs, ys = [], []
        for mode in report["modes"]:
            # The unit never visits the last entry of a mode's lists: a grid that fills them
            # to the end loses its last point.
            points = np.array(mode["points"], dtype=np.float64).reshape(-1, 2)[
                : mode["visited_points"]
            ]
            xs.append(points[:, 0].copy())
            ys.append(points[:, 1].copy())
        return cls(tuple(xs), tuple(ys))

    @property
    def modes(self) -> int:
        return len(self.x)


@dataclass(frozen=True)
class UnitState:
    """The step's inputs as the unit works with them."""

    outdoor_temp: float
    outdoor_w: float  # the unit's humidity ratio of the outdoor air at standard pressure
    return_temp: float
    return_w: float
    design_flow: float  # kg/s
    min_ventilation: float  # kg/s


@dataclass(frozen=True)
class UnitSelection:
    """The point the unit selects for a load (W, positive for cooling)."""

    load_w: float
    mode: int
    x: float
    y: float
    capacity_kw: float  # sensible cooling delivered, kW
    supply_temp: float
    power_kw: float
    load_met: bool


def config_errors(report: dict) -> List[str]:
    """The checker's errors about the file, each as FILE:LINE: ... text."""
    name = report.get("file")
    return [
        unit_checker.finding_text(f, name) for f in report["findings"] if f["severity"] == "error"
    ]


def _arguments(
    outdoor: Tuple[float, float],
    return_air: Tuple[float, float],
    loads_w: Sequence[float],
    design_flow: float,
    min_ventilation: float,
) -> List[str]:
    pair = lambda values: "%r,%r" % (float(values[0]), float(values[1]))
    args = [
        "--outdoor",
        pair(outdoor),
        "--return",
        pair(return_air),
        "--design-flow",
        repr(float(design_flow)),
        "--min-ventilation",
        repr(float(min_ventilation)),
    ]
    if loads_w:
        args += ["--loads", ",".join(repr(float(v)) for v in loads_w)]
    return args


def ask_unit(
    config_path: str,
    outdoor: Tuple[float, float],
    return_air: Tuple[float, float],
    loads_w: Sequence[float],
    design_flow: float,
    min_ventilation: float,
    checker_program: Optional[str] = None,
) -> Tuple[UnitState, List[UnitSelection]]:
    """The unit's inputs and its selection for each load at one state: outdoor and return air
    as (degC, percent RH), loads in W of cooling."""
    report = unit_checker.run_checker(
        config_path,
        checker_program,
        _arguments(outdoor, return_air, loads_w, design_flow, min_ventilation),
    )
    state = report["state"]
    unit_state = UnitState(
        float(state["outdoor_temp"]),
        float(state["outdoor_w"]),
        float(state["return_temp"]),
        float(state["return_w"]),
        float(state["design_flow"]),
        float(state["min_ventilation"]),
    )
    selections = [
        UnitSelection(
            float(s["load_w"]),
            int(s["mode"]),
            float(s["x"]),
            float(s["y"]),
            -float(s["qsensible_w"]) / 1000.0,
            float(s["supply_temp"]),
            float(s["power_kw"]),
            bool(s["load_met"]),
        )
        for s in report["selections"]
    ]
    return unit_state, selections


def unit_points(config_path: str, checker_program: Optional[str] = None) -> UnitPoints:
    """Each mode's candidate points as the unit tessellates the file; ValueError naming the file
    and line when the checker finds errors in it."""
    report = unit_checker.run_checker(config_path, checker_program)
    errors = config_errors(report)
    if errors:
        raise ValueError(errors[0])
    return UnitPoints.from_report(report)


SILENCED_SUPPLY_TEMP = 0.0  # degC, below the unit's 8 degC floor at every point


def write_single_mode_config(config_path: str, mode: int, out_path: str) -> None:
    """A copy of the configuration in which only `mode` can be chosen: every other mode's
    supply temperature curve (PERFRM_CRV_<m>_0) is the constant 0 degC. Every other row, and
    the order of the rows, stays as it is."""
    with open(config_path, encoding="ascii", newline="") as stream:
        lines = stream.read().split("\n")
    found = False
    for i, line in enumerate(lines):
        parts = line.rstrip("\r").split(",")
        for other in range(10):
            if parts[0] == config_csv.curve_key(other, 0):
                if other == mode:
                    found = True
                    continue
                ending = "\r" if line.endswith("\r") else ""
                lines[i] = (
                    ",".join(parts[:2] + [repr(SILENCED_SUPPLY_TEMP)] + ["0.0"] * 27) + ending
                )
    if not found:
        raise ValueError("%s: no %s row" % (config_path, config_csv.curve_key(mode, 0)))
    with open(out_path, "w", encoding="ascii", newline="") as stream:
        stream.write("\n".join(lines))


class SingleModeUnits:
    """Copies of a configuration with one mode each (write_single_mode_config), in a temporary
    folder removed on close."""

    def __init__(self, config_path: str, modes: Sequence[int]):
        self._folder = tempfile.TemporaryDirectory(prefix="quillmere-single-mode-")
        self.paths: Dict[int, str] = {}
        for mode in modes:
            path = os.path.join(self._folder.name, "mode%d" % mode, "Config.csv")
            os.makedirs(os.path.dirname(path))
            write_single_mode_config(config_path, mode, path)
            self.paths[mode] = path

    def close(self) -> None:
        self._folder.cleanup()

    def __enter__(self) -> "SingleModeUnits":
        return self

    def __exit__(self, *exc) -> None:
        self.close()
