"""The sweep's summary plot: one varied parameter along the x axis against the annual energy and
the unmet hours, one line for each combination of the other parameters' values. Only cases that
ran to the end are drawn."""

from __future__ import annotations

from pathlib import Path
from typing import Any, Iterable

from quillmere_tools import extras

matplotlib = extras.require("matplotlib", "the sweep's summary plot")
matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

from quillmere_tools.sweep.results import STATUS_OK, replacing  # noqa: E402

PLOT_NAME = "summary.png"
PANELS = (("total_energy_kwh", "electricity, kWh"), ("unmet_hours", "unmet hours, h"))


# Units by the suffix of a parameter's name (design_flow_kg_s, setpoint_c, latent_gain_w, ...).
UNIT_SUFFIXES = (
    ("_kg_s", "kg/s"),
    ("_w_per_k", "W/K"),
    ("_j_k", "J/K"),
    ("_w_k", "W/K"),
    ("_c", "degC"),
    ("_w", "W"),
    ("_s", "s"),
    ("_h", "h"),
)


def axis_label(name: str) -> str:
    """'design_flow_kg_s' -> 'design flow, kg/s'."""
    for suffix, unit in UNIT_SUFFIXES:
        if name.endswith(suffix):
            return "%s, %s" % (name[: -len(suffix)].replace("_", " "), unit)
    return name.replace("_", " ")


def _value_label(name: str, value: Any) -> str:
    """'setpoint_c', '23.0' -> 'setpoint = 23.0 degC'."""
    label = axis_label(name)
    quantity, _, unit = label.partition(", ")
    return "%s = %s%s" % (quantity, value, " " + unit if unit else "")


def _number(text: Any) -> float | None:
    try:
        return float(text)
    except (TypeError, ValueError):
        return None


def choose_x(rows: list[dict[str, Any]], names: Iterable[str]) -> str:
    """The first parameter with numeric values that changes; else the first parameter."""
    names = list(names)
    for name in names:
        values = [row[name] for row in rows]
        if len(set(values)) > 1 and all(_number(v) is not None for v in values):
            return name
    return names[0]


def plot_summary(
    rows: list[dict[str, Any]], names: Iterable[str], path: Path, x: str | None = None
) -> Path | None:
    """Writes the plot to `path` and returns it; None when no case ran to the end."""
    names = list(names)
    rows = [row for row in rows if row.get("status") == STATUS_OK]
    if not rows or not names:
        return None
    x = x or choose_x(rows, names)
    others = [name for name in names if name != x]
    numeric = all(_number(row[x]) is not None for row in rows)
    categories = sorted({str(row[x]) for row in rows})
    position = (lambda v: _number(v)) if numeric else (lambda v: categories.index(str(v)))
    groups: dict[tuple[str, ...], list[dict[str, Any]]] = {}
    for row in rows:
        groups.setdefault(tuple(str(row[name]) for name in others), []).append(row)

    figure, axes = plt.subplots(1, len(PANELS), figsize=(11, 4.5), squeeze=False)
    for axis, (column, label) in zip(axes[0], PANELS):
        for group, members in sorted(groups.items()):
            members = sorted(members, key=lambda r: position(r[x]))
            xs = [position(r[x]) for r in members]
            ys = [_number(r.get(column)) for r in members]
            name = ", ".join(_value_label(n, v) for n, v in zip(others, group)) or "all cases"
            axis.plot(xs, [float("nan") if y is None else y for y in ys], marker="o", label=name)
        axis.set_xlabel(axis_label(x))
        axis.set_ylabel(label)
        axis.set_ylim(bottom=0.0)  # energies and hours: none is negative
        axis.grid(True, alpha=0.3)
        if not numeric:
            axis.set_xticks(range(len(categories)))
            axis.set_xticklabels(categories, rotation=20, ha="right")
    handles, labels = axes[0][0].get_legend_handles_labels()
    columns = min(len(labels), 3)
    legend_rows = -(-len(labels) // columns)
    figure.set_figheight(4.5 + 0.25 * legend_rows)
    figure.legend(handles, labels, fontsize="small", loc="lower center", ncol=columns)
    figure.suptitle(
        "%d case(s): %s against electricity and unmet hours"
        % (len(rows), axis_label(x).split(",")[0])
    )
    figure.tight_layout(rect=(0, 0.25 * legend_rows / figure.get_figheight() + 0.02, 1, 1))
    with replacing(Path(path)) as temporary:  # never half-written, on a full disk either
        figure.savefig(temporary, dpi=110, format="png")
    plt.close(figure)
    return path


def plot_into(
    rows: list[dict[str, Any]], parameter_names: Iterable[str], folder: Path, x: str | None = None
) -> Path | None:
    """plot_summary into `folder`/PLOT_NAME (for a plotting process: see run/plot_process.py)."""
    return plot_summary(rows, parameter_names, Path(folder) / PLOT_NAME, x=x)
