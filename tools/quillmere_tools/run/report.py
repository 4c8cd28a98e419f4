"""report.html of a run: the run's inputs, the unit at the rating point, the summary tables, the
plots and the unit's console texts in one self-contained page (see report_html)."""

from __future__ import annotations

import dataclasses
from pathlib import Path
from typing import Optional

from quillmere_tools import interrupts
from quillmere_tools import report_html
from quillmere_tools import unit_rating
from quillmere_tools.run import plots as run_plots
from quillmere_tools.run.engine import RunResult, design_flow
from quillmere_tools.run.summary import (
    cycling_note,
    limits_steps_by_mode,
    modes_used,
    readable,
    summary_rows,
)

REPORT_FILE = "report.html"

# The unit's largest sensible cooling is asked at the AHRI 340/360 standard rating point:
# 95 degF outdoor, 80 degF dry-bulb / 67 degF wet-bulb entering (26.7 degC at 51 % RH).
RATING_OUTDOOR = (35.0, 40.0)
RATING_RETURN = (26.67, 51.0)
RATING_LOAD_W = 1.0e9

PLOT_CAPTIONS = {
    run_plots.DAYS_PLOT: "Temperatures (outdoor dry-bulb and wet-bulb, zone, supply) with the zone's and the "
    "outdoor relative humidity, the share of time in each mode and the powers, in bins.",
    run_plots.WEEKS_PLOT: "The run at a glance: day by day the outdoor temperature range and highest wet-bulb, "
    "the zone's highest temperature, the electrical energy by mode and the peak power, the zone's highest "
    "and the outdoor mean relative humidity (the peak week shaded); below, the peak week hour by hour.",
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


# Each zone option as a modeller reads it: (what it is, the unit shown, the factor from the
# option's own unit to it).
ZONE_OPTION_TEXTS = {
    "setpoint_c": ("cooling set point", "°C", 1.0),
    "sensible_gain_w": ("internal sensible gains in occupied hours", "kW", 1e-3),
    "latent_gain_w": ("internal latent gains in occupied hours", "kW", 1e-3),
    "unoccupied_gain_fraction": ("share of the gains outside occupied hours", "–", 1.0),
    "occupied_from_h": ("occupied from", "h", 1.0),
    "occupied_to_h": ("occupied to", "h", 1.0),
    "weekends_occupied": ("Saturdays and Sundays occupied", "", None),
    "solar_peak_w": ("solar gain at 1000 W/m² of irradiance", "kW", 1e-3),
    "capacitance_j_k": ("heat capacitance", "MJ/K", 1e-6),
    "conductance_w_k": ("conductance to outdoors, infiltration included", "kW/K", 1e-3),
    "infiltration_kg_s": ("outdoor air exchanged (moisture balance)", "kg/s", 1.0),
    "moisture_mass_kg": ("air mass of the moisture store", "kg", 1.0),
    "initial_temp_c": ("initial temperature", "°C", 1.0),
    "initial_rel_hum_pct": ("initial relative humidity", "%", 1.0),
    "heating": ("ideal heater", "", None),
    "heating_setpoint_c": ("heating set point in occupied hours", "°C", 1.0),
    "heating_setback_c": ("heating set point in other hours", "°C", 1.0),
    "ventilate_always": ("minimum outdoor air in unoccupied hours too", "", None),
}


def _zone(result: RunResult) -> list:
    """(what, value, unit, option) rows of the zone's options."""
    rows = []
    for f in dataclasses.fields(result.options.zone):
        value = getattr(result.options.zone, f.name)
        what, unit, factor = ZONE_OPTION_TEXTS.get(f.name, (f.name, "", None))
        if isinstance(value, bool) or factor is None:
            shown = ("yes" if value else "no") if isinstance(value, bool) else value
        elif value is None:
            shown = "the cooling set point" if f.name == "initial_temp_c" else "–"
            unit = ""
        else:
            shown = "%g" % (float(value) * factor)
        rows.append((what, shown, unit, f.name))
    return rows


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
        return report_html.paragraph(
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
        ("sensible cooling", "%.1f kW" % capacity_kw),
        ("supply air", "%.2f °C" % selected["supply_temp"]),
        ("electrical power", "%.2f kW" % selected["power_kw"]),
        (
            "sensible cooling / electricity",
            "%.2f" % (capacity_kw / selected["power_kw"]) if selected["power_kw"] > 0 else "–",
        ),
    ]
    return report_html.paragraph(
        "The unit model's own answer at the rating conditions (outdoor %g °C / %g %% RH, return "
        "air %g °C / %g %% RH), at the run's design flow and minimum outdoor air: the largest "
        "sensible cooling it selects, in any mode, from its fitted curves. It is not the rating "
        "above (mode 2 at full flow on all return air), and it differs from it by the mode, the "
        "outdoor air and the curves' fit:" % (RATING_OUTDOOR + RATING_RETURN)
    ) + report_html.table(("figure", "value"), rows)


def rated_flow_of_run(result: RunResult) -> Optional[float]:
    """The design flow of the default unit's family member the run ran, or None for a unit of
    another configuration (whose rating is not known here)."""
    o = result.options
    if o.config:
        return None
    unit_flow = getattr(o, "unit_flow_kg_s", None)
    return float(unit_flow) if unit_flow is not None else unit_rating.RATED_FLOW_KG_S


def _rating_table(result: RunResult) -> str:
    flow = rated_flow_of_run(result)
    return (
        report_html.paragraph("The unit's rating, %s:" % unit_rating.CONDITIONS)
        + report_html.table(unit_rating.column_names(flow), unit_rating.rating_rows(flow))
        + report_html.paragraph(unit_rating.TON_TEXT + ".", "note")
    )


def _mode_table(result: RunResult) -> str:
    s = result.summary
    outside = limits_steps_by_mode(result)
    rows = [
        (
            mode,
            round(hours, 2),
            round(s.energy_kwh_by_mode.get(mode, 0.0), 1),
            outside.get(mode, ""),
        )
        for mode, hours in s.hours_by_mode.items()
    ]
    rows.append(("total", round(s.hours, 2), round(s.total_energy_kwh, 1), sum(outside.values())))
    return report_html.paragraph(
        "%d mode(s) used. The steps outside a mode's outdoor limits are those at which the unit "
        "reported the chosen mode outside them (ENV_CON)." % modes_used(result)
    ) + report_html.table(
        ("mode", "hours, h", "electrical energy, kWh", "steps outside its outdoor limits"), rows
    )


def _month_table(result: RunResult) -> str:
    by_month = result.summary.energy_kwh_by_month
    if not by_month:
        return ""
    modes = list(next(iter(by_month.values())))
    rows = [
        [month] + [round(values.get(m, 0.0), 1) for m in modes] + [round(sum(values.values()), 1)]
        for month, values in by_month.items()
    ]
    return report_html.table(["month"] + ["%s, kWh" % m for m in modes] + ["total, kWh"], rows)


def _figures(result: RunResult) -> str:
    skip = {"energy", "hours", "period", "steps"}
    rows = [
        (quantity, readable(value, unit), unit)
        for quantity, mode, month, value, unit in summary_rows(result)
        if quantity not in skip and not mode and not month
    ]
    return report_html.table(("quantity", "value", "unit"), rows)


def _console(result: RunResult) -> str:
    counts = result.summary.console_counts
    parts = []
    if result.warnings:
        parts.append(
            "<ul>"
            + "".join('<li class="warn">%s</li>' % report_html.escape(w) for w in result.warnings)
            + "</ul>"
        )
    if counts:
        parts.append(
            report_html.table(
                ("text the unit wrote", "steps", "first at"),
                [(" ".join(text.split()), count, first) for text, (count, first) in counts.items()],
            )
        )
    else:
        parts.append(report_html.paragraph("The unit wrote nothing during the steps."))
    return "\n".join(parts)


def plots_section(result: RunResult, plot_files: list) -> str:
    """The run's plots with their captions (a note when none were drawn)."""
    plots = "\n".join(
        report_html.image(
            path,
            path.name,
            PLOT_CAPTIONS.get(path.name, ""),
            strip=path.name == run_plots.DAYS_PLOT
            and result.summary.hours > run_plots.DETAILED_DAYS * 24.0,
        )
        for path in plot_files
    )
    return plots or report_html.paragraph("No plots were drawn (--no-plots).", "note")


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
        ("Inputs", report_html.table(("input", "value"), _inputs(result))),
        ("Zone", report_html.table(("zone option", "value", "unit", "name"), _zone(result))),
        ("The unit's rating", _rating_table(result)),
        (
            "The unit model at the rating conditions",
            _rating_section(result, rating(result, checker)),
        ),
        ("Hours and electrical energy by mode", _mode_table(result)),
    ]
    months = _month_table(result)
    if months:
        sections.append(("Electrical energy by month", months))
    sections.append(
        (
            "Figures of the run",
            _figures(result) + report_html.paragraph(cycling_note(result), "note"),
        )
    )
    sections.append(("Plots", plots_section(result, plot_files)))
    sections.append(("The unit's console", _console(result)))
    text = report_html.page(
        "Quillmere run: %s" % result.weather_name,
        "%s, %g s steps, %d steps; written by quillmere-run"
        % (run_plots.period_text(result), result.options.step_s, result.summary.steps),
        sections,
    )
    path = folder / REPORT_FILE
    path.write_text(text, encoding="utf-8")
    return path
