"""Where a coupled run's control or sizes fail, said with the figures that show it.

- Coarse zone steps: the unit's answer to a load request reaches the zone two zone steps after
  the request is formed (load_request.py); under COARSE_STEPS_PER_HOUR steps an hour that is
  half an hour or more, and the zone drifts above its set point while it waits.
- A design flow the unit is not made for: --design-flow sets the flow the unit runs at, but its
  power curves stay those of the flow it is rated at (its Config.csv), so a 7 kg/s unit run at
  0.45 kg/s keeps the large unit's fan and compressor powers. Warned when the two differ by more
  than SIZE_TOLERANCE, with the scaled unit to run instead.
- A unit too large for the zone: where the smallest sensible cooling the unit delivered in any
  compressor-mode step is above most of the zone's cooling requests, the unit meets them by
  alternating between that point and a cheaper mode (the starts per day say how often).
"""

from __future__ import annotations

from pathlib import Path

import numpy as np

from quillmere_tools.unit import family

COARSE_STEPS_PER_HOUR = 4
SIZE_TOLERANCE = 0.10  # share by which the design flow may differ from the rated flow
MOST = 0.5  # share of the cooling requests below the smallest compressor point


def coarse_steps(steps_per_hour: int) -> list:
    if steps_per_hour >= COARSE_STEPS_PER_HOUR:
        return []
    minutes = 60.0 / steps_per_hour
    return [
        "%d zone step(s) an hour are coarse for the unit's control: its answer reaches the zone "
        "two steps (%.0f min) after the load it answers, and the zone drifts meanwhile; give "
        "--steps-per-hour %d or more (the example office uses 12)"
        % (steps_per_hour, 2 * minutes, COARSE_STEPS_PER_HOUR)
    ]


def design_flow(data: bytes, shown: Path, design_flow_kg_s: float) -> list:
    """The warning for a design flow far from the unit's rated flow (none when the
    configuration gives no rated flow: the checker has said so)."""
    try:
        unit = family.read_unit(data, shown)
        rated = family.rated_flow(unit, shown)
        numbers = [float(v) for v in unit.system_inputs[1:3]]
    except Exception:  # a configuration the checker judges; nothing to add here
        return []
    if abs(design_flow_kg_s / rated - 1.0) <= SIZE_TOLERANCE:
        return []
    capacity, power = (numbers + [float("nan")] * 2)[:2]
    return [
        "--design-flow %g kg/s is %.0f %% of the flow the unit is rated at (%g kg/s: %.1f kW "
        "sensible for %.1f kW electrical at that flow); its power curves stay those of the "
        "%g kg/s unit, so its electricity is not that of a unit made for %g kg/s: make one with "
        "quillmere-scale-unit --design-flow %g and run it with --config"
        % (
            design_flow_kg_s,
            100.0 * design_flow_kg_s / rated,
            rated,
            capacity,
            power,
            rated,
            design_flow_kg_s,
            design_flow_kg_s,
        )
    ]


def outdoor_air_above_flow(design_flow_kg_s: float, min_outdoor_air_kg_s: float) -> list:
    """The warning for a minimum outdoor air the design flow cannot carry: the unit then finds
    no operating point and supplies nothing."""
    if not min_outdoor_air_kg_s > design_flow_kg_s:
        return []
    return [
        "--min-outdoor-air %g kg/s is more than the design flow %g kg/s can carry, so no "
        "operating point of the unit meets it and the unit supplies no air: lower "
        "--min-outdoor-air or raise --design-flow" % (min_outdoor_air_kg_s, design_flow_kg_s)
    ]


def oversized(steps, compressor_modes: tuple) -> list:
    """The warning for a unit whose smallest compressor point delivered is above most of the
    zone's cooling requests."""
    mode = np.asarray(steps["FMUmode"])
    delivered = -np.asarray(steps["QSensible"], dtype=float)
    request = -np.asarray(steps["SensibleLoad"], dtype=float)
    compressor = np.isin(mode, np.array(compressor_modes, dtype=int)) & (delivered > 0.0)
    asked = request[request > 0.0]
    if not np.any(compressor) or not len(asked):
        return []
    smallest = float(np.min(delivered[compressor]))
    below = float(np.count_nonzero(asked < smallest)) / len(asked)
    if below <= MOST:
        return []
    return [
        "the unit's smallest compressor point delivered %.1f kW of sensible cooling, above %.0f %% "
        "of the zone's cooling requests (median %.1f kW over %d steps): it meets them by "
        "alternating between that point and a cheaper mode; a smaller unit fits this zone "
        "better (quillmere-size)"
        % (smallest / 1000.0, 100.0 * below, float(np.median(asked)) / 1000.0, len(asked))
    ]
