"""Plots of a run, readable at any step size.

- Runs up to two weeks: temperatures, the time share of each mode and the powers over time, all
  averaged over bins of 15 minutes (runs up to two days) or one hour (longer), drawn as steps:
  at 60 s steps the unit switches on and off from step to step, which a line per step would
  paint as a solid block.
- Runs of two weeks or more: monthly electrical energy by mode (stacked bars) and day-by-hour
  carpets of the mode that ran longest in each hour and of the mean electrical power.
"""

from __future__ import annotations

from pathlib import Path

import numpy as np

from quillmere_tools.run.engine import RunResult, mode_label

DAYS_PLOT = "days.png"
MONTHLY_PLOT = "monthly_energy.png"
CARPET_PLOT = "carpets.png"
PLOT_FILES = (DAYS_PLOT, MONTHLY_PLOT, CARPET_PLOT)
LONG_RUN_DAYS = 14.0


def _pyplot():
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    return plt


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


def plot_run(result: RunResult, folder: Path) -> list:
    """Writes the plots that suit the run's length; returns the files written."""
    days = result.summary.hours / 24.0
    files = [plot_days(result, folder / DAYS_PLOT)] if days <= LONG_RUN_DAYS else []
    if days >= LONG_RUN_DAYS:
        files += [plot_monthly(result, folder / MONTHLY_PLOT), plot_carpets(result, folder / CARPET_PLOT)]
    return files


def plot_days(result: RunResult, path: Path) -> Path:
    plt = _pyplot()
    steps, step_s = result.steps, result.options.step_s
    bin_s = 900.0 if result.summary.hours <= 48.0 else 3600.0
    per_bin = max(1, int(round(bin_s / step_s)))
    hours = steps["hour_of_year"]
    start_day = np.floor(hours[0] / 24.0) * 24.0
    t = (hours - start_day)[: len(hours) // per_bin * per_bin: per_bin]   # bin starts
    edges = np.append(t, t[-1] + per_bin * step_s / 3600.0) if len(t) else t
    fig, (temps, modes, power) = plt.subplots(3, 1, sharex=True, figsize=(11, 9))
    for name, label in (("outdoor_temp", "outdoor"), ("zone_temp", "zone"), ("SupplyAirTemp", "supply (while on)")):
        temps.stairs(_bins(steps[name], per_bin), edges, label=label, baseline=None)
    temps.axhline(result.options.zone.setpoint_c, color="grey", linestyle=":", label="set point")
    temps.set_ylabel("temperature, degC")
    temps.legend(loc="upper left", fontsize="small")
    humidity = temps.twinx()
    humidity.stairs(_bins(steps["zone_rh"], per_bin), edges, color="tab:purple", linestyle="--", baseline=None,
                    label="zone relative humidity")
    humidity.set_ylabel("zone relative humidity, %")
    humidity.set_ylim(0, 100)
    humidity.legend(loc="upper right", fontsize="small")
    names = result.mode_names
    colours = _mode_colours(len(names))
    bottom = np.zeros(len(t))
    width = per_bin * step_s / 3600.0
    for m in range(len(names)):
        share = _bins((steps["FMUmode"] == m).astype(float), per_bin)
        if np.any(share > 0):
            modes.bar(t, share, width=width, bottom=bottom, align="edge", color=colours[m],
                      label=mode_label(m, names))
            bottom += share
    modes.set_ylabel("share of time in mode\n(blank: off)")
    modes.set_ylim(0, 1.05)
    modes.legend(loc="upper left", fontsize="small")
    power.stairs(_bins(steps["ElectricalPowerUse"], per_bin), edges, label="electrical power, kW", baseline=None)
    power.stairs(_bins(-steps["SensibleLoad"] / 1000.0, per_bin), edges, label="load asked, kW", baseline=None)
    power.stairs(_bins(-steps["QSensible"] / 1000.0, per_bin), edges, label="sensible cooling delivered, kW",
                 baseline=None)
    power.set_ylabel("kW (%g-minute means)" % (bin_s / 60.0))
    power.set_xlabel("hours from %s 00:00" % str(steps["time"][0])[:10])
    power.legend(loc="upper left", fontsize="small")
    for axis in (temps, modes, power):
        axis.grid(True, alpha=0.3)
    fig.suptitle("Quillmere, %s, %g s steps" % (result.weather_name, step_s))
    fig.tight_layout()
    fig.savefig(path, dpi=100)
    plt.close(fig)
    return path


def plot_monthly(result: RunResult, path: Path) -> Path:
    plt = _pyplot()
    by_month = result.summary.energy_kwh_by_month
    months = list(by_month)
    names = result.mode_names
    colours = _mode_colours(len(names))
    fig, axis = plt.subplots(figsize=(10, 5))
    bottom = np.zeros(len(months))
    for m in range(len(names)):
        label = mode_label(m, names)
        values = np.array([by_month[month].get(label, 0.0) for month in months])
        axis.bar(months, values, bottom=bottom, color=colours[m], label=label)
        bottom += values
    axis.set_ylabel("electrical energy, kWh")
    axis.set_title("Quillmere, %s: electrical energy by month and mode" % result.weather_name)
    axis.legend(fontsize="small")
    axis.grid(True, axis="y", alpha=0.3)
    fig.tight_layout()
    fig.savefig(path, dpi=100)
    plt.close(fig)
    return path


def hourly_carpets(result: RunResult) -> tuple:
    """(first day, mode grid, power grid): day x hour arrays of the longest-running mode (-1 off)
    and the mean electrical power (kW) of each hour."""
    steps, step_s = result.steps, result.options.step_s
    per_hour = int(round(3600.0 / step_s))
    hours = steps["hour_of_year"]
    first_day = int(hours[0] // 24)
    day_count = int(np.ceil((hours[-1] + 1e-9) / 24.0)) - first_day
    modes_grid = np.full((day_count * 24,), np.nan)
    power_grid = np.full((day_count * 24,), np.nan)
    offset = int(round(hours[0])) - first_day * 24
    hourly_modes = steps["FMUmode"][: len(hours) // per_hour * per_hour].reshape(-1, per_hour)
    for k, row in enumerate(hourly_modes):
        values, counts = np.unique(row, return_counts=True)
        modes_grid[offset + k] = values[np.argmax(counts)]
    power_grid[offset: offset + len(hourly_modes)] = _bins(steps["ElectricalPowerUse"], per_hour)
    return first_day, modes_grid.reshape(day_count, 24).T, power_grid.reshape(day_count, 24).T


def plot_carpets(result: RunResult, path: Path) -> Path:
    plt = _pyplot()
    from matplotlib.colors import BoundaryNorm, ListedColormap
    first_day, modes, power = hourly_carpets(result)
    names = result.mode_names
    colours = [(0.92, 0.92, 0.92, 1.0)] + _mode_colours(len(names))
    cmap = ListedColormap(colours)
    norm = BoundaryNorm(np.arange(-1.5, len(names) + 0.5), cmap.N)
    extent = (first_day + 1, first_day + 1 + modes.shape[1], 0, 24)
    fig, (top, bottom) = plt.subplots(2, 1, figsize=(12, 8), sharex=True)
    image = top.imshow(modes, aspect="auto", origin="lower", cmap=cmap, norm=norm, extent=extent,
                       interpolation="nearest")
    bar = fig.colorbar(image, ax=top, ticks=range(-1, len(names)))
    bar.ax.set_yticklabels(["off"] + [mode_label(m, names) for m in range(len(names))], fontsize="small")
    top.set_title("mode that ran longest in each hour")
    image = bottom.imshow(power, aspect="auto", origin="lower", cmap="viridis", extent=extent,
                          interpolation="nearest")
    fig.colorbar(image, ax=bottom, label="mean electrical power, kW")
    bottom.set_title("electrical power")
    for axis in (top, bottom):
        axis.set_ylabel("hour of the day")
        axis.set_yticks(range(0, 25, 6))
    bottom.set_xlabel("day of the year")
    fig.suptitle("Quillmere, %s, %g s steps" % (result.weather_name, result.options.step_s))
    fig.tight_layout()
    fig.savefig(path, dpi=100)
    plt.close(fig)
    return path
