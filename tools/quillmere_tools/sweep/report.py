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


def _base_rows(sweep: Sweep) -> list:
    base = sweep.base
    rows = [(f.name, getattr(base, f.name)) for f in dataclasses.fields(base) if f.name != "zone"]
    rows += [("zone." + f.name, getattr(base.zone, f.name)) for f in dataclasses.fields(base.zone)]
    return [
        (name, "" if value is None else value if isinstance(value, (int, float)) else str(value))
        for name, value in rows
    ]


def _cell(value: Any) -> Any:
    return "" if value is None else value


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
            + report_html.table(("base option", "value"), _base_rows(sweep)),
        ),
        (
            "Results",
            report_html.paragraph("One row per case; click a column head to sort by it.", "note")
            + report_html.table(
                columns, [[_cell(r.get(c)) for c in columns] for r in rows], sortable=True
            ),
        ),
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
