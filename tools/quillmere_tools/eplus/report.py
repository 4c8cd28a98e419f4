"""report.html of a coupled run: the building and what ran on it, in one self-contained page.

It shows the model and zone, the thermostat and its schedules (drawn as the set points in force
in the unit's plots), the rules the figures follow (occupancy, unmet hours, heating, latent),
the unit and each peer side by side (comparison.md's table, and their monthly electricity and
heating in one plot), the unit's own figures, hours and energy by mode, and the unit's plots.
Nothing of quillmere-run's lumped zone: a coupled run has none.
"""

from __future__ import annotations

from pathlib import Path

import numpy as np

from quillmere_tools import report_html as h
from quillmere_tools.eplus import results as eplus_results

COMPARISON_PLOT = "comparison.png"
PROGRAM = "quillmere-eplus"


def _model_rows(result, prepared) -> list:
    o = result.options
    text = result.zone_text
    return [
        ("model", str(prepared.model.path)),
        ("zone", prepared.model.zone),
        ("weather", str(prepared.weather)),
        ("period", "%s to %s" % (result.steps["time"][0][:10], result.steps["time"][-1][:10])),
        ("zone step", "%g s (%d an hour)" % (o.step_s, prepared.steps_per_hour)),
        ("set points in force", text.setpoints),
        ("occupied", text.occupancy),
        ("heating (thermal)", text.heating),
        ("latent figure", text.latent),
        ("FMU", str(prepared.fmu)),
        ("design flow (SystemSize)", "%g kg/s" % prepared.parameters.design_flow_kg_s),
        ("minimum outdoor air", "%g kg/s" % prepared.parameters.min_outdoor_air_kg_s),
    ]


def _comparison_table(rows: list) -> str:
    headers = eplus_results.HEADERS
    cells = []
    for f in rows:
        row = f.row()
        cells.append(
            [row[0]]
            + [
                "%.3f" % v if headers[i] in ("starts/day", "RMS step K") else "%.1f" % v
                for i, v in enumerate(row[1:], start=1)
            ]
        )
    return h.table(headers, cells)


def plot_comparison(rows: list, path: Path):
    """Monthly electricity and heating of each run, side by side; None without monthly figures."""
    monthly = {f.label: f.extra["monthly"] for f in rows if f.extra.get("monthly")}
    if not monthly:
        return None
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    months = list(next(iter(monthly.values())).keys())
    x = np.arange(len(months))
    width = 0.8 / len(monthly)
    fig, (electricity, heating) = plt.subplots(2, 1, sharex=True, figsize=(11, 7))
    for k, (label, by_month) in enumerate(monthly.items()):
        e = [by_month[m][0] for m in months]
        q = [by_month[m][1] for m in months]
        electricity.bar(x + k * width, e, width, label=label)
        heating.bar(x + k * width, q, width, label=label)
    electricity.set_ylabel("electricity, kWh")
    heating.set_ylabel("heating (thermal), kWh")
    heating.set_xticks(x + 0.4 - width / 2, months)
    electricity.legend()
    electricity.set_title("The building with each unit, month by month")
    fig.tight_layout()
    fig.savefig(path, dpi=90)
    plt.close(fig)
    return path


def write_report(
    result, folder: Path, plot_files: list, prepared, rows: list, plots: bool, peer_plots=()
) -> Path:
    """Writes report.html (and comparison.png when plots are drawn) into the folder;
    `peer_plots`: (name, its RunResult, its plot files) of each peer, shown after the unit's."""
    from quillmere_tools.run import report as run_report
    from quillmere_tools.run.results import cycling_note

    sections = [("The building", h.table(("", "value"), _model_rows(result, prepared)))]
    if rows:
        compared = _comparison_table(rows)
        if plots and len(rows) > 1:  # a unit alone has nothing to be compared with
            drawn = plot_comparison(rows, folder / COMPARISON_PLOT)
            if drawn is not None:
                compared += h.image(
                    drawn,
                    drawn.name,
                    "Electricity and the ideal heater's heat, month by month, for each run on the "
                    "same building.",
                )
        sections.append(("The unit and the peers on the building", compared))
    sections.append(("The unit at the rating point", run_report.rating_section(result)))
    sections.append(("Hours and energy by mode", run_report.mode_table(result)))
    months = run_report.month_table(result)
    if months:
        sections.append(("Electrical energy by month", months))
    sections.append(
        (
            "Figures of the unit's run",
            run_report.figures_table(result) + h.paragraph(cycling_note(result), "note"),
        )
    )
    sections.append(("Plots of the unit's run", run_report.plots_section(result, plot_files)))
    for name, peer_result, files in peer_plots:
        sections.append(
            (
                "Plots of %s (the same building)" % name,
                h.paragraph(
                    "Its mode is 'coil on' in the steps its DX coil ran; its supply air is not "
                    "reported.",
                    "note",
                )
                + run_report.plots_section(peer_result, files),
            )
        )
    sections.append(("The unit's console", run_report.console_section(result)))
    text = h.page(
        "Quillmere in EnergyPlus: %s" % result.weather_name,
        "%s, %g s zone steps, %d steps; written by %s"
        % (
            "%s to %s" % (result.steps["time"][0][:10], result.steps["time"][-1][:10]),
            result.options.step_s,
            result.summary.steps,
            PROGRAM,
        ),
        sections,
    )
    path = folder / run_report.REPORT_FILE
    path.write_text(text, encoding="utf-8")
    return path
