"""Plots of a run, readable at any period and step size.

Which plots a run gets depends on its length (see `plots_for`):

- every run has a day-by-day view: up to two days `days.png` in 15-minute means; up to a month
  `days.png` as one strip (hourly means) that grows wider with the days, to be scrolled; beyond
  a month `weeks.png`, one panel per week;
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
    humidity.set_ylabel("zone relative humidity, %")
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


def plot_weeks(result: RunResult, path: Path) -> Path:
    """One band per week (Monday to Sunday): outdoor and zone temperature in hourly means, and a
    strip under them coloured by the mode that ran longest in each hour. The bands share one
    axis (one set of ticks for a year of weeks keeps the plot quick to draw)."""
    plt = _pyplot()
    from matplotlib.collections import LineCollection, PolyCollection
    from matplotlib.patches import Patch
    from matplotlib.lines import Line2D

    steps, step_s = result.steps, result.options.step_s
    per_hour = int(round(3600.0 / step_s))
    hours = steps["hour_of_year"]
    whole = len(hours) // per_hour * per_hour
    hour_starts = np.round(hours[:whole:per_hour]).astype(int)
    outdoor = _bins(steps["outdoor_temp"], per_hour)
    zone = _bins(steps["zone_temp"], per_hour)
    cooling = (
        _bins(steps[SETPOINT_COLUMNS[0][0]], per_hour)
        if SETPOINT_COLUMNS[0][0] in steps.names()
        else None
    )
    # Hours without cooling count as a mode of their own (NO_COOLING_MODE, below off).
    modes = run_modes(steps)[:whole].reshape(-1, per_hour)
    longest = np.array(
        [np.bincount(row - NO_COOLING_MODE).argmax() + NO_COOLING_MODE for row in modes], dtype=int
    )
    # The reference year starts on a Monday, so weeks are hour // 168 of the year.
    week_of = hour_starts // 168
    weeks = list(np.unique(week_of))
    names = result.mode_names
    colours = [OFF_COLOUR] + _mode_colours(len(names))
    low = float(np.floor(np.nanmin(np.concatenate([outdoor, zone])) / 10.0) * 10.0)
    high = float(np.ceil(np.nanmax(np.concatenate([outdoor, zone])) / 10.0) * 10.0)
    span = high - low
    strip = 0.18 * span
    pitch = span + strip + 0.25 * span
    offsets = {
        week: (len(weeks) - 1 - k) * pitch for k, week in enumerate(weeks)
    }  # first week on top
    fig, axis = plt.subplots(figsize=(12, 1.0 * len(weeks) + 1.8))
    lines, line_colours, boxes, box_colours, setpoint_lines = [], [], [], [], []
    ticks, tick_labels, date_ticks, date_labels = [], [], [], []
    base = np.datetime64("%d-01-01" % REFERENCE_YEAR)
    for week in weeks:
        here = week_of == week
        x = hour_starts[here] - week * 168
        y0 = offsets[week]
        for series, colour in ((outdoor, "tab:brown"), (zone, "black")):
            xs = np.repeat(np.append(x, x[-1] + 1), 2)[1:-1]
            ys = np.repeat(series[here] - low + y0, 2)
            lines.append(np.column_stack([xs, ys]))
            line_colours.append(colour)
        if cooling is not None:  # the set point in force, hour by hour
            xs = np.repeat(np.append(x, x[-1] + 1), 2)[1:-1]
            setpoint_lines.append(np.column_stack([xs, np.repeat(cooling[here] - low + y0, 2)]))
        else:
            setpoint = result.options.zone.setpoint_c - low + y0
            setpoint_lines.append(np.array([[0, setpoint], [168, setpoint]]))
        for hour, mode in zip(x, longest[here]):
            boxes.append([(hour, y0 - strip), (hour + 1, y0 - strip), (hour + 1, y0), (hour, y0)])
            box_colours.append(NO_COOLING_COLOUR if mode == NO_COOLING_MODE else colours[mode + 1])
        for value in range(int(low), int(high) + 1, 20 if span > 40 else 10):
            ticks.append(value - low + y0)
            tick_labels.append("%d" % value)
        date_ticks.append(y0 + span / 2.0)
        date_labels.append(str(base + np.timedelta64(int(week) * 7, "D"))[5:])
    axis.add_collection(
        LineCollection(setpoint_lines, colors="grey", linewidths=0.8, linestyles=":")
    )
    axis.add_collection(LineCollection(lines, colors=line_colours, linewidths=0.8))
    axis.add_collection(PolyCollection(boxes, facecolors=box_colours, edgecolors="none"))
    axis.set_xlim(0, 168)
    axis.set_ylim(-strip - 0.1 * span, offsets[weeks[0]] + span + 0.1 * span)
    axis.set_yticks(ticks)
    axis.set_yticklabels(tick_labels, fontsize="x-small")
    axis.set_ylabel("temperature, °C (each band its own scale)")
    dates = axis.secondary_yaxis("left", functions=(lambda y: y, lambda y: y))
    dates.set_yticks(date_ticks)
    dates.set_yticklabels(date_labels, fontsize="small")
    dates.tick_params(axis="y", length=0, pad=28)
    axis.set_xticks(range(0, 169, 24))
    axis.set_xticklabels(["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun", ""], ha="left")
    axis.grid(True, axis="x", alpha=0.3)
    axis.set_xlabel("day of the week (each band: the week from the Monday dated at the left)")
    handles = [
        Line2D([], [], color="tab:brown", label="outdoor"),
        Line2D([], [], color="black", label="zone"),
        Line2D([], [], color="grey", linestyle=":", label="cooling set point"),
        Patch(color=OFF_COLOUR, label="off"),
    ]
    handles += [Patch(color=colours[m + 1], label=mode_label(m, names)) for m in range(len(names))]
    if np.any(longest == NO_COOLING_MODE):
        handles.append(Patch(color=NO_COOLING_COLOUR, label=NO_COOLING))
    height = fig.get_figheight()
    fig.legend(
        handles=handles,
        loc="upper center",
        ncol=min(len(handles), 7),
        fontsize="small",
        bbox_to_anchor=(0.5, 1.0 - 0.4 / height),
    )
    fig.suptitle(
        title(result, "Week by week: temperatures and the mode that ran longest each hour"),
        y=1.0 - 0.1 / height,
    )
    fig.subplots_adjust(left=0.12, right=0.98, top=1.0 - 1.0 / height, bottom=0.6 / height)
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
