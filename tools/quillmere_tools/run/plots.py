"""Plots of a run, readable at any period and step size.

Which plots a run gets depends on its length (see `plots_for`):

- every run has a day-by-day view: up to two days `days.png` in 15-minute means; up to a month
  `days.png` as one strip (hourly means) that grows wider with the days, to be scrolled; beyond
  a month `weeks.png`, the run at a glance: day by day the outdoor temperatures and
  wet-bulb, the zone's highest temperature, the electrical energy by mode with the peak power,
  the zone's and the outdoor humidity, and the week of the peak demand hour by hour;
- runs of two weeks or more get `carpets.png`: day (on a date axis) by hour of the share of
  each hour spent in each mode, one carpet per mode, and the mean electrical power;
- runs of two months or more get `monthly_energy.png`: electrical energy by month and mode.

Every series is drawn from means over bins (15 minutes, an hour), as steps: at 60 s steps the
unit switches on and off from step to step, which a line per step would paint as a solid
block. Legends stand outside the data; every axis names its unit; titles give the place, the
period and the step.
"""

from __future__ import annotations

from pathlib import Path
from typing import Optional

import numpy as np

from quillmere_tools import extras

from quillmere_tools.run.engine import NO_COOLING, NO_COOLING_MODE, RunResult, mode_label, run_modes
from quillmere_tools.run.weather import REFERENCE_YEAR

DAYS_PLOT = "days.png"
WEEKS_PLOT = "weeks.png"
MONTHLY_PLOT = "monthly_energy.png"
CARPET_PLOT = "carpets.png"
PLOT_FILES = (DAYS_PLOT, WEEKS_PLOT, MONTHLY_PLOT, CARPET_PLOT)
DETAILED_DAYS = 2.0  # up to this, 15-minute means
STRIP_DAYS = 31.0  # up to this, one strip of days; beyond, weekly panels
CARPET_DAYS = 14.0  # from this, carpets
MONTHLY_DAYS = 59.0  # from this (two months), monthly bars
OFF_COLOUR = (0.92, 0.92, 0.92, 1.0)
NO_COOLING_COLOUR = (0.0, 0.0, 0.0, 1.0)  # steps in which the unit could not provide cooling


def _pyplot():
    matplotlib = extras.require("matplotlib", "the run's plots")
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    return plt


def plots_for(days: float) -> list:
    """The plot files a run of `days` days gets, in the order they are written."""
    names = [DAYS_PLOT if days <= STRIP_DAYS else WEEKS_PLOT]
    if days >= CARPET_DAYS:
        names.append(CARPET_PLOT)
    if days >= MONTHLY_DAYS:
        names.append(MONTHLY_PLOT)
    return names


def plot_run(result: RunResult, folder: Path, names: Optional[list] = None) -> list:
    """Writes the plots that suit the run's length (those of `names` only, when given); returns
    the files written."""
    writers = {
        DAYS_PLOT: plot_days,
        WEEKS_PLOT: plot_weeks,
        CARPET_PLOT: plot_carpets,
        MONTHLY_PLOT: plot_monthly,
    }
    names = plots_for(result.summary.hours / 24.0) if names is None else names
    return [writers[name](result, folder / name) for name in names]


def _bins(values: np.ndarray, per_bin: int) -> np.ndarray:
    """Means over consecutive bins of `per_bin` steps (NaN ignored; NaN where all are)."""
    n = len(values) // per_bin * per_bin
    shaped = values[:n].reshape(-1, per_bin)
    with np.errstate(invalid="ignore"):
        counts = np.sum(~np.isnan(shaped), axis=1)
        return np.where(counts > 0, np.nansum(shaped, axis=1) / np.maximum(counts, 1), np.nan)


def _mode_colours(count: int) -> list:
    plt = _pyplot()
    return [plt.get_cmap("tab10")(m % 10) for m in range(count)]


def _dates(hours: np.ndarray) -> np.ndarray:
    """Hours of the reference year as datetime64 (minutes)."""
    base = np.datetime64("%d-01-01T00:00" % REFERENCE_YEAR, "m")
    return base + np.round(np.asarray(hours) * 60.0).astype("timedelta64[m]")


def period_text(result: RunResult) -> str:
    """'2001-07-01 to 2001-07-31' (or one day), from the first and last step."""
    times = result.steps["time"]
    first, last = str(times[0])[:10], str(times[-1])[:10]
    return first if first == last else "%s to %s" % (first, last)


def title(result: RunResult, what: str) -> str:
    """'<what>: <place>, <period>, <step> s steps'."""
    return "%s: %s, %s, %g s steps" % (
        what,
        result.weather_name,
        period_text(result),
        result.options.step_s,
    )


def wet_bulb_c(
    dry_bulb_c: np.ndarray, rel_hum_pct: np.ndarray, pressure_pa: np.ndarray
) -> np.ndarray:
    """The outdoor wet-bulb temperature, degC, by PsychroLib (what decides the evaporative
    modes); NaN where a value is missing."""
    import psychrolib

    psychrolib.SetUnitSystem(psychrolib.SI)
    out = np.full(len(dry_bulb_c), np.nan)
    for k, (t, rh, p) in enumerate(zip(dry_bulb_c, rel_hum_pct, pressure_pa)):
        if np.isfinite(t) and np.isfinite(rh) and np.isfinite(p):
            out[k] = psychrolib.GetTWetBulbFromRelHum(
                float(t), min(max(float(rh) / 100.0, 0.0), 1.0), float(p)
            )
    return out


def _heating_series(steps) -> np.ndarray | None:
    """The zone's ideal heating in kW, where the run has it."""
    return steps["heating"] / 1000.0 if "heating" in steps.names() else None


# Set points a step table may carry per step (an EnergyPlus run's thermostat schedules).
SETPOINT_COLUMNS = (
    ("cooling_setpoint", "cooling set point in force"),
    ("heating_setpoint", "heating set point in force"),
)


def _setpoints(result: RunResult) -> list:
    """(label, value) of the zone's set points to mark."""
    zone = result.options.zone
    marks = [("cooling set point", zone.setpoint_c)]
    heating = getattr(zone, "heating_setpoint_c", None)
    if heating is not None and getattr(zone, "heating", True):
        marks.append(("heating set point (occupied)", heating))
    return marks


def plot_days(result: RunResult, path: Path) -> Path:
    """Temperatures, the share of time in each mode and the powers over the run, in bins of 15
    minutes (runs up to two days) or one hour; a month is one wide strip."""
    plt = _pyplot()
    steps, step_s = result.steps, result.options.step_s
    days = result.summary.hours / 24.0
    bin_s = 900.0 if days <= DETAILED_DAYS else 3600.0
    per_bin = max(1, int(round(bin_s / step_s)))
    hours = steps["hour_of_year"]
    t = _dates(hours[: len(hours) // per_bin * per_bin : per_bin])
    width_h = per_bin * step_s / 3600.0
    edges = np.append(t, t[-1] + np.timedelta64(int(round(width_h * 60)), "m")) if len(t) else t
    width_in = max(13.0, 1.0 * days + 5.0)
    fig, (temps, modes, power) = plt.subplots(
        3, 1, sharex=True, figsize=(width_in, 11.0 if days > DETAILED_DAYS else 9.5)
    )
    for name, label in (
        ("outdoor_temp", "outdoor"),
        ("zone_temp", "zone"),
        ("SupplyAirTemp", "supply (while on)"),
    ):
        temps.stairs(_bins(steps[name], per_bin), edges, label=label, baseline=None)
    temps.stairs(
        wet_bulb_c(
            _bins(steps["outdoor_temp"], per_bin),
            _bins(steps["outdoor_rh"], per_bin),
            _bins(steps["pressure"], per_bin),
        ),
        edges,
        label="outdoor wet-bulb",
        color="tab:cyan",
        baseline=None,
    )
    if SETPOINT_COLUMNS[0][0] in steps.names():  # set points of their own at each step
        for (name, label), style in zip(SETPOINT_COLUMNS, (":", "-.")):
            temps.stairs(
                _bins(steps[name], per_bin),
                edges,
                color="grey",
                linestyle=style,
                label=label,
                baseline=None,
            )
    else:
        for (label, value), style in zip(_setpoints(result), (":", "-.")):
            temps.axhline(value, color="grey", linestyle=style, label=label)
    temps.set_ylabel("temperature, °C")
    humidity = temps.twinx()
    humidity.stairs(
        _bins(steps["zone_rh"], per_bin),
        edges,
        color="tab:purple",
        linestyle="--",
        baseline=None,
        label="zone relative humidity (right axis)",
    )
    humidity.stairs(
        _bins(steps["outdoor_rh"], per_bin),
        edges,
        color="tab:olive",
        linestyle="--",
        baseline=None,
        label="outdoor relative humidity (right axis)",
    )
    humidity.set_ylabel("relative humidity, %")
    humidity.set_ylim(0, 100)
    handles = temps.get_legend_handles_labels()
    more = humidity.get_legend_handles_labels()
    # A strip of many days is scrolled from its left end: there its legends and title stand above
    # the data; a day or two has them at the right.
    strip = days > DETAILED_DAYS
    beside = (
        dict(loc="lower left", bbox_to_anchor=(0.0, 1.01), ncol=8)
        if strip
        else dict(loc="upper left", bbox_to_anchor=(1.06, 1.0))
    )
    temps.legend(
        handles[0] + more[0], handles[1] + more[1], **beside, fontsize="small", title="temperatures"
    )
    names = result.mode_names
    colours = _mode_colours(len(names))
    bottom = np.zeros(len(t))
    bar_width = np.timedelta64(int(round(width_h * 60)), "m")
    ran = run_modes(steps)
    for m in range(len(names)):
        share = _bins((ran == m).astype(float), per_bin)
        if np.any(share > 0):
            modes.bar(
                t,
                share,
                width=bar_width,
                bottom=bottom,
                align="edge",
                color=colours[m],
                label=mode_label(m, names),
            )
            bottom += share
    share = _bins((ran == NO_COOLING_MODE).astype(float), per_bin)
    if np.any(share > 0):
        modes.bar(
            t,
            share,
            width=bar_width,
            bottom=bottom,
            align="edge",
            color=NO_COOLING_COLOUR,
            label=NO_COOLING,
        )
    modes.set_ylabel("share of time in mode, –\n(blank: off)")
    modes.set_ylim(0, 1.0)
    modes.legend(**beside, fontsize="small", title="modes")
    power.stairs(
        _bins(steps["ElectricalPowerUse"], per_bin),
        edges,
        label="unit electrical power",
        baseline=None,
    )
    power.stairs(
        _bins(-steps["SensibleLoad"] / 1000.0, per_bin), edges, label="cooling asked", baseline=None
    )
    power.stairs(
        _bins(-steps["QSensible"] / 1000.0, per_bin),
        edges,
        label="sensible cooling delivered",
        baseline=None,
    )
    heating = _heating_series(steps)
    if heating is not None and np.nanmax(heating, initial=0.0) > 0.0:
        power.stairs(_bins(heating, per_bin), edges, label="zone heating (ideal)", baseline=None)
    power.set_ylabel("power, kW (%g-minute means)" % (bin_s / 60.0))
    power.set_xlabel("date and time")
    power.legend(**beside, fontsize="small", title="powers")
    for axis in (temps, modes, power):
        axis.grid(True, alpha=0.3)
    if len(edges):
        power.set_xlim(edges[0], edges[-1])
    _date_ticks(power, days)
    if strip:
        fig.suptitle(title(result, "Quillmere day by day"), x=0.01, ha="left")
    else:
        fig.suptitle(title(result, "Quillmere day by day"))
    fig.tight_layout()
    fig.savefig(path, dpi=100)
    plt.close(fig)
    return path


def _date_ticks(axis, days: float) -> None:
    import matplotlib.dates as mdates

    if days <= DETAILED_DAYS:
        axis.xaxis.set_major_locator(mdates.HourLocator(byhour=range(0, 24, 3)))
        axis.xaxis.set_major_formatter(mdates.DateFormatter("%H:%M\n%m-%d"))
    else:
        axis.xaxis.set_major_locator(mdates.DayLocator())
        axis.xaxis.set_minor_locator(mdates.HourLocator(byhour=(6, 12, 18)))
        axis.xaxis.set_major_formatter(mdates.DateFormatter("%a\n%m-%d"))


def hourly_mode_shares(result: RunResult) -> tuple:
    """(first day index, {mode: hour x day grid of the share of each hour in that mode}, power
    grid of the mean electrical power in kW); mode -1 is off. Hours outside the run are NaN."""
    steps, step_s = result.steps, result.options.step_s
    per_hour = int(round(3600.0 / step_s))
    hours = steps["hour_of_year"]
    first_day = int(hours[0] // 24)
    day_count = int(np.ceil((hours[-1] + 1e-9) / 24.0)) - first_day
    offset = int(round(hours[0])) - first_day * 24
    whole = len(hours) // per_hour * per_hour
    modes = run_modes(steps)[:whole].reshape(-1, per_hour)
    shares = {}
    for m in [NO_COOLING_MODE, -1] + list(range(len(result.mode_names))):
        grid = np.full(day_count * 24, np.nan)
        grid[offset : offset + len(modes)] = np.mean(modes == m, axis=1)
        shares[m] = grid.reshape(day_count, 24).T
    power = np.full(day_count * 24, np.nan)
    power[offset : offset + len(modes)] = _bins(steps["ElectricalPowerUse"], per_hour)
    return first_day, shares, power.reshape(day_count, 24).T


def plot_carpets(result: RunResult, path: Path) -> Path:
    """Day by hour: the share of each hour in each mode (one carpet per mode and one for off),
    and the mean electrical power, on a date axis."""
    plt = _pyplot()
    import matplotlib.dates as mdates
    from matplotlib.colors import LinearSegmentedColormap

    first_day, shares, power = hourly_mode_shares(result)
    names = result.mode_names
    colours = [OFF_COLOUR] + _mode_colours(len(names))
    panels = [
        (m, shares[m])
        for m in [NO_COOLING_MODE, -1] + list(range(len(names)))
        if np.nansum(shares[m]) > 0
    ]
    start = mdates.date2num(
        np.datetime64("%d-01-01" % REFERENCE_YEAR) + np.timedelta64(first_day, "D")
    )
    extent = (start, start + power.shape[1], 0, 24)
    fig, axes = plt.subplots(
        len(panels) + 1, 1, figsize=(12, 2.2 * (len(panels) + 1) + 0.8), sharex=True, squeeze=False
    )
    axes = axes[:, 0]
    for axis, (m, grid) in zip(axes, panels):
        colour = (
            NO_COOLING_COLOUR
            if m == NO_COOLING_MODE
            else (0.35, 0.35, 0.35, 1.0)
            if m < 0
            else colours[m + 1]
        )
        cmap = LinearSegmentedColormap.from_list("share", [(1, 1, 1, 1), colour])
        image = axis.imshow(
            grid,
            aspect="auto",
            origin="lower",
            cmap=cmap,
            vmin=0.0,
            vmax=1.0,
            extent=extent,
            interpolation="nearest",
        )
        hours_in = np.nansum(grid) * 1.0
        fig.colorbar(image, ax=axis, label="share of the hour, –", pad=0.01)
        axis.set_title(
            "%s: %.1f h" % (mode_label(m, names), hours_in), fontsize="medium", loc="left"
        )
    image = axes[-1].imshow(
        power, aspect="auto", origin="lower", cmap="viridis", extent=extent, interpolation="nearest"
    )
    fig.colorbar(image, ax=axes[-1], label="mean electrical power, kW", pad=0.01)
    axes[-1].set_title("electrical power", fontsize="medium", loc="left")
    for axis in axes:
        axis.set_ylabel("hour of the day, h")
        axis.set_yticks(range(0, 25, 6))
        axis.xaxis_date()
    axes[-1].xaxis.set_major_formatter(mdates.DateFormatter("%b %d"))
    axes[-1].set_xlabel("date")
    fig.suptitle(title(result, "Hours in each mode"))
    fig.tight_layout()
    fig.savefig(path, dpi=100)
    plt.close(fig)
    return path


def _daily(values: np.ndarray, per_day: int, how) -> np.ndarray:
    whole = len(values) // per_day * per_day
    return how(np.asarray(values[:whole], dtype=float).reshape(-1, per_day), axis=1)


def peak_week(result: RunResult) -> tuple:
    """(first, last) hour of the year of the Monday-to-Sunday week holding the peak electrical
    demand, within the run."""
    steps = result.steps
    hours = steps["hour_of_year"]
    k = int(np.nanargmax(np.asarray(steps["ElectricalPowerUse"], dtype=float)))
    # The reference year starts on a Monday, so weeks are hour // 168 of the year.
    week = int(hours[k] // 168)
    first = max(float(hours[0]), week * 168.0)
    last = min(float(hours[-1]) + result.options.step_s / 3600.0, (week + 1) * 168.0)
    return first, last


def plot_weeks(result: RunResult, path: Path) -> Path:
    """The run at a glance (runs over a month): on one date axis, day by day, the outdoor
    dry-bulb range with its highest wet-bulb and the zone's highest temperature; the unit's
    electrical energy stacked by mode with its peak power; the zone's highest relative humidity
    and the outdoor mean. Below, the week of the peak electrical demand hour by hour:
    temperatures and wet-bulb, the mode that ran longest each hour (a strip of its own) and the
    powers."""
    plt = _pyplot()
    import matplotlib.dates as mdates
    from matplotlib.patches import Patch

    steps, step_s = result.steps, result.options.step_s
    per_day = int(round(86400.0 / step_s))
    per_hour = int(round(3600.0 / step_s))
    hours = steps["hour_of_year"]
    names = result.mode_names
    colours = _mode_colours(len(names))
    ran = run_modes(steps)
    days = _dates(_daily(hours, per_day, np.min))
    day_width = np.timedelta64(1, "D")
    outdoor_max = _daily(steps["outdoor_temp"], per_day, np.max)
    outdoor_min = _daily(steps["outdoor_temp"], per_day, np.min)
    zone_max = _daily(steps["zone_temp"], per_day, np.max)
    hourly_wet_bulb = wet_bulb_c(
        _bins(steps["outdoor_temp"], per_hour),
        _bins(steps["outdoor_rh"], per_hour),
        _bins(steps["pressure"], per_hour),
    )
    wet_bulb_max = _daily(hourly_wet_bulb, 24, np.max)[: len(days)]
    power = np.asarray(steps["ElectricalPowerUse"], dtype=float)
    step_h = step_s / 3600.0

    fig = plt.figure(figsize=(12.8, 15.5))
    grid = fig.add_gridspec(7, 1, height_ratios=[2.2, 2.0, 1.4, 0.55, 2.0, 0.35, 1.6], hspace=0.12)
    temps = fig.add_subplot(grid[0])
    energy = fig.add_subplot(grid[1], sharex=temps)
    humid = fig.add_subplot(grid[2], sharex=temps)
    week_temps = fig.add_subplot(grid[4])
    week_modes = fig.add_subplot(grid[5], sharex=week_temps)
    week_power = fig.add_subplot(grid[6], sharex=week_temps)

    temps.fill_between(
        days,
        outdoor_min,
        outdoor_max,
        step="post",
        color="tab:brown",
        alpha=0.3,
        label="outdoor dry-bulb, daily range",
    )
    temps.step(
        days, wet_bulb_max, where="post", color="tab:cyan", label="outdoor wet-bulb, daily highest"
    )
    temps.step(days, zone_max, where="post", color="black", label="zone, daily highest")
    temps.axhline(
        result.options.zone.setpoint_c, color="grey", linestyle=":", label="cooling set point"
    )
    temps.set_ylabel("temperature, °C")

    bottom = np.zeros(len(days))
    for m in range(len(names)):
        daily = _daily(np.where(ran == m, power, 0.0) * step_h, per_day, np.sum)
        if np.any(daily > 0):
            energy.bar(
                days,
                daily,
                width=day_width,
                bottom=bottom,
                align="edge",
                color=colours[m],
                label=mode_label(m, names),
            )
            bottom += daily
    energy.set_ylabel("electrical energy,\nkWh per day")
    peak_power = energy.twinx()
    peak_power.step(
        days,
        _daily(power, per_day, np.max),
        where="post",
        color="tab:red",
        linewidth=0.9,
        label="peak electrical power (right axis)",
    )
    peak_power.set_ylabel("peak power, kW")
    peak_power.set_ylim(bottom=0)

    humid.step(
        days,
        _daily(steps["zone_rh"], per_day, np.max),
        where="post",
        color="tab:purple",
        label="zone, daily highest",
    )
    humid.step(
        days,
        _daily(steps["outdoor_rh"], per_day, np.mean),
        where="post",
        color="tab:olive",
        label="outdoor, daily mean",
    )
    humid.axhline(60.0, color="grey", linestyle=":", label="60 % RH")
    humid.set_ylim(0, 100)
    humid.set_ylabel("relative humidity, %")
    humid.set_xlabel("date (%d)" % REFERENCE_YEAR)
    humid.xaxis.set_major_locator(mdates.MonthLocator())
    humid.xaxis.set_major_formatter(mdates.DateFormatter("%b"))

    first, last = peak_week(result)
    span = (_dates(np.array([first]))[0], _dates(np.array([last]))[0])
    for axis in (temps, energy, humid):
        axis.axvspan(*span, color="gold", alpha=0.35, zorder=0)
        axis.grid(True, alpha=0.3)
        if axis is not humid:
            plt.setp(axis.get_xticklabels(), visible=False)
    temps.annotate(
        "peak week",
        xy=(span[0], 1.0),
        xycoords=("data", "axes fraction"),
        xytext=(2, -12),
        textcoords="offset points",
        fontsize="small",
    )
    legend = dict(loc="upper left", bbox_to_anchor=(1.07, 1.0), fontsize="small")
    temps.legend(**legend)
    lines, labels = energy.get_legend_handles_labels()
    more = peak_power.get_legend_handles_labels()
    energy.legend(lines + more[0], labels + more[1], title="modes", **legend)
    humid.legend(**legend)

    here = (hours >= first) & (hours < last)
    week_steps = np.flatnonzero(here)
    whole = len(week_steps) // per_hour * per_hour
    chosen = week_steps[:whole]
    t = _dates(hours[chosen][::per_hour])
    edges = np.append(t, t[-1] + np.timedelta64(60, "m")) if len(t) else t

    def hourly(name: str) -> np.ndarray:
        return _bins(np.asarray(steps[name], dtype=float)[chosen], per_hour)

    week_temps.stairs(
        hourly("outdoor_temp"), edges, color="tab:brown", label="outdoor dry-bulb", baseline=None
    )
    week_temps.stairs(
        wet_bulb_c(hourly("outdoor_temp"), hourly("outdoor_rh"), hourly("pressure")),
        edges,
        color="tab:cyan",
        label="outdoor wet-bulb",
        baseline=None,
    )
    week_temps.stairs(hourly("zone_temp"), edges, color="black", label="zone", baseline=None)
    week_temps.axhline(
        result.options.zone.setpoint_c, color="grey", linestyle=":", label="cooling set point"
    )
    week_temps.set_ylabel("temperature, °C")
    week_temps.set_title(
        "The peak week, hour by hour: %s to %s"
        % (str(span[0])[5:10], str(span[1] - np.timedelta64(1, "m"))[5:10]),
        loc="left",
        fontsize="medium",
    )
    week_temps.legend(**legend)

    modes = ran[chosen].reshape(-1, per_hour) if whole else np.zeros((0, per_hour), dtype=int)
    longest = [np.bincount(row - NO_COOLING_MODE).argmax() + NO_COOLING_MODE for row in modes]
    strip_colours = [
        NO_COOLING_COLOUR if m == NO_COOLING_MODE else OFF_COLOUR if m < 0 else colours[m]
        for m in longest
    ]
    week_modes.bar(
        t, np.ones(len(t)), width=np.timedelta64(60, "m"), align="edge", color=strip_colours
    )
    week_modes.set_yticks([])
    week_modes.set_ylim(0, 1)
    week_modes.set_ylabel("mode", rotation=0, ha="right", va="center")
    handles = [Patch(color=OFF_COLOUR, label="off")] + [
        Patch(color=colours[m], label=mode_label(m, names)) for m in range(len(names))
    ]
    week_modes.legend(
        handles=handles,
        title="mode that ran longest each hour",
        loc="upper left",
        bbox_to_anchor=(1.07, 4.5),
        fontsize="small",
    )

    week_power.stairs(
        hourly("ElectricalPowerUse"),
        edges,
        color="tab:red",
        label="unit electrical power",
        baseline=None,
    )
    week_power.stairs(
        -hourly("SensibleLoad") / 1000.0,
        edges,
        color="tab:blue",
        label="sensible cooling asked",
        baseline=None,
    )
    week_power.stairs(
        -hourly("QSensible") / 1000.0,
        edges,
        color="tab:green",
        label="sensible cooling delivered",
        baseline=None,
    )
    week_power.set_ylabel("power, kW\n(hourly means)")
    week_power.set_xlabel("date and time (%d)" % REFERENCE_YEAR)
    week_power.legend(**dict(legend, bbox_to_anchor=(1.07, 0.9)))
    for axis in (week_temps, week_modes, week_power):
        axis.grid(True, axis="x", alpha=0.3)
        if len(edges):
            axis.set_xlim(edges[0], edges[-1])
    week_temps.grid(True, alpha=0.3)
    week_power.grid(True, alpha=0.3)
    for axis in (week_temps, week_modes):
        plt.setp(axis.get_xticklabels(), visible=False)
    week_power.xaxis.set_major_locator(mdates.DayLocator())
    week_power.xaxis.set_major_formatter(mdates.DateFormatter("%a\n%m-%d"))
    if len(days):
        temps.set_xlim(days[0], days[-1] + day_width)
    fig.suptitle(
        title(result, "The run at a glance, day by day, and its peak week"),
        x=0.01,
        ha="left",
        y=0.995,
    )
    fig.subplots_adjust(left=0.08, right=0.72, top=0.965, bottom=0.05)
    fig.savefig(path, dpi=80)
    plt.close(fig)
    return path


def plot_monthly(result: RunResult, path: Path) -> Path:
    """Electrical energy by month, stacked by mode."""
    plt = _pyplot()
    by_month = result.summary.energy_kwh_by_month
    months = list(by_month)
    names = result.mode_names
    colours = _mode_colours(len(names))
    fig, axis = plt.subplots(figsize=(11, 5))
    bottom = np.zeros(len(months))
    for m in range(len(names)):
        label = mode_label(m, names)
        values = np.array([by_month[month].get(label, 0.0) for month in months])
        axis.bar(months, values, bottom=bottom, color=colours[m], label=label, width=0.7)
        bottom += values
    axis.set_ylabel("electrical energy, kWh")
    axis.set_xlabel("month")
    axis.set_title(title(result, "Electrical energy by month and mode"))
    axis.legend(fontsize="small", loc="upper left", bbox_to_anchor=(1.01, 1.0), title="modes")
    axis.grid(True, axis="y", alpha=0.3)
    fig.tight_layout()
    fig.savefig(path, dpi=100)
    plt.close(fig)
    return path
