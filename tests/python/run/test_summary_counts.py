"""The summary's count of the steps at which the unit reported the chosen mode outside its
outdoor limits, by mode, counted by hand over a small step table."""

from types import SimpleNamespace

import numpy as np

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
