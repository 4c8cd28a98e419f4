"""A zone the unit cannot serve right: its thermostat gives no cooling set point (or none above
the heating one) for some part of the run period.

The unit only cools, to the zone's cooling set point; EnergyPlus reports a cooling set point of
0 degC where the thermostat has none (a heating-only ThermostatSetpoint:SingleHeating, or a
control type of 0), and the load request would then ask for the largest cooling all the time:
a July office held at 11 degC. A cooling set point at or below the heating one leaves no band
for the unit to cool in without the heater fighting it. Either is refused with the thermostat,
its schedules and the hours concerned, from the reference run's set points (the model's own
schedules, as EnergyPlus evaluates them at every zone step of the period).
"""

from __future__ import annotations

import numpy as np

from quillmere_tools.eplus import look_ahead
from quillmere_tools.eplus import model as eplus_model
from quillmere_tools.eplus.simulate import Series
from quillmere_tools.input_error import located

SPANS_SHOWN = 3


def _spans(times: list, missing: np.ndarray, step_s: float) -> list:
    """'MM-DD HH:MM to MM-DD HH:MM' of each run of consecutive missing steps (each to the end
    of its last step)."""
    spans, start = [], None
    step = np.timedelta64(int(round(step_s)), "s")
    for i, bad in enumerate(list(missing) + [False]):
        if bad and start is None:
            start = i
        elif not bad and start is not None:
            end = str((np.datetime64(times[i - 1]) + step).astype("datetime64[m]"))
            spans.append(
                "%s to %s" % (times[start][5:].replace("T", " "), end[5:].replace("T", " "))
            )
            start = None
    return spans


def check(series: Series, model: eplus_model.Model) -> None:
    """InputError (naming the thermostat's line) when some step of the period has no cooling
    set point above the heating one."""
    zone = model.zone
    cooling = series.get(zone, look_ahead.SETPOINT)
    heating = (
        series.get(zone, look_ahead.HEATING_SETPOINT)
        if series.has(zone, look_ahead.HEATING_SETPOINT)
        else np.full(len(cooling), -np.inf)
    )
    with np.errstate(invalid="ignore"):
        missing = ~(cooling > heating)  # NaN (nothing reported) counts as missing
    count = int(np.count_nonzero(missing))
    if not count:
        return
    spans = _spans(series.times, missing, series.step_s)
    shown = ", ".join(spans[:SPANS_SHOWN]) + (
        " and %d more" % (len(spans) - SPANS_SHOWN) if len(spans) > SPANS_SHOWN else ""
    )
    thermostat = eplus_model.thermostat_of(model.objects, zone)
    raise located(
        model.path,
        "zone %r: %s gives no cooling set point above the heating set point in %.2f h of the "
        "period (%s); the unit only cools, to the cooling set point, so give the zone one for the "
        "whole period (ThermostatSetpoint:DualSetpoint with cooling above heating)"
        % (
            zone,
            eplus_model.thermostat_text(model.objects, zone),
            count * series.step_s / 3600.0,
            shown,
        ),
        thermostat.line if thermostat is not None else model.zone_line,
    )
