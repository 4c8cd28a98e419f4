"""The summary's count of the steps at which the unit reported the chosen mode outside its
outdoor limits, by mode, counted by hand over a small step table."""

import math
from types import SimpleNamespace

import numpy as np
import pytest

from quillmere_tools.run import summary as run_summary
from quillmere_tools.unit.console import LIMITS_TEXT, NO_COOLING_TEXT


def test_the_steps_outside_each_modes_limits_are_counted_by_the_chosen_mode():
    texts = [
        LIMITS_TEXT,  # mode 1
        "",  # mode 1, inside its limits
        LIMITS_TEXT,  # mode 1 again
        LIMITS_TEXT,  # mode 0
        NO_COOLING_TEXT + LIMITS_TEXT,  # no point could cool: in no mode
        LIMITS_TEXT,  # mode 1, a third time
    ]
    result = SimpleNamespace(
        mode_names=["Ventilation", "VapourCompression"],
        steps={
            "unit_console": np.array(texts, dtype=object),
            "FMUmode": np.array([1, 1, 1, 0, 0, 1]),
        },
    )
    assert run_summary.limits_steps_by_mode(result) == {
        "Ventilation": 1,
        "VapourCompression": 3,
        "no cooling": 1,
    }


@pytest.mark.parametrize(
    "value, unit, text",
    [
        (12.345, "kWh", "12.3"),  # energies to 0.1
        (1.2345, "h", "1.23"),  # hours to 0.01
        (26.8419, "kW", "26.84"),
        (24.004, "degC", "24.00"),
        (60.94, "%", "60.9"),  # humidity to 0.1 %
        (0.98765, "-", "0.988"),  # ratios to 0.001
        (12.0, "1/d", "12.00"),
        (58.0, "steps", "58"),
        (3.14159, "m3", "3.1416"),  # any other unit: 4 decimals
        (58, "steps", "58"),  # counts whole
        (float("nan"), "kWh", "\u2013"),  # no figure: a dash
        ("2001-07-21T13:50", "ISO", "2001-07-21T13:50"),  # texts as they are
    ],
)
def test_figures_are_rounded_as_a_person_reads_them(value, unit, text):
    assert run_summary.readable(value, unit) == text


@pytest.mark.parametrize(
    "starts_per_day, hours, run_hours, per_start",
    [
        (1.0, 24.0, 3.0, 3.0),  # one start in a day, 3 h of running
        (2.0, 48.0, 6.0, 1.5),  # four starts in two days
        (0.0, 24.0, 0.0, math.nan),  # no start: no running time per start
    ],
)
def test_the_running_time_per_start(starts_per_day, hours, run_hours, per_start):
    summary = SimpleNamespace(
        compressor_starts_per_day=starts_per_day, hours=hours, compressor_run_hours=run_hours
    )
    got = run_summary.run_hours_per_start(summary)
    assert (math.isnan(got) and math.isnan(per_start)) or got == per_start
