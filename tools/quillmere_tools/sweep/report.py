"""report.html of a sweep: what was swept, the results table (sortable by a click on a column
head, readable without), and the summary plot, in one self-contained page (see report_html)."""

from __future__ import annotations

import dataclasses
from pathlib import Path
from typing import Any, Optional

from quillmere_tools import report_html
from quillmere_tools.sweep.results import STATUS_NO_COOLING, replacing, write_failed
from quillmere_tools.sweep.sweep_file import Sweep

REPORT_FILE = "report.html"


# The base run's options as a modeller reads them: (what it is, the unit shown, the factor
# from the option's own unit to it); the zone's as the run's report names them.
BASE_OPTION_TEXTS = {
    "fmu": ("the unit's FMU", "", None),
    "weather": ("weather", "", None),
    "period": ("period", "", None),
    "step_s": ("communication step", "s", 1.0),
    "config": ("configuration (Config.csv)", "", None),
    "design_flow_kg_s": ("design flow (SystemSize), the unit pushed to it", "kg/s", 1.0),
    "unit_flow_kg_s": ("the unit scaled to the design flow", "kg/s", 1.0),
    "min_outdoor_air_kg_s": ("minimum outdoor air (MinVentilationAir)", "kg/s", 1.0),
    "checker": ("configuration checker", "", None),
    "compressor_modes": ("modes counted as compressor modes", "", None),
}


def _base_rows(sweep: Sweep) -> list:
    """(what, value, unit, option) rows of the base run's options, the zone's among them."""
    from quillmere_tools.run.report import ZONE_OPTION_TEXTS

    base = sweep.base
    if sweep.energyplus:
        return _energyplus_base_rows(base)
    named = [(f.name, getattr(base, f.name), BASE_OPTION_TEXTS) for f in dataclasses.fields(base)]
    named = [n for n in named if n[0] != "zone"]
    named += [
        ("zone." + f.name, getattr(base.zone, f.name), ZONE_OPTION_TEXTS)
        for f in dataclasses.fields(base.zone)
    ]
    rows = []
    for name, value, texts in named:
        what, unit, factor = texts.get(name.split(".")[-1], (name, "", None))
        if name.startswith("zone."):
            what = "zone: " + what
        if value is None:
            shown, unit = "", ""
        elif isinstance(value, bool):
            shown = "yes" if value else "no"
        elif factor is not None and isinstance(value, (int, float)):
            shown = float(value) * factor
        else:
            shown = value if isinstance(value, (int, float)) else str(value)
        rows.append((what, shown, unit, name))
    return rows


# An EnergyPlus case's base options: (what it is, unit).
ENERGYPLUS_OPTION_TEXTS = {
    "energyplus_model": ("the EnergyPlus model", ""),
    "zones": ("the zones each with a unit of its own", ""),
    "replace_hvac": ("the zones' own HVAC taken out (--replace-hvac)", ""),
    "weather": ("weather", ""),
    "period": ("period", ""),
    "steps_per_hour": ("zone steps per hour", ""),
    "unit_flow_kg_s": ("each zone's unit: sized from the building, or this design flow", "kg/s"),
    "design_flow_kg_s": ("design flow of the unit as given", "kg/s"),
    "min_outdoor_air_kg_s": ("minimum outdoor air", "kg/s"),
    "peers": ("peers run beside the unit", ""),
    "kp_w_per_k": ("load request: proportional gain", "W/K"),
    "ti_s": ("load request: integral time", "s"),
    "feedforward": ("load request: share of EnergyPlus's predicted load", ""),
    "gain_feedforward": ("load request: share of the convective gains", ""),
    "load_feedforward": ("load request: share of the whole load ahead", ""),
    "max_w": ("load request: largest request", "W"),
    "look_ahead_steps": ("load request: look-ahead, zone steps", ""),
    "config": ("configuration (Config.csv)", ""),
    "plots": ("each case's own plots", ""),
    "eso": ("EnergyPlus's eplusout.eso too", ""),
}


def _energyplus_base_rows(base: Any) -> list:
    rows = [("the unit's FMU", str(base.fmu), "", "fmu")]
    if base.checker:
        rows.append(("configuration checker", str(base.checker), "", "checker"))
    for name, value in base.values:
        what, unit = ENERGYPLUS_OPTION_TEXTS.get(name, (name, ""))
        if isinstance(value, bool):
            shown = "yes" if value else "no"
        elif isinstance(value, tuple):
            shown = ", ".join(value) if value else "none"
        elif isinstance(value, (int, float)):
            shown = value
        else:
            shown, unit = str(value), "" if value in ("sized", "given") else unit
        rows.append((what, shown, unit, name))
    return rows


def _cell(value: Any) -> Any:
    return "" if value is None else value


# The figures that decide between cases, first in the results table: (column, heading with its
# unit, decimals). Energies are electrical unless the heading says thermal.
DECIDING = (
    ("total_energy_kwh", "electrical energy, kWh", 0),
    ("peak_demand_kw", "peak electrical demand, kW", 1),
    ("unmet_hours", "unmet hours, h", 1),
    ("occupied_hours_above_setpoint", "occupied hours above set point + 0.5 K, h", 1),
    ("load_met_share", "share of load met", 3),
    ("seasonal_ratio", "sensible cooling / electricity", 2),
    ("occupied_hours_above_60_rh", "occupied hours above 60 % RH, h", 1),
    ("compressor_starts_per_day", "compressor-mode starts per day", 1),
    ("cooling_delivered_kwh", "sensible cooling delivered, kWh thermal", 0),
    ("heating_energy_kwh", "heating, kWh thermal (ideal heater)", 0),
)

# Headings of the swept parameters and the case's own columns.
PARAMETER_HEADINGS = {
    "case": "case",
    "status": "status",
    "unit_flow_kg_s": "unit design flow, kg/s",
    "design_flow_kg_s": "design flow, kg/s",
    "setpoint_c": "cooling set point, °C",
    "min_outdoor_air_kg_s": "minimum outdoor air, kg/s",
    "step_s": "step, s",
    "steps_per_hour": "zone steps per hour",
    "kp_w_per_k": "load request Kp, W/K",
    "ti_s": "load request Ti, s",
    "look_ahead_steps": "look-ahead, zone steps",
}

# The results table's print layout: landscape, the deciding table alone, no toggles.
_PRINT_STYLE = """<style>
details.all-columns summary { cursor: pointer; color: #245; margin: 0.6em 0; }
@media print {
  @page { size: landscape; margin: 12mm; }
  details.all-columns { display: none; }
  table.deciding { font-size: 0.8em; }
}
</style>"""


def heading(column: str) -> str:
    """A results column's heading as a person reads it, with its unit."""
    for name, text, _ in DECIDING:
        if name == column:
            return text
    base, _, which = column.partition("[")
    if which.endswith("]") and base in (n for n, _, _ in DECIDING):
        return "%s: %s" % (which[:-1], heading(base))  # a zone's or a peer's figure
    return PARAMETER_HEADINGS.get(column, column)


# An EnergyPlus sweep's table also shows these figures of each zone and each peer.
SPLIT_FIGURES = ("total_energy_kwh", "occupied_hours_above_setpoint")


def rounded(value: Any, decimals: int) -> Any:
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        return _cell(value)
    return round(float(value), decimals) if decimals else float(round(float(value)))


def deciding_columns(sweep: Sweep, columns: list[str]) -> list[str]:
    """The results table's first columns: the case, the swept parameters, the status, then the
    deciding figures the results hold."""
    first = ["case"] + [p for p in sweep.parameter_names if p in columns]
    first += ["status"] if "status" in columns else []
    first += [name for name, _, _ in DECIDING if name in columns]
    if sweep.energyplus:
        first += [c for c in columns if c.partition("[")[0] in SPLIT_FIGURES and "[" in c]
    return first


def _results(sweep: Sweep, rows: list[dict[str, Any]], columns: list[str]) -> str:
    decimals = {name: d for name, _, d in DECIDING}
    first = deciding_columns(sweep, columns)
    decimals.update({c: decimals[c.partition("[")[0]] for c in first if "[" in c})
    table = report_html.table(
        [heading(c) for c in first],
        [
            [rounded(r.get(c), decimals[c]) if c in decimals else _cell(r.get(c)) for c in first]
            for r in rows
        ],
        sortable=True,
    ).replace('<table class="sortable">', '<table class="sortable deciding">', 1)
    everything = report_html.table(
        columns, [[_cell(r.get(c)) for c in columns] for r in rows], sortable=True
    )
    return (
        _PRINT_STYLE
        + report_html.paragraph(
            "One row per case, the figures that decide between them first; click a column head "
            "to sort by it. Every column of results.csv, as it is there, is behind the toggle below.",
            "note",
        )
        + table
        + '<details class="all-columns"><summary>All %d columns of results.csv</summary>%s</details>'
        % (len(columns), everything)
    )


def write_report(
    sweep: Sweep,
    rows: list[dict[str, Any]],
    columns: list[str],
    folder: Path,
    plot: Optional[Path],
    wall_s: float,
) -> Path:
    """Writes report.html into the sweep's folder; returns its path."""
    failed = [r for r in rows if r.get("status") not in (None, "ok", STATUS_NO_COOLING)]
    no_cooling = [r for r in rows if r.get("status") == STATUS_NO_COOLING]
    sections = [
        (
            "What was swept",
            report_html.paragraph(
                "%d case(s) over %s."
                % (len(sweep.cases), ", ".join(sweep.parameter_names) or "the base run alone")
            )
            + report_html.table(("base option", "value", "unit", "name"), _base_rows(sweep)),
        ),
        ("Results", _results(sweep, rows, columns)),
    ]
    if plot is not None and Path(plot).exists():
        sections.append(
            (
                "Summary plot",
                report_html.image(
                    Path(plot),
                    Path(plot).name,
                    "Each case's electrical energy against the parameter on the x axis.",
                ),
            )
        )
    if failed:
        sections.append(
            (
                "Cases that did not finish",
                report_html.table(
                    ("case", "status", "message"),
                    [(r.get("case"), r.get("status"), r.get("message", "")) for r in failed],
                ),
            )
        )
    if no_cooling:
        sections.append(
            (
                "Cases whose unit could not provide cooling in some steps",
                report_html.table(
                    ("case", "why"), [(r.get("case"), r.get("message", "")) for r in no_cooling]
                ),
            )
        )
    text = report_html.page(
        "Quillmere sweep: %s" % sweep.path.name,
        "%d case(s), %d not finished, %.1f s; written by quillmere-sweep"
        % (len(rows), len(failed), wall_s),
        sections,
    )
    path = folder / REPORT_FILE
    try:
        with replacing(path) as temporary:  # never half-written, on a full disk either
            temporary.write_text(text, encoding="utf-8")
    except OSError as error:
        raise write_failed(folder, REPORT_FILE, error) from None
    return path
