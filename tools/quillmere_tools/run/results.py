"""A run's results as files a modeller reads: the step table (CSV), the summary (text, CSV,
Markdown) and the unit's console.

Step table: one row per step, each header "name [unit]"; numbers at full precision (the
shortest text that reads back as the same value), the mode as an integer (-1: off), empty
cells for the supply air's temperature, humidity and humidity ratio while the unit is off or
could not provide cooling (load_status "no cooling": FMUmode then holds the unit's 0, which is
no mode it ran), and the unit's console text of that step in the last column. QLatent, 0 in the full model the
runs use, is left out; latent_removed is the latent heat the supply air takes from the zone.
"""

from __future__ import annotations

import csv
import io
import math
import re
from typing import Optional
from pathlib import Path

import numpy as np

from quillmere_tools import interrupts
from quillmere_tools.run import output_folder
from quillmere_tools.run import plots as run_plots
from quillmere_tools.run import report as run_report
from quillmere_tools.run.engine import RunResult, StepTable
from quillmere_tools.run.summary import (
    limits_steps_by_mode,
    modes_used,
    peaks,
    readable,
    run_hours_per_start,
    summary_rows,
    zone_text,
)
from quillmere_tools.unit.console import split_texts

STEPS_FILE = "steps.csv"
SUMMARY_CSV = "summary.csv"
SUMMARY_MD = "summary.md"
CONSOLE_FILE = "unit_console.txt"
# Every file a run may write into its folder (and report.html, run/report.py); an earlier run's
# that the new one does not write go when the new ones come in (see output_folder.py), so that
# no file of another run is mistaken for this one's.
RUN_FILES = (STEPS_FILE, SUMMARY_CSV, SUMMARY_MD, CONSOLE_FILE) + run_plots.PLOT_FILES


def _cell(value) -> str:
    if isinstance(value, (float, np.floating)):
        return "" if math.isnan(value) else repr(float(value))
    if isinstance(value, (int, np.integer)):
        return str(int(value))
    return "" if value is None else str(value)


# What makes the csv module quote a cell (the excel dialect, minimal quoting).
_NEEDS_QUOTES = re.compile(r'[,"\r\n]')
ROWS_PER_WRITE = 4096  # rows formatted at a time: a few MB of texts


def _quoted(text: str) -> str:
    """The cell as the csv module writes it (asked of the csv module itself)."""
    line = io.StringIO()
    csv.writer(line).writerow([text, ""])
    return line.getvalue()[:-3]  # the empty second cell and the row's end: ",\r\n"


def column_cells(values: np.ndarray) -> list:
    """A column's cells as csv text, as `_cell` and the csv module make them, a whole column at a
    time: numbers through the repr of the column as a list (the shortest text of each, as repr
    gives it), NaN empty; texts quoted where the csv module quotes them."""
    if values.dtype == object:
        cells = values.tolist()
        if not all(type(cell) is str for cell in cells):
            cells = [_cell(cell) for cell in cells]
        if not _NEEDS_QUOTES.search("\x00".join(cells)):
            return cells
        quoted = {
            cell: _quoted(cell) if _NEEDS_QUOTES.search(cell) else cell for cell in set(cells)
        }
        return list(map(quoted.__getitem__, cells))
    if len(values) == 0:
        return []
    if values.dtype.kind != "f":
        return repr(values.tolist())[1:-1].split(", ")
    # Each distinct double once (told apart by its bits, so -0.0 stays apart from 0.0): most
    # columns repeat values (the gains, the weather's hours, 0 while the unit is off).
    distinct, where = np.unique(values.view(np.int64), return_inverse=True)
    texts = [
        "" if text == "nan" else text
        for text in repr(distinct.view(np.float64).tolist())[1:-1].split(", ")
    ]
    return list(map(texts.__getitem__, where.tolist()))


def write_steps(steps: StepTable, path: Path) -> None:
    """The step table, written a column at a time; the same bytes as the csv module's writer."""
    names = steps.names()
    columns = [steps[n] for n in names]
    with open(path, "w", newline="", encoding="utf-8") as stream:
        csv.writer(stream).writerow(
            ["%s [%s]" % (n, StepTable.UNITS[n]) if StepTable.UNITS[n] != "-" else n for n in names]
        )
        for first in range(0, len(steps), ROWS_PER_WRITE):
            cells = [column_cells(c[first : first + ROWS_PER_WRITE]) for c in columns]
            stream.write("".join(",".join(row) + "\r\n" for row in zip(*cells)))


def read_steps(path: Path) -> dict:
    """The step table back as {name without unit: list of texts}."""
    with open(path, newline="", encoding="utf-8") as stream:
        rows = list(csv.reader(stream))
    names = [h.split(" [")[0] for h in rows[0]]
    return {n: [r[i] for r in rows[1:]] for i, n in enumerate(names)}


def format_summary(result: RunResult) -> str:
    """The summary as aligned text, for the terminal."""
    s = result.summary
    text = zone_text(result)
    top = peaks(result)
    width = max([len(m) for m in s.hours_by_mode] + [10]) + 2
    lines = [
        "run: %s, %d steps of %g s (%g h)"
        % (result.weather_name, s.steps, result.options.step_s, s.hours),
        "%-*s %10s %12s" % (width, "mode", "hours", "energy kWh"),
    ]
    for mode, hours in s.hours_by_mode.items():
        lines.append(
            "%-*s %10.2f %12.2f" % (width, mode, hours, s.energy_kwh_by_mode.get(mode, 0.0))
        )
    lines.append("%-*s %10.2f %12.2f" % (width, "total", s.hours, s.total_energy_kwh))
    if len(s.energy_kwh_by_month) > 1:
        lines.append(
            "electrical energy by month, kWh: "
            + ", ".join("%s %.1f" % (m, sum(v.values())) for m, v in s.energy_kwh_by_month.items())
        )
    lines += [
        "peak electrical demand: %.2f kW at %s" % (s.peak_demand_kw, s.peak_time),
        "peak sensible cooling load: %.1f kW at %s; peak delivered: %.1f kW at %s"
        % (top["cooling load"] + top["cooling delivered"]),
        "zone's highest temperature: %.2f degC at %s; highest relative humidity: %.1f %% at %s"
        % (top["zone temperature"] + top["zone humidity"]),
        "set points in force: %s" % text.setpoints,
        "unmet hours: %.2f h (%.2f h above the cooling set point in force + 0.5 K, %.2f h below "
        "the heating set point in force - 0.5 K)"
        % (s.unmet_hours, s.hours_above_cooling_setpoint, s.hours_below_heating_setpoint),
        (
            "heating, thermal (%s): %.1f kWh in %.2f h"
            % (text.heating, s.heating_energy_kwh, s.heating_hours)
            if text.heating
            else "heating: none (the zone floats)"
        ),
        "occupied hours with the zone above 60 %% RH: %.2f h (occupied: %s)"
        % (s.occupied_hours_above_60_rh, text.occupancy),
        "sensible cooling delivered: %.1f kWh of %.1f kWh requested; share of load met %.3f"
        % (s.cooling_delivered_kwh, s.cooling_requested_kwh, s.load_met_share),
        "latent heat removed: %.1f kWh (%s)" % (s.latent_removed_kwh, text.latent),
        "seasonal ratio, sensible cooling / electricity: %.3f" % s.seasonal_ratio,
        "compressor-mode starts per day: %.2f at %g s steps, %.2f h of running per start"
        % (s.compressor_starts_per_day, result.options.step_s, run_hours_per_start(s)),
        *(
            [
                "compressor-mode starts per day by month: "
                + ", ".join("%s %.2f" % kv for kv in s.starts_per_day_by_month.items())
            ]
            if len(s.starts_per_day_by_month) > 1
            else []
        ),
        "number of modes used: %d" % modes_used(result),
        "steps overcooling (over 110 %% of the load): %d; short of the load (under 99 %%): %d"
        % (s.overcooled_steps, s.short_steps),
    ]
    outside = limits_steps_by_mode(result)
    lines.append(
        "steps outside the mode's outdoor limits: %d%s"
        % (sum(outside.values()), "".join(", %s %d" % (m, n) for m, n in outside.items() if n))
    )
    for text, (count, first) in s.console_counts.items():
        lines.append(
            "unit console: %r %d times, first at %s (column unit_console)" % (text, count, first)
        )
    return "\n".join(lines)


def write_summary(result: RunResult, folder: Path) -> None:
    rows = summary_rows(result)
    with open(folder / SUMMARY_CSV, "w", newline="", encoding="utf-8") as stream:
        writer = csv.writer(stream)
        writer.writerow(["quantity", "mode", "month", "value", "unit"])
        for quantity, mode, month, value, unit in rows:
            writer.writerow(
                [quantity, mode, month, _cell(value) if not isinstance(value, str) else value, unit]
            )
    (folder / SUMMARY_MD).write_text(summary_markdown(result, rows), encoding="utf-8")


def summary_markdown(result: RunResult, rows: Optional[list] = None) -> str:
    """summary.md: the summary as tables a person reads (by mode, by month, the run's figures);
    summary.csv holds the same in the long format, one figure a row."""
    rows = summary_rows(result) if rows is None else rows
    s = result.summary
    outside = limits_steps_by_mode(result)
    lines = [
        "# Run summary: %s, %g h at %g s steps"
        % (result.weather_name, s.hours, result.options.step_s),
        "",
        "Energies are the unit's electrical energy unless they say otherwise; every figure, one a row, "
        "is in summary.csv.",
        "",
        "## Hours and electrical energy by mode (%d modes used)" % modes_used(result),
        "",
        "| mode | hours, h | electrical energy, kWh | steps outside its outdoor limits |",
        "|---|---:|---:|---:|",
    ]
    for mode, hours in s.hours_by_mode.items():
        lines.append(
            "| %s | %.2f | %.1f | %s |"
            % (mode, hours, s.energy_kwh_by_mode.get(mode, 0.0), outside.get(mode, ""))
        )
    lines.append(
        "| total | %.2f | %.1f | %d |" % (s.hours, s.total_energy_kwh, sum(outside.values()))
    )
    by_month = s.energy_kwh_by_month
    if len(by_month) > 1:
        modes = list(next(iter(by_month.values())))
        lines += [
            "",
            "## Electrical energy by month, kWh",
            "",
            "| month | " + " | ".join(modes) + " | total |",
            "|---|" + "---:|" * (len(modes) + 1),
        ]
        for month, values in by_month.items():
            lines.append(
                "| %s | " % month
                + " | ".join("%.1f" % values.get(m, 0.0) for m in modes)
                + " | %.1f |" % sum(values.values())
            )
    lines += ["", "## Figures of the run", "", "| figure | value | unit |", "|---|---:|---|"]
    for quantity, mode, month, value, unit in rows:
        if quantity in ("energy", "hours") or mode or month:
            continue
        lines.append("| %s | %s | %s |" % (quantity, readable(value, unit), unit))
    return "\n".join(lines) + "\n"


def write_console(result: RunResult, path: Path) -> None:
    """Each text the unit wrote on a line of its own, after the time of its step ("setup" for
    instantiation and initialisation)."""
    with open(path, "w", encoding="latin-1", newline="") as stream:
        for text in split_texts(result.setup_console) or [""]:
            stream.write("setup: %s\n" % text)
        for when, text in zip(result.steps["time"], result.console):
            for one in split_texts(text):
                stream.write("%s: %s\n" % (when, one))


def write_run(
    result: RunResult, folder: Path, plots: bool = True, plotter=None, report_writer=None
) -> None:
    """Everything a run leaves in its output folder (created): steps, summary, console, plots
    and report.html. The files are written aside and moved in together (output_folder.py): a
    write that fails or is stopped leaves the folder as it was, and OutputError names the file
    that failed. `plotter`, a plot_process.PlotProcess, draws the plots meanwhile in processes of
    their own, into the same staging folder. `report_writer(staging, plot_files)` writes
    report.html instead of run/report.py's page (a coupled run's, which describes the building)."""
    plot_files = []
    drawing = plots and plotter is not None

    def write_plots(staging: Path) -> None:
        plot_files.extend(plotter.wait() if drawing else run_plots.plot_run(result, staging))

    writers = [
        (STEPS_FILE, lambda staging: write_steps(result.steps, staging / STEPS_FILE)),
        (SUMMARY_CSV, lambda staging: write_summary(result, staging)),
        (CONSOLE_FILE, lambda staging: write_console(result, staging / CONSOLE_FILE)),
    ]
    if plots:
        writers.append((run_plots.DAYS_PLOT, write_plots))
    writers.append(
        (
            run_report.REPORT_FILE,
            lambda staging: (
                report_writer(staging, plot_files)
                if report_writer is not None
                else run_report.write_report(result, staging, plot_files)
            ),
        )
    )
    with output_folder.staged(folder, RUN_FILES + (run_report.REPORT_FILE,)) as staging:
        if drawing:
            plotter.draw(result, staging)
        for name, write in writers:
            interrupts.check()
            try:
                write(staging)
            except OSError as error:
                raise output_folder.write_failed(
                    folder, Path(error.filename).name if error.filename else name, error
                ) from None
