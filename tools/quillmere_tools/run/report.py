"""report.html of a run: the run's inputs, the unit at the rating point, the summary tables, the
plots and the unit's console texts in one self-contained page (see report_html)."""

from __future__ import annotations

import dataclasses
from pathlib import Path
from typing import Optional

from quillmere_tools import interrupts
from quillmere_tools import report_html as h
from quillmere_tools.run import plots as run_plots
from quillmere_tools.run.engine import RunResult, design_flow
from quillmere_tools.run.results import cycling_note, summary_rows

REPORT_FILE = "report.html"

# The unit's largest sensible cooling is asked at the AHRI 340/360 standard rating point:
# 95 degF outdoor, 80 degF dry-bulb / 67 degF wet-bulb entering (26.7 degC at 51 % RH).
RATING_OUTDOOR = (35.0, 40.0)
RATING_RETURN = (26.67, 51.0)
RATING_LOAD_W = 1.0e9

PLOT_CAPTIONS = {
    run_plots.DAYS_PLOT: "Temperatures, the share of time in each mode and the powers, step by step in bins.",
    run_plots.WEEKS_PLOT: "One panel per week: outdoor and zone temperature; the strip under them shows the "
    "mode that ran longest in each hour.",
    run_plots.CARPET_PLOT: "Day by hour: the share of each hour the unit spent in each mode, and its mean power.",
    run_plots.MONTHLY_PLOT: "Electrical energy by month, stacked by mode.",
}


def _inputs(result: RunResult) -> list:
    o = result.options
    rows = [
        ("weather", result.weather_name),
        ("period", run_plots.period_text(result)),
        ("step", "%g s" % o.step_s),
        ("steps", result.summary.steps),
        ("FMU", str(o.fmu)),
        ("configuration", str(o.config) if o.config else "the FMU's own"),
        ("design flow (SystemSize)", "%g kg/s" % design_flow(o)),
        ("minimum outdoor air (MinVentilationAir)", "%g kg/s" % o.min_outdoor_air_kg_s),
    ]
    unit_flow = getattr(o, "unit_flow_kg_s", None)
    if unit_flow is not None:
        rows.append(("unit scaled to design flow", "%g kg/s" % unit_flow))
    return rows


def _zone(result: RunResult) -> list:
    return [
        (f.name, getattr(result.options.zone, f.name))
        for f in dataclasses.fields(result.options.zone)
    ]


def rating(result: RunResult, checker: Optional[str] = None) -> Optional[dict]:
    """The unit's own answer at the rating point with the run's design flow and outdoor air: the
    point it selects for a load larger than it can meet (its largest sensible cooling), from the
    configuration checker. None where the checker or the configuration cannot be had."""
    from quillmere_tools.unit import checker as unit_checker
    from quillmere_tools.unit import family
    from quillmere_tools.unit import fmu_archive

    o = result.options
    try:
        with interrupts.temporary_folder("quillmere-report-") as folder:
            config = Path(o.config) if o.config else None
            if config is None or o.unit_flow_kg_s is not None:
                data = (
                    config.read_bytes()
                    if config is not None
                    else fmu_archive.read_config_member(Path(o.fmu))
                )
                if o.unit_flow_kg_s is not None:  # the unit the run ran: the scaled one
                    data = family.scale_config(
                        data, float(o.unit_flow_kg_s), Path(o.fmu)
                    ).text.encode("ascii")
                config = Path(folder) / "Config.csv"
                config.write_bytes(data)
            report = unit_checker.run_checker(
                str(config),
                checker or (str(o.checker) if o.checker else None),
                [
                    "--loads",
                    repr(RATING_LOAD_W),
                    "--outdoor",
                    "%g,%g" % RATING_OUTDOOR,
                    "--return",
                    "%g,%g" % RATING_RETURN,
                    "--design-flow",
                    repr(float(design_flow(o))),
                    "--min-ventilation",
                    repr(float(o.min_outdoor_air_kg_s)),
                ],
            )
    except Exception:  # the report goes on without the rating: it is an extra, not the run
        return None
    selections = report.get("selections") or []
    return selections[0] if selections else None


def _rating_section(result: RunResult, selected: Optional[dict]) -> str:
    if selected is None or selected.get("mode", -1) < 0:
        return h.paragraph(
            "The unit's figures at the rating point could not be asked (no configuration "
            "checker found, or the unit selected nothing).",
            "note",
        )
    capacity_kw = -selected["qsensible_w"] / 1000.0
    names = result.mode_names
    mode = selected["mode"]
    rows = [
        ("mode", names[mode] if 0 <= mode < len(names) else "mode %d" % mode),
        ("flow fraction X / outdoor-air fraction Y", "%g / %g" % (selected["x"], selected["y"])),
        ("sensible cooling", "%.1f kW (%.1f tons)" % (capacity_kw, capacity_kw / 3.51685)),
        ("supply air", "%.2f °C" % selected["supply_temp"]),
        ("electrical power", "%.2f kW" % selected["power_kw"]),
        (
            "sensible cooling / electricity",
            "%.2f" % (capacity_kw / selected["power_kw"]) if selected["power_kw"] > 0 else "–",
        ),
    ]
    return h.paragraph(
        "The unit's largest sensible cooling at outdoor %g °C / %g %% RH and return air "
        "%g °C / %g %% RH (the AHRI 340/360 rating point), at the run's design flow and "
        "minimum outdoor air, as the unit itself selects it:" % (RATING_OUTDOOR + RATING_RETURN)
    ) + h.table(("figure", "value"), rows)


def _mode_table(result: RunResult) -> str:
    s = result.summary
    rows = [
        (mode, hours, s.energy_kwh_by_mode.get(mode, 0.0))
        for mode, hours in s.hours_by_mode.items()
    ]
    rows.append(("total", s.hours, s.total_energy_kwh))
    return h.table(("mode", "hours, h", "electrical energy, kWh"), rows)


def _month_table(result: RunResult) -> str:
    by_month = result.summary.energy_kwh_by_month
    if not by_month:
        return ""
    modes = list(next(iter(by_month.values())))
    rows = [
        [month] + [values.get(m, 0.0) for m in modes] + [sum(values.values())]
        for month, values in by_month.items()
    ]
    return h.table(["month"] + ["%s, kWh" % m for m in modes] + ["total, kWh"], rows)


def _figures(result: RunResult) -> str:
    skip = {"energy", "hours", "period", "steps"}
    rows = [
        (quantity, value, unit)
        for quantity, mode, month, value, unit in summary_rows(result)
        if quantity not in skip and not mode and not month
    ]
    return h.table(("quantity", "value", "unit"), rows)


def _console(result: RunResult) -> str:
    counts = result.summary.console_counts
    parts = []
    if result.warnings:
        parts.append(
            "<ul>"
            + "".join('<li class="warn">%s</li>' % h.escape(w) for w in result.warnings)
            + "</ul>"
        )
    if counts:
        parts.append(
            h.table(
                ("text the unit wrote", "steps", "first at"),
                [(" ".join(text.split()), count, first) for text, (count, first) in counts.items()],
            )
        )
    else:
        parts.append(h.paragraph("The unit wrote nothing during the steps."))
    return "\n".join(parts)


def plots_section(result: RunResult, plot_files: list) -> str:
    """The run's plots with their captions (a note when none were drawn)."""
    plots = "\n".join(
        h.image(
            path,
            path.name,
            PLOT_CAPTIONS.get(path.name, ""),
            strip=path.name == run_plots.DAYS_PLOT
            and result.summary.hours > run_plots.DETAILED_DAYS * 24.0,
        )
        for path in plot_files
    )
    return plots or h.paragraph("No plots were drawn (--no-plots).", "note")


def rating_section(result: RunResult, checker: Optional[str] = None) -> str:
    """The unit at the rating point, asked of the configuration checker."""
    return _rating_section(result, rating(result, checker))


# The page's parts, for other pages of runs (a coupled run's report, eplus/report.py).
mode_table = _mode_table
month_table = _month_table
figures_table = _figures
console_section = _console


def write_report(
    result: RunResult, folder: Path, plot_files: list, checker: Optional[str] = None
) -> Path:
    """Writes report.html into the folder, embedding the given plot files; returns its path."""
    sections = [
        ("Inputs", h.table(("input", "value"), _inputs(result))),
        ("Zone", h.table(("zone option", "value"), _zone(result))),
        ("The unit at the rating point", _rating_section(result, rating(result, checker))),
        ("Hours and energy by mode", _mode_table(result)),
    ]
    months = _month_table(result)
    if months:
        sections.append(("Electrical energy by month", months))
    sections.append(
        ("Figures of the run", _figures(result) + h.paragraph(cycling_note(result), "note"))
    )
    sections.append(("Plots", plots_section(result, plot_files)))
    sections.append(("The unit's console", _console(result)))
    text = h.page(
        "Quillmere run: %s" % result.weather_name,
        "%s, %g s steps, %d steps; written by quillmere-run"
        % (run_plots.period_text(result), result.options.step_s, result.summary.steps),
        sections,
    )
    path = folder / REPORT_FILE
    path.write_text(text, encoding="utf-8")
    return path
