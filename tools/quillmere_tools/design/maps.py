"""Operating maps of a unit's Config.csv: for each mode its region in the plane of flow fraction
X and outdoor-air fraction Y with the corners and every grid point of the unit, and filled
contour maps of sensible cooling capacity, electrical power and supply temperature at one
outdoor and return state, with the points the unit selects at a few loads marked.

The grid points, the curve coefficients as the unit reads them, the humidity ratios of the state
and the selected points come from the configuration checker's report (quillmere-check --json),
which runs the unit's own code; the maps evaluate the curves with the unit's term order. The
command is quillmere-maps (maps_command.py).
"""

from __future__ import annotations

from dataclasses import dataclass
from typing import List, Optional, Sequence

import numpy as np

from quillmere_tools import interrupts
from quillmere_tools.unit import polynomial
from quillmere_tools.unit import rule

MESH = 121


@dataclass
class State:
    """Outdoor and return air (degC, percent RH, humidity ratio kg/kg) and the unit's size."""

    outdoor_temp: float
    outdoor_rh: float
    outdoor_w: float
    return_temp: float
    return_rh: float
    return_w: float
    design_flow: float
    min_ventilation: float


@dataclass
class ModeMaps:
    """One mode's curves on a regular mesh of X and Y (NaN outside its region)."""

    x: np.ndarray
    y: np.ndarray
    capacity_kw: np.ndarray
    power_kw: np.ndarray
    supply_temp: np.ndarray


def state_of(report: dict) -> State:
    s = report["state"]
    return State(
        s["outdoor_temp"],
        s["outdoor_rh"],
        s["outdoor_w"],
        s["return_temp"],
        s["return_rh"],
        s["return_w"],
        s["design_flow"],
        s["min_ventilation"],
    )


def curve_values(
    coefficients: Sequence[float], state: State, x: np.ndarray, y: np.ndarray
) -> np.ndarray:
    """A curve at the state over arrays of X and Y, with the unit's term order."""
    full = lambda v: np.full_like(x, v, dtype=np.float64)
    return polynomial.evaluate(
        coefficients,
        [
            full(state.outdoor_temp),
            full(state.outdoor_w),
            full(state.return_temp),
            full(state.return_w),
            x,
            y,
        ],
    )


def sensible_capacity_kw(supply_temp: np.ndarray, state: State, x: np.ndarray) -> np.ndarray:
    """Sensible cooling as the unit counts it, kW: design flow x X x (return - supply) x 1.0."""
    return rule.AIR_SPECIFIC_HEAT * (state.design_flow * x) * (state.return_temp - supply_temp)


def mode_maps(mode: dict, state: State, mesh: int = MESH) -> ModeMaps:
    """The three quantities over the bounding box of the mode's corners, NaN outside the region."""
    from matplotlib.path import Path

    cx, cy = np.array(mode["corners_x"], float), np.array(mode["corners_y"], float)
    x, y = np.meshgrid(np.linspace(cx.min(), cx.max(), mesh), np.linspace(cy.min(), cy.max(), mesh))
    region = Path(np.column_stack([cx, cy]), closed=False)
    inside = region.contains_points(np.column_stack([x.ravel(), y.ravel()]), radius=1e-9).reshape(
        x.shape
    )
    inside |= region.contains_points(np.column_stack([x.ravel(), y.ravel()]), radius=-1e-9).reshape(
        x.shape
    )
    supply = curve_values(mode["curves"][0], state, x, y)
    power = curve_values(mode["curves"][2], state, x, y) / 1000.0
    capacity = sensible_capacity_kw(supply, state, x)
    mask = lambda a: np.where(inside, a, np.nan)
    return ModeMaps(x, y, mask(capacity), mask(power), mask(supply))


def not_built(mode: dict, modes: List[dict], modes_built: int) -> Optional[str]:
    """Why the unit builds no operating points for a mode, or None. The checker tessellates
    every mode; the unit stops at the first region it refuses and builds no mode after it."""
    if mode["mode"] < modes_built:
        return None
    if mode["tessellation_error"]:
        return "not built (the unit refuses this region)"
    refused = next(
        (m["mode"] for m in modes if m["tessellation_error"] and m["mode"] < mode["mode"]), None
    )
    if refused is not None:
        return "not built (the unit stops at mode %d's region)" % refused
    return "not built by the unit"


def drawable(mode: dict, modes: List[dict], modes_built: int) -> Optional[str]:
    """Why a mode cannot be drawn, or None."""
    unbuilt = not_built(mode, modes, modes_built)
    if unbuilt:
        return unbuilt
    if any(c is None for c in mode["curves"]):
        return "it has no curve rows"
    cx, cy = mode["corners_x"], mode["corners_y"]
    if len(cx) < 4 or len(cy) < 4 or not all(np.isfinite(cx + cy)):
        return "its corners are incomplete"
    return None


def _mode_title(mode: dict) -> str:
    return "mode %d \u201c%s\u201d" % (mode["mode"], mode["name"])


def _state_text(state: State) -> str:
    return "outdoor %g \u00b0C / %g %%, return %g \u00b0C / %g %%, design flow %g kg/s" % (
        state.outdoor_temp,
        state.outdoor_rh,
        state.return_temp,
        state.return_rh,
        state.design_flow,
    )


def _draw_region(
    ax, mode: dict, state: State, selections: List[dict], color="tab:blue", label_corners=True
):
    cx, cy = list(mode["corners_x"]), list(mode["corners_y"])
    points = np.array(mode["points"], float).reshape(-1, 2)
    if len(points):
        ax.plot(
            points[:, 0],
            points[:, 1],
            ".",
            ms=2,
            color=color,
            alpha=0.5,
            label="grid points (%d)" % len(points),
        )
    ax.plot(cx + cx[:1], cy + cy[:1], "-", color="black", lw=1.2, label="region")
    ax.plot(cx, cy, "o", color="black", ms=5)
    if label_corners:
        for i, (px, py) in enumerate(zip(cx, cy)):
            ax.annotate(
                "corner %d" % i, (px, py), textcoords="offset points", xytext=(4, 4), fontsize=8
            )
    _draw_ventilation_limit(ax, state, max(1.0, max(cx)))
    _mark_selections(ax, mode["mode"], selections)
    ax.set_xlabel("flow fraction X (supply flow / design flow), \u2013")
    ax.set_ylabel("outdoor-air fraction Y, \u2013")
    ax.set_title("region and grid points")
    # Room above the region for the legend, so that it hides no corner.
    low, high = min(cy), max(cy)
    span = max(high - low, 0.1)
    ax.set_ylim(low - 0.05 * span, high + 0.25 * span)
    ax.legend(loc="upper center", fontsize=8, framealpha=0.9, ncol=3)


def _draw_ventilation_limit(ax, state: State, x_end: float = 1.0):
    # A point needs more outdoor air than the minimum: design flow x X x Y > minimum.
    if state.design_flow <= 0 or state.min_ventilation <= 0:
        return
    x = np.linspace(max(state.min_ventilation / state.design_flow, 1e-3), x_end, 200)
    y = state.min_ventilation / (state.design_flow * x)
    keep = y <= 1.05
    ax.plot(
        x[keep],
        y[keep],
        "--",
        color="tab:gray",
        lw=1,
        label="minimum ventilation %g kg/s" % state.min_ventilation,
    )


def selection_key(selections: List[dict]) -> str:
    """'1: 20 kW load, 2: 50 kW load (not met), ...': what the numbers beside the stars mean."""
    return ", ".join(
        "%d: %g kW%s" % (k + 1, s["load_w"] / 1000.0, "" if s["load_met"] else " (not met)")
        for k, s in enumerate(selections)
    )


def _mark_selections(ax, mode_number: int, selections: List[dict]):
    # Each star carries the number of its load (see selection_key): several loads often select
    # points close together, and full labels there would be written over each other.
    taken: List[tuple] = []
    for k, s in enumerate(selections):
        if s["mode"] != mode_number:
            continue
        ax.plot(s["x"], s["y"], "*", ms=14, color="tab:red", mec="black", mew=0.8)
        near = sum(1 for x, y in taken if abs(x - s["x"]) < 0.06 and abs(y - s["y"]) < 0.06)
        taken.append((s["x"], s["y"]))
        ax.annotate(
            str(k + 1),
            (s["x"], s["y"]),
            textcoords="offset points",
            xytext=(7 + 9 * near, 4),
            fontsize=9,
            color="darkred",
            fontweight="bold",
        )


def _pad(ax, x: np.ndarray, y: np.ndarray):
    # A little room around the region, so that marks on its edge stay whole.
    dx = max(float(x.max() - x.min()), 0.02) * 0.04
    dy = max(float(y.max() - y.min()), 0.02) * 0.04
    ax.set_xlim(float(x.min()) - dx, float(x.max()) + dx)
    ax.set_ylim(float(y.min()) - dy, float(y.max()) + dy)


def _draw_map(
    fig,
    ax,
    maps: ModeMaps,
    values: np.ndarray,
    title: str,
    unit: str,
    cmap: str,
    mode_number: int,
    selections: List[dict],
    lowest_supply: bool = False,
    zero_line: bool = False,
):
    if np.all(np.isnan(values)):
        ax.text(
            0.5,
            0.5,
            "the region encloses no area",
            ha="center",
            va="center",
            transform=ax.transAxes,
        )
    else:
        low, high = float(np.nanmin(values)), float(np.nanmax(values))
        # A field that is constant up to rounding gets one band around its value.
        flat = high - low <= 1e-6 * max(1.0, abs(high))
        levels = [low - 0.5, high + 0.5] if flat else 14
        filled = ax.contourf(maps.x, maps.y, values, levels=levels, cmap=cmap)
        bar = fig.colorbar(filled, ax=ax)
        bar.set_label("%s, %s" % (title, unit))
        if lowest_supply and np.nanmin(values) < rule.MIN_SUPPLY_AIR_TEMP_C < np.nanmax(values):
            ax.contour(
                maps.x,
                maps.y,
                values,
                levels=[rule.MIN_SUPPLY_AIR_TEMP_C],
                colors="white",
                linestyles="--",
            )
        if zero_line and low < 0.0 < high:
            drawn = ax.contour(maps.x, maps.y, values, levels=[0.0], colors="white", linewidths=1.2)
            ax.clabel(drawn, fmt={0.0: "0 kW"}, fontsize=8)
    _mark_selections(ax, mode_number, selections)
    _pad(ax, maps.x, maps.y)
    ax.set_xlabel("flow fraction X, \u2013")
    ax.set_ylabel("outdoor-air fraction Y, \u2013")
    ax.set_title(title)


def draw_mode(mode: dict, state: State, selections: List[dict], path: str) -> None:
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    maps = mode_maps(mode, state)
    fig, axes = plt.subplots(2, 2, figsize=(13, 10), constrained_layout=True)
    _draw_region(axes[0, 0], mode, state, selections)
    heats = (
        bool(np.nanmin(maps.capacity_kw) < 0.0) if np.isfinite(maps.capacity_kw).any() else False
    )
    _draw_map(
        fig,
        axes[0, 1],
        maps,
        maps.capacity_kw,
        "sensible capacity (negative: the mode heats the air)"
        if heats
        else "sensible cooling capacity",
        "kW",
        "viridis",
        mode["mode"],
        selections,
        zero_line=heats,
    )
    _draw_map(
        fig,
        axes[1, 0],
        maps,
        maps.power_kw,
        "electrical power",
        "kW",
        "magma",
        mode["mode"],
        selections,
    )
    _draw_map(
        fig,
        axes[1, 1],
        maps,
        maps.supply_temp,
        "supply air temperature",
        "\u00b0C",
        "coolwarm",
        mode["mode"],
        selections,
        lowest_supply=True,
    )
    supply = maps.supply_temp[np.isfinite(maps.supply_temp)]
    if supply.size and supply.min() < rule.MIN_SUPPLY_AIR_TEMP_C < supply.max():
        line = (
            "dashed white: supply %g \u00b0C, below which the unit takes no point"
            % rule.MIN_SUPPLY_AIR_TEMP_C
        )
    elif supply.size and supply.min() >= rule.MIN_SUPPLY_AIR_TEMP_C:
        line = (
            "the supply stays above %g \u00b0C, below which the unit takes no point"
            % rule.MIN_SUPPLY_AIR_TEMP_C
        )
    else:
        line = (
            "the supply is below %g \u00b0C everywhere: the unit takes no point of this mode"
            % rule.MIN_SUPPLY_AIR_TEMP_C
        )
    fig.suptitle(
        "%s: %s\n\u2605 the point the unit selects at a load (%s); %s"
        % (
            _mode_title(mode),
            _state_text(state),
            selection_key(selections) or "no loads asked",
            line,
        ),
        fontsize=11,
    )
    with interrupts.deferred():  # a signal waits for the map to be whole
        fig.savefig(path, dpi=90)
    plt.close(fig)


def _mark_not_built(ax, mode: dict, label: str):
    # The region as written, where its corners are whole, and the label instead of a map.
    cx, cy = list(mode["corners_x"]), list(mode["corners_y"])
    if len(cx) == len(cy) == 4 and all(v is not None for v in cx + cy):
        ax.plot(cx + cx[:1], cy + cy[:1], ":", color="tab:gray", lw=1.2)
    ax.text(
        0.5,
        0.5,
        label.replace(" (", "\n("),
        ha="center",
        va="center",
        transform=ax.transAxes,
        fontsize=10,
        color="darkred",
    )
    ax.set_xlim(-0.02, 1.02)
    ax.set_ylim(-0.02, 1.02)
    ax.set_xlabel("flow fraction X, \u2013")
    ax.set_title("%s\n%s" % (_mode_title(mode), label.split(" (")[0]), fontsize=10)


def draw_overview(
    modes: List[dict],
    state: State,
    selections: List[dict],
    path: str,
    modes_built: Optional[int] = None,
) -> None:
    """Every drawable mode's power map on one colour scale, its region and grid points, a mode
    the unit does not build marked as such, and the table of the selected points."""
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    built = len(modes) if modes_built is None else modes_built
    unbuilt = {m["mode"]: not_built(m, modes, built) for m in modes}
    shown = [m for m in modes if drawable(m, modes, built) is None or unbuilt[m["mode"]]]
    columns = max(1, len(shown))
    fig = plt.figure(figsize=(4.3 * columns + 1.2, 7.5), constrained_layout=True)
    grid = fig.add_gridspec(2, columns, height_ratios=[1.6, 0.7])
    maps = [None if unbuilt[m["mode"]] else mode_maps(m, state) for m in shown]
    finite = [m.power_kw[np.isfinite(m.power_kw)] for m in maps if m is not None]
    finite = [f for f in finite if f.size]
    levels = None
    if finite:
        low, high = min(f.min() for f in finite), max(f.max() for f in finite)
        levels = np.linspace(low, high if high > low else low + 1.0, 15)
    filled = None
    axes = []
    for i, (mode, mode_map) in enumerate(zip(shown, maps)):
        ax = fig.add_subplot(grid[0, i])
        axes.append(ax)
        if mode_map is None:
            _mark_not_built(ax, mode, unbuilt[mode["mode"]])
            continue
        if levels is not None and np.isfinite(mode_map.power_kw).any():
            filled = ax.contourf(
                mode_map.x, mode_map.y, mode_map.power_kw, levels=levels, cmap="magma"
            )
        cx, cy = list(mode["corners_x"]), list(mode["corners_y"])
        points = np.array(mode["points"], float).reshape(-1, 2)
        if len(points):
            ax.plot(points[:, 0], points[:, 1], ".", ms=1, color="white", alpha=0.35)
        ax.plot(cx + cx[:1], cy + cy[:1], "-", color="black", lw=1.5)
        _mark_selections(ax, mode["mode"], selections)
        ax.set_xlim(-0.02, 1.02)
        ax.set_ylim(-0.02, 1.02)
        ax.set_xlabel("flow fraction X, \u2013")
        if i == 0:
            ax.set_ylabel("outdoor-air fraction Y, \u2013")
        ax.set_title("%s\n%d grid points" % (_mode_title(mode), len(points)), fontsize=10)
    if filled is not None:
        fig.colorbar(filled, ax=axes, label="electrical power, kW", shrink=0.9)

    table_axes = fig.add_subplot(grid[1, :])
    table_axes.axis("off")
    rows = [
        [
            str(k + 1),
            "%g" % (s["load_w"] / 1000.0),
            str(s["mode"]),
            "%.2f" % s["x"],
            "%.2f" % s["y"],
            "%.1f" % (-s["qsensible_w"] / 1000.0),
            "%.1f" % s["supply_temp"],
            "%.2f" % s["power_kw"],
            "yes" if s["load_met"] else "no",
        ]
        for k, s in enumerate(selections)
    ]
    if rows:
        table = table_axes.table(
            cellText=rows,
            loc="upper center",
            colLabels=[
                "\u2605",
                "load, kW",
                "mode",
                "X",
                "Y",
                "cooling, kW",
                "supply, \u00b0C",
                "power, kW",
                "load met",
            ],
        )
        table.auto_set_font_size(False)
        table.set_fontsize(10)
        table.scale(1.0, 1.8)
    table_axes.set_title("\u2605 the points the unit selects at these loads", fontsize=11)
    fig.suptitle("operating maps of %d mode(s): %s" % (len(modes), _state_text(state)), fontsize=12)
    with interrupts.deferred():  # a signal waits for the map to be whole
        fig.savefig(path, dpi=90)
    plt.close(fig)
