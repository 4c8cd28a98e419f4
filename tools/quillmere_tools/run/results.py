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
from pathlib import Path

import numpy as np

from quillmere_tools import interrupts
from quillmere_tools.run import output_folder
from quillmere_tools.run import plots as run_plots
from quillmere_tools.run.engine import NO_COOLING, RunResult, StepTable, ZoneText, mode_label
from quillmere_tools.unit.console import LIMITS_TEXT, NO_COOLING_TEXT, split_texts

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
    rows = [("energy", mode, "", e, "kWh") for mode, e in s.energy_kwh_by_mode.items()]
    rows.append(("energy", "total", "", s.total_energy_kwh, "kWh"))
    rows += [("hours", mode, "", h, "h") for mode, h in s.hours_by_mode.items()]
    for month, modes in s.energy_kwh_by_month.items():
        rows += [("energy", mode, month, e, "kWh") for mode, e in modes.items()]
        rows.append(("energy", "total", month, sum(modes.values()), "kWh"))
    rows += [
        ("peak electrical demand", "", "", s.peak_demand_kw, "kW"),
        ("peak time", "", "", s.peak_time, "ISO"),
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


def format_summary(result: RunResult) -> str:
    """The summary as aligned text, for the terminal."""
    s = result.summary
    text = zone_text(result)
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
            "energy by month, kWh: "
            + ", ".join("%s %.1f" % (m, sum(v.values())) for m, v in s.energy_kwh_by_month.items())
        )
    lines += [
        "peak electrical demand: %.2f kW at %s" % (s.peak_demand_kw, s.peak_time),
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
        "number of modes used: %d"
        % sum(1 for m, h in s.hours_by_mode.items() if m not in ("off", NO_COOLING) and h > 0),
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


def _value_text(value) -> str:
    return "%.6g" % value if isinstance(value, float) else str(value)


def write_summary(result: RunResult, folder: Path) -> None:
    rows = summary_rows(result)
    with open(folder / SUMMARY_CSV, "w", newline="", encoding="utf-8") as stream:
        writer = csv.writer(stream)
        writer.writerow(["quantity", "mode", "month", "value", "unit"])
        for quantity, mode, month, value, unit in rows:
            writer.writerow(
                [quantity, mode, month, _cell(value) if not isinstance(value, str) else value, unit]
            )
    lines = [
        "# Run summary: %s" % result.weather_name,
        "",
        "| quantity | mode | month | value | unit |",
        "|---|---|---|---|---|",
    ]
    lines += [
        "| %s | %s | %s | %s | %s |" % (q, m, mo, _value_text(v), u) for q, m, mo, v, u in rows
    ]
    (folder / SUMMARY_MD).write_text("\n".join(lines) + "\n", encoding="utf-8")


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
    from quillmere_tools.run import report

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
            report.REPORT_FILE,
            lambda staging: (
                report_writer(staging, plot_files)
                if report_writer is not None
                else report.write_report(result, staging, plot_files)
            ),
        )
    )
    with output_folder.staged(folder, RUN_FILES + (report.REPORT_FILE,)) as staging:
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
