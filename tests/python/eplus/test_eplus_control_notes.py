"""The warnings that say where a coupled run's control or sizes fail, with their figures."""

from pathlib import Path

import numpy as np
import pytest

from quillmere_tools.eplus import control_notes

CONFIG = (
    Path(__file__).resolve().parent.parent.parent.parent
    / "resources"
    / "BrackwaterConfig"
    / "Config.csv"
)


@pytest.mark.parametrize(
    "steps_per_hour,words",
    [
        (1, ["1 zone step(s)", "(120 min)", "--steps-per-hour 4"]),
        (2, ["(60 min)"]),
        (3, ["(40 min)"]),
        (4, None),
        (12, None),
    ],
)
def test_coarse_steps_are_named_under_four_an_hour(steps_per_hour, words):
    found = control_notes.coarse_steps(steps_per_hour)
    if words is None:
        assert found == []
    else:
        assert len(found) == 1 and all(w in found[0] for w in words), found


def _rated_flow():
    """The default unit's rated flow: SYSTEM_INPUTS,Parameters,<flow kg/s>,<kW>,<kW>."""
    row = next(l for l in CONFIG.read_text().splitlines() if l.startswith("SYSTEM_INPUTS"))
    return float(row.split(",")[2])


@pytest.mark.parametrize(
    "share,warned",
    [(0.45 / 7.0, True), (0.5, True), (0.95, False), (1.0, False), (1.08, False), (1.2, True)],
)
def test_a_design_flow_far_from_the_units_rated_flow_is_named(share, warned):
    rated = _rated_flow()
    flow = share * rated
    found = control_notes.design_flow(CONFIG.read_bytes(), CONFIG, flow)
    assert bool(found) == warned, found
    if warned:
        assert "%.0f %%" % (100.0 * share) in found[0] and "rated at (%g kg/s" % rated in found[0]
        assert "quillmere-scale-unit --design-flow %g" % flow in found[0]


def _steps(modes, delivered_kw, requested_kw):
    return {
        "FMUmode": np.array(modes),
        "QSensible": -1000.0 * np.array(delivered_kw, dtype=float),
        "SensibleLoad": -1000.0 * np.array(requested_kw, dtype=float),
    }


def test_a_unit_above_most_of_the_loads_is_named_with_its_figures():
    # compressor mode 2 delivers at least 20 kW; 3 of the 4 cooling requests are below it
    steps = _steps([2, 1, 2, 1, -1], [20.0, 4.0, 25.0, 6.0, 0.0], [5.0, 5.0, 30.0, 6.0, 0.0])
    found = control_notes.oversized(steps, (2,))
    assert len(found) == 1
    assert "20.0 kW" in found[0] and "75 %" in found[0] and "median 5.5 kW over 4 steps" in found[0]


def test_a_unit_that_fits_its_loads_is_not_named():
    # half the requests (not most) below the smallest compressor point, or no compressor at all
    assert control_notes.oversized(_steps([2, 2], [10.0, 12.0], [5.0, 12.0]), (2,)) == []
    assert control_notes.oversized(_steps([1, 1], [4.0, 5.0], [5.0, 6.0]), (2,)) == []


@pytest.mark.parametrize(
    "flow,outdoor,warned", [(0.45, 0.5, True), (0.5, 0.5, False), (7.0, 0.5, False)]
)
def test_a_minimum_outdoor_air_above_the_design_flow_is_named(flow, outdoor, warned):
    found = control_notes.outdoor_air_above_flow(flow, outdoor)
    assert bool(found) == warned
    if warned:
        assert "--min-outdoor-air %g kg/s" % outdoor in found[0] and "%g kg/s" % flow in found[0]
