"""A run's summary: its figures as (quantity, mode, month, value, unit) rows, the counts the rows
are made of, and the note on what the starts per day measure. The run's files (results.py) and
its report (report.py) both read the summary from here."""

from __future__ import annotations

import math

import numpy as np

from quillmere_tools.run.engine import NO_COOLING, RunResult, ZoneText, mode_label
from quillmere_tools.unit.console import LIMITS_TEXT, NO_COOLING_TEXT

NO_COOLING_LABEL = "no cooling"


def limits_steps_by_mode(result: RunResult) -> dict:
    """Steps at which the unit reported its outdoor limits exceeded, by the chosen mode's name
    (every mode of the unit, in mode order); steps at which no point could cool, whose report
    comes with the unit's "not able to provide cooling" and belongs to no mode, under
    "no cooling"."""
    counts = {mode_label(m, result.mode_names): 0 for m in range(len(result.mode_names))}
    for text, mode in zip(result.steps["unit_console"], result.steps["FMUmode"]):
        if not text or LIMITS_TEXT not in text:
            continue
        label = (
            NO_COOLING_LABEL
            if NO_COOLING_TEXT in text
            else mode_label(int(mode), result.mode_names)
        )
        counts[label] = counts.get(label, 0) + 1
    return counts


def peaks(result: RunResult) -> dict:
    """The run's highest step values, each with its time: the cooling load asked of the unit
    (kW), the sensible cooling it delivered (kW), the zone's temperature (degC) and relative
    humidity (%)."""
    steps = result.steps
    found = {}
    for key, series in (
        ("cooling load", -np.asarray(steps["SensibleLoad"], dtype=float) / 1000.0),
        ("cooling delivered", -np.asarray(steps["QSensible"], dtype=float) / 1000.0),
        ("zone temperature", np.asarray(steps["zone_temp"], dtype=float)),
        ("zone humidity", np.asarray(steps["zone_rh"], dtype=float)),
    ):
        if not len(series) or np.all(np.isnan(series)):
            found[key] = (math.nan, "")
            continue
        k = int(np.nanargmax(series))
        found[key] = (float(series[k]), str(steps["time"][k]))
    return found


def readable(value, unit: str) -> str:
    """A figure rounded as a person reads it: energies and hours to 0.1, powers and
    temperatures to 0.01, ratios to 0.001, counts whole; texts as they are."""
    if isinstance(value, str):
        return value
    if isinstance(value, (int, np.integer)) and not isinstance(value, bool):
        return "%d" % value
    value = float(value)
    if math.isnan(value):
        return "–"
    digits = {"kWh": 1, "h": 2, "kW": 2, "degC": 2, "%": 1, "-": 3, "1/d": 2, "steps": 0}
    return "%.*f" % (digits.get(unit, 4), value)


def modes_used(result: RunResult) -> int:
    s = result.summary
    return sum(1 for m, h in s.hours_by_mode.items() if m not in ("off", NO_COOLING) and h > 0)


def zone_text(result: RunResult) -> ZoneText:
    """How the run's zone figures were made (the lumped zone's, unless the run gives its own)."""
    if result.zone_text is not None:
        return result.zone_text
    zone = result.options.zone
    days = "every day" if zone.weekends_occupied else "Monday to Friday"
    return ZoneText(
        setpoints="cooling %g degC; %s"
        % (
            zone.setpoint_c,
            "heating %g degC occupied, %g degC otherwise"
            % (zone.heating_setpoint_c, zone.heating_setback_c)
            if zone.heating
            else "no heating (the zone floats)",
        ),
        occupancy="%g:00 to %g:00 %s" % (zone.occupied_from_h, zone.occupied_to_h, days),
        heating="the zone's ideal heater" if zone.heating else "",
        latent="the supply air's moisture below the zone's, times the heat of vaporisation",
    )


UNMET_TEXT = (
    "unmet hours (above the cooling set point in force + 0.5 K or below the heating set point in "
    "force - 0.5 K)"
)
ABOVE_TEXT = "hours above the cooling set point in force + 0.5 K"
BELOW_TEXT = "hours below the heating set point in force - 0.5 K"
HEATING_TEXT = "heating, thermal (%s)"
HUMID_TEXT = "occupied hours above 60 % RH"
LATENT_TEXT = "latent heat removed (%s)"


def summary_rows(result: RunResult) -> list:
    """(quantity, mode, month, value, unit) rows of the summary."""
    s = result.summary
    text = zone_text(result)
    # "energy" is the unit's electrical energy throughout.
    rows = [("energy", mode, "", e, "kWh") for mode, e in s.energy_kwh_by_mode.items()]
    rows.append(("energy", "total", "", s.total_energy_kwh, "kWh"))
    rows += [("hours", mode, "", h, "h") for mode, h in s.hours_by_mode.items()]
    for month, modes in s.energy_kwh_by_month.items():
        rows += [("energy", mode, month, e, "kWh") for mode, e in modes.items()]
        rows.append(("energy", "total", month, sum(modes.values()), "kWh"))
    rows += [
        ("peak electrical demand", "", "", s.peak_demand_kw, "kW"),
        ("peak time", "", "", s.peak_time, "ISO"),
    ]
    top = peaks(result)
    for key, quantity, unit in (
        ("cooling load", "peak sensible cooling load (asked of the unit)", "kW"),
        ("cooling delivered", "peak sensible cooling delivered", "kW"),
        ("zone temperature", "highest zone temperature", "degC"),
        ("zone humidity", "highest zone relative humidity", "%"),
    ):
        rows += [
            (quantity, "", "", top[key][0], unit),
            (quantity + " time", "", "", top[key][1], "ISO"),
        ]
    rows += [
        ("set points in force", "", "", text.setpoints, "-"),
        ("occupied", "", "", text.occupancy, "-"),
        (UNMET_TEXT, "", "", s.unmet_hours, "h"),
        (ABOVE_TEXT, "", "", s.hours_above_cooling_setpoint, "h"),
        (BELOW_TEXT, "", "", s.hours_below_heating_setpoint, "h"),
        (HEATING_TEXT % (text.heating or "none"), "", "", s.heating_energy_kwh, "kWh"),
        ("hours heating", "", "", s.heating_hours, "h"),
        (HUMID_TEXT, "", "", s.occupied_hours_above_60_rh, "h"),
        ("hours without cooling (the unit could not provide it)", "", "", s.no_cooling_hours, "h"),
        ("sensible cooling delivered", "", "", s.cooling_delivered_kwh, "kWh"),
        ("sensible cooling requested", "", "", s.cooling_requested_kwh, "kWh"),
        (LATENT_TEXT % text.latent, "", "", s.latent_removed_kwh, "kWh"),
        ("seasonal ratio (sensible cooling / electricity)", "", "", s.seasonal_ratio, "-"),
        ("share of load met", "", "", s.load_met_share, "-"),
        (
            "compressor-mode starts per day (at %g s steps)" % result.options.step_s,
            "",
            "",
            s.compressor_starts_per_day,
            "1/d",
        ),
        ("compressor-mode running time per start", "", "", run_hours_per_start(s), "h"),
    ]
    if len(s.starts_per_day_by_month) > 1:
        rows += [
            (
                "compressor-mode starts per day (at %g s steps)" % result.options.step_s,
                "",
                month,
                value,
                "1/d",
            )
            for month, value in s.starts_per_day_by_month.items()
        ]
    rows += [
        ("steps overcooling (over 110 % of the load)", "", "", s.overcooled_steps, "steps"),
        ("steps short of the load (under 99 %)", "", "", s.short_steps, "steps"),
    ]
    rows += [
        ("steps outside the mode's outdoor limits", mode, "", n, "steps")
        for mode, n in limits_steps_by_mode(result).items()
    ]
    rows += [
        ("period", "", "", s.hours, "h"),
        ("steps", "", "", s.steps, "steps"),
    ]
    return rows


def run_hours_per_start(summary) -> float:
    """Hours the compressor modes ran per start (NaN without a start)."""
    starts = summary.compressor_starts_per_day * summary.hours / 24.0
    return summary.compressor_run_hours / starts if starts > 0 else math.nan


def cycling_note(result: RunResult) -> str:
    """What the starts per day measure, for the reports."""
    return (
        "Compressor-mode starts are counted from step to step, at %g s steps here: at small steps most of "
        "them are the selection's answer to loads below the smallest compressor point, which the unit meets "
        "by alternating between a compressor point and a cheaper mode, not the cycling of a real compressor. "
        "Compare runs at the same step, and read the running time per start beside the count."
        % result.options.step_s
    )
