"""Where the default unit's curves may be trusted, and how its outdoor limits (ENV_CON) stand to
that.

Trusted outdoor states of a mode: the climate envelope its curves are fitted over (outdoor
10-46 degC with a dew point of -5 to 26 degC, at most the dry-bulb, and a wet-bulb of at most
28 degC); for mode 0 also the band below 10 degC down to the envelope's lowest dew point, -5 degC,
where its curves hold the accuracy they have in the envelope (checked here).

The error of a mode at one outdoor state: its fitted curves less its physical models at the
check grid's return air and on the mode's operating region (the points the unit could run at),
as an RMS per output. A mode's tolerance per output is the largest such error anywhere in the
envelope (on the grid below): the accuracy the fit is stated with somewhere in the states it
was fitted over. An output that is exact in the envelope (mode 0's supply temperature, to
rounding) is held to a floor instead.

The limits are boxes in dry-bulb and relative humidity (physics.ENVELOPES): each takes in every
trusted state, and with them, where the envelope is bounded by a dew point or a wet-bulb, states
beyond; `limit_report` lists those with their errors, and `check_limits` refuses limits that
leave a trusted state out or a mode 0 band that is not within its tolerance.
"""

from __future__ import annotations

import itertools
import math
from dataclasses import dataclass
from typing import List, Optional, Sequence, Tuple

import numpy as np
import psychrolib

from quillmere_tools.unit import polynomial
from quillmere_tools.brackwater import physics

psychrolib.SetUnitSystem(psychrolib.SI)

OUTPUT_UNITS = ("K", "% RH", "W")
# Errors below these are rounding: an output exact in the envelope is held to them.
EXACT_FLOOR = (1e-6, 1e-3, 1e-3)
# The envelope's outdoor states on which each mode's tolerance is found: dry-bulb by dew point.
ENVELOPE_TEMPS = tuple(physics.CLIMATE_OUTDOOR_TEMP[0] + 3.0 * i for i in range(13))  # 10 ... 46
ENVELOPE_DEW_POINTS = tuple(
    physics.CLIMATE_OUTDOOR_DEW_POINT[0] + 3.1 * i for i in range(11)
)  # -5 ... 26
# Mode 0's band below the envelope: dry-bulb from -5 to 10 degC, dew point from -5 degC to it.
BAND_TEMPS = (-5.0, -2.0, 1.0, 4.0, 7.0, 9.99)
BAND_DEW_STEPS = 4
# What the band is trusted for: mode 0's supply temperature (mixing and fan heat) and power (the
# fans' draw), which its curves give exactly whatever the outdoor air.
BAND_OUTPUTS = (0, 2)
# Each box's own grid: its corners and edges included, at 13 values a side.
BOX_STEPS = 13


def dew_point(temp: float, w: float) -> float:
    return float(psychrolib.GetTDewPointFromHumRatio(temp, w, physics.PRESSURE_PA))


def in_envelope(temp: float, w: float) -> bool:
    """Whether an outdoor state lies in the climate envelope the curves are fitted over."""
    low, high = physics.CLIMATE_OUTDOOR_TEMP
    dew_low, dew_high = physics.CLIMATE_OUTDOOR_DEW_POINT
    if not low <= temp <= high:
        return False
    dew = dew_point(temp, w)
    return (
        dew_low <= dew <= min(dew_high, temp)
        and physics.wet_bulb(temp, w) <= physics.CLIMATE_OUTDOOR_WET_BULB_MAX
    )


def in_ventilation_band(temp: float, w: float) -> bool:
    """Mode 0's band below the envelope: colder than its 10 degC, down to its lowest dew point."""
    dew_low = physics.CLIMATE_OUTDOOR_DEW_POINT[0]
    return (
        dew_low <= temp < physics.CLIMATE_OUTDOOR_TEMP[0] and dew_low <= dew_point(temp, w) <= temp
    )


def trusted(mode: int, temp: float, w: float) -> bool:
    return in_envelope(temp, w) or (mode == 0 and in_ventilation_band(temp, w))


@dataclass(frozen=True)
class PointGrid:
    """Return air states and the number of X and Y values on the mode's region."""

    return_temps: Tuple[float, ...]
    return_rhs: Tuple[float, ...]
    x_count: int
    y_count: int


def _points(mode: int, grid: PointGrid):
    env = physics.ENVELOPES[mode]
    xs = np.linspace(min(env.corners_x), max(env.corners_x), grid.x_count).tolist()
    ys = np.linspace(min(env.corners_y), max(env.corners_y), grid.y_count).tolist()
    region = [
        (x, y)
        for x, y in itertools.product(xs, ys)
        if physics.inside_region(env.corners_x, env.corners_y, x, y)
    ]
    returns = [
        (t, physics.humidity_ratio(t, rh))
        for t, rh in itertools.product(grid.return_temps, grid.return_rhs)
    ]
    return [(tr, wr, x, y) for (tr, wr), (x, y) in itertools.product(returns, region)]


def state_errors(
    mode: int,
    curves: Sequence[Sequence[float]],
    temp: float,
    w: float,
    grid: PointGrid,
    parameters=physics.BRACKWATER,
) -> Tuple[float, float, float]:
    """RMS of fitted less physical supply temperature (K), supply RH (% RH) and power (W) at one
    outdoor state, over the grid's return air and the mode's region."""
    rows = [(temp, w) + p for p in _points(mode, grid)]
    variables = [np.array(c, dtype=np.float64) for c in zip(*rows)]
    physical = np.array([physics.evaluate_mode(mode, *r, p=parameters) for r in rows])
    out = []
    for output in range(3):
        error = polynomial.evaluate(curves[output], variables) - physical[:, output]
        out.append(math.sqrt(math.fsum((error * error).tolist()) / len(rows)))
    return tuple(out)


def _humid_edge_w(temp: float) -> float:
    """The envelope's most humid air at a dry-bulb: saturated, at its highest dew point, or at its
    highest wet-bulb, whichever is driest."""
    w = physics.humidity_ratio_at_dew_point(min(temp, physics.CLIMATE_OUTDOOR_DEW_POINT[1]))
    if temp > physics.CLIMATE_OUTDOOR_WET_BULB_MAX:
        w = min(w, physics.humidity_ratio_from_wet_bulb(temp, physics.CLIMATE_OUTDOOR_WET_BULB_MAX))
    return w


def envelope_states() -> List[Tuple[float, float]]:
    """(dry-bulb, humidity ratio) of the envelope grid, with the envelope's humid edge at every
    dry-bulb of the grid."""
    out = []
    for temp in ENVELOPE_TEMPS:
        edge = _humid_edge_w(temp)
        for dew in ENVELOPE_DEW_POINTS:
            w = physics.humidity_ratio_at_dew_point(dew)
            if w < edge:
                out.append((temp, w))
        out.append((temp, edge))
    return out


def band_states() -> List[Tuple[float, float]]:
    dew_low = physics.CLIMATE_OUTDOOR_DEW_POINT[0]
    out = []
    for temp in BAND_TEMPS:
        for i in range(BAND_DEW_STEPS):
            dew = dew_low + (temp - dew_low) * i / (BAND_DEW_STEPS - 1)
            out.append((temp, physics.humidity_ratio_at_dew_point(dew)))
    return out


def box_states(mode: int) -> List[Tuple[float, float, float]]:
    """(dry-bulb, relative humidity as a fraction, humidity ratio) on the mode's box, edges
    included."""
    env = physics.ENVELOPES[mode]
    out = []
    for temp in np.linspace(env.temp_low, env.temp_high, BOX_STEPS).tolist():
        for rh in np.linspace(env.rh_low, env.rh_high, BOX_STEPS).tolist():
            out.append((temp, rh, physics.humidity_ratio(temp, 100.0 * rh)))
    return out


def tolerance(
    mode: int, curves, grid: PointGrid, parameters=physics.BRACKWATER
) -> Tuple[float, float, float]:
    """The largest per-state error per output over the envelope grid (or the exact floor)."""
    worst = [0.0, 0.0, 0.0]
    for temp, w in envelope_states():
        errors = state_errors(mode, curves, temp, w, grid, parameters)
        worst = [max(a, b) for a, b in zip(worst, errors)]
    return tuple(max(e, f) for e, f in zip(worst, EXACT_FLOOR))


@dataclass
class BeyondState:
    temp: float
    rel_hum: float  # fraction
    side: str  # "dry" (drier than the lowest dew point) or "humid"
    errors: Tuple[float, float, float]


@dataclass
class ModeLimits:
    mode: int
    limits: Tuple[float, float, float, float]
    tolerance: Tuple[float, float, float]
    band_worst: Optional[Tuple[float, float, float]]  # mode 0's band below the envelope
    beyond: List[BeyondState]  # box states that are not trusted

    def within_tolerance(self, state: BeyondState) -> bool:
        return all(e <= t for e, t in zip(state.errors, self.tolerance))


def mode_limits(mode: int, curves, grid: PointGrid, parameters=physics.BRACKWATER) -> ModeLimits:
    env = physics.ENVELOPES[mode]
    tol = tolerance(mode, curves, grid, parameters)
    band = None
    if mode == 0:
        band = (0.0, 0.0, 0.0)
        for temp, w in band_states():
            errors = state_errors(mode, curves, temp, w, grid, parameters)
            band = tuple(max(a, b) for a, b in zip(band, errors))
    beyond = []
    for temp, rh, w in box_states(mode):
        if trusted(mode, temp, w):
            continue
        side = "dry" if dew_point(temp, w) < physics.CLIMATE_OUTDOOR_DEW_POINT[0] else "humid"
        beyond.append(
            BeyondState(temp, rh, side, state_errors(mode, curves, temp, w, grid, parameters))
        )
    return ModeLimits(
        mode, (env.temp_low, env.temp_high, env.rh_low, env.rh_high), tol, band, beyond
    )


def leaves_out(mode: int) -> List[Tuple[float, float]]:
    """Trusted states of the envelope grid (and mode 0's band) at which the mode can be chosen
    that the mode's box leaves out, apart from its own edges and saturated air, which the
    unit's strict test leaves out by definition."""
    env = physics.ENVELOPES[mode]
    states = envelope_states() + (band_states() if mode == 0 else [])
    out = []
    for temp, w in states:
        if not trusted(mode, temp, w) or temp in (env.temp_low, env.temp_high):
            continue
        if mode == 0 and temp >= physics.VENTILATION_OUTDOOR_TEMP[1]:
            # Outdoor air this warm cools only a zone warmer than any return air of the
            # envelope: mode 0 cannot be chosen there with trusted return air.
            continue
        rh = physics.relative_humidity_percent(temp, w) / 100.0
        if rh >= 1.0:
            continue
        if not (env.temp_low < temp < env.temp_high and env.rh_low < rh < env.rh_high):
            out.append((temp, rh))
    return out


def check_limits(report: Sequence[ModeLimits]) -> None:
    """Refuses (ValueError) limits that leave a trusted state out, or a mode 0 band below the
    envelope whose supply temperature and power are not within the mode's tolerance (there its
    supply humidity, which no quadratic follows exactly anywhere, is reported)."""
    for entry in report:
        missing = leaves_out(entry.mode)
        if missing:
            raise ValueError(
                "mode %d's limits %s leave out trusted states, e.g. %.1f degC at %.3f"
                % (entry.mode, entry.limits, missing[0][0], missing[0][1])
            )
        if entry.band_worst is not None and any(
            entry.band_worst[o] > entry.tolerance[o] for o in BAND_OUTPUTS
        ):
            raise ValueError(
                "mode %d's curves below %g degC are not within its tolerance: %s against %s"
                % (entry.mode, physics.CLIMATE_OUTDOOR_TEMP[0], entry.band_worst, entry.tolerance)
            )


def limit_report(report: Sequence[ModeLimits]) -> str:
    """The FitErrors.md section on the outdoor limits."""
    lines = [
        "## Outdoor limits (ENV_CON) and the states the curves are trusted at",
        "",
        "Trusted outdoor states: the climate envelope the curves are fitted over; for mode 0 also the band",
        "from -5 to 10 degC at dew points from -5 degC to the dry-bulb. Error at one outdoor state: RMS of",
        "fitted less physical over the check grid's return air and the mode's region. Tolerance: the",
        "largest such error anywhere on the envelope's grid (dry-bulb 10-46 degC in steps of 3 K, dew",
        "point -5-26 degC in steps of 3.1 K, and the most humid air of the envelope at each dry-bulb),",
        "per output; %g K, %g %% RH and %g W where the fit is exact. Below 10 degC mode 0 is held to its"
        % EXACT_FLOOR,
        "tolerance in supply temperature and power; its supply humidity there is given as it is.",
        "",
        "| mode | name | limits degC | limits RH | tolerance T K / RH % / P W | mode 0 below 10 degC, worst |",
        "|---|---|---|---|---|---|",
    ]
    for entry in report:
        band = "-" if entry.band_worst is None else "%.3g / %.3g / %.4g" % entry.band_worst
        lines.append(
            "| %d | %s | %g to %g | %g to %g | %.3g / %.3g / %.4g | %s |"
            % (
                entry.mode,
                physics.MODE_NAMES[entry.mode],
                entry.limits[0],
                entry.limits[1],
                entry.limits[2],
                entry.limits[3],
                entry.tolerance[0],
                entry.tolerance[1],
                entry.tolerance[2],
                band,
            )
        )
    lines += [
        "",
        "States inside the limits but not trusted, on each box's grid of %d by %d dry-bulbs and"
        % (BOX_STEPS, BOX_STEPS),
        "humidities (edges included): drier than the lowest dew point, or more humid than the envelope",
        "(dew point above 26 degC or wet-bulb above 28 degC). The unit does not report them; the curves",
        "are extrapolated there. Worst error per output, and where (degC, RH):",
        "",
        "| mode | side | states | within tolerance | worst supply T K | worst supply RH % RH | worst power W |",
        "|---|---|---|---|---|---|---|",
    ]
    for entry in report:
        for side in ("dry", "humid"):
            states = [s for s in entry.beyond if s.side == side]
            if not states:
                lines.append("| %d | %s | 0 | - | - | - | - |" % (entry.mode, side))
                continue
            cells = []
            for output in range(3):
                worst = max(states, key=lambda s: s.errors[output])
                cells.append(
                    "%.3g at %.1f, %.2f" % (worst.errors[output], worst.temp, worst.rel_hum)
                )
            lines.append(
                "| %d | %s | %d | %d | %s |"
                % (
                    entry.mode,
                    side,
                    len(states),
                    sum(1 for s in states if entry.within_tolerance(s)),
                    " | ".join(cells),
                )
            )
    return "\n".join(lines)
