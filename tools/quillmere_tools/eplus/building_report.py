"""report.html of a run with several zones: the building's page, beside each zone's own
(zones/<zone>/report.html, the one-zone report).

It shows the model and its coupled zones, the comparison of the runs for the building and for
each zone (the same rows as comparison.csv), each zone's unit and where its size came from
(sizing.md), EnergyPlus's end-use table of the coupled run (end_uses.md) and links to the zones'
own reports. Every figure is one the comparison or the sizing already holds: nothing is counted
here.
"""

from __future__ import annotations

from pathlib import Path

from quillmere_tools import report_html
from quillmere_tools.eplus import meters, results as eplus_results, zone_sizing

REPORT_FILE = "report.html"


def write_building_report(
    folder: Path, model_path: Path, weather: Path, table: list, choices: list, zone_links: dict
) -> Path:
    """table: (zone or "building", BuildingFigures) rows as comparison.csv has them; choices:
    zone_sizing.UnitChoice of each sized zone; zone_links: zone -> its report, relative."""
    headers = eplus_results.HEADERS[:1] + ["zone"] + eplus_results.HEADERS[1:]
    cells = []
    for zone, figures in table:
        row = figures.row()
        cells.append(row[:1] + [zone] + row[1:])
    zones = [z for z, _ in table if z != "building"]
    seen = []
    for z in zones:
        if z not in seen:
            seen.append(z)
    sections = [
        (
            "The building",
            report_html.table(
                ("", "value"),
                [
                    ("model", str(model_path)),
                    ("weather", weather.name),
                    ("zones, each with a unit of its own", ", ".join(seen)),
                ],
            ),
        ),
        (
            "The runs on the building and on each zone",
            report_html.table(headers, cells)
            + report_html.paragraph(
                "building rows: electricity, sensible, latent and heating summed over the zones, "
                "the coincident peak of the summed power, the hours and the step-to-step RMS of "
                "the worst zone, starts summed over the zones",
                "note",
            ),
        ),
    ]
    if choices:
        sections.append(
            (
                "Each zone's unit",
                report_html.table(zone_sizing.HEADERS, [c.row() for c in choices])
                + "".join(
                    report_html.paragraph(
                        "%s: design load from %s" % (c.zone, c.design.source), "note"
                    )
                    for c in choices
                    if c.design is not None
                ),
            )
        )
    sql = folder / "unit" / "eplusout.sql"
    if sql.is_file():
        uses = meters.end_uses(sql)
        if uses:
            sections.append(
                (
                    "EnergyPlus's end uses of the coupled run (GJ)",
                    report_html.table(
                        (
                            "end use",
                            "electricity",
                            "natural gas",
                            "district cooling (delivered)",
                            "district heating (delivered)",
                        ),
                        uses,
                    )
                    + report_html.paragraph(meters.DELIVERED_NOTE, "note"),
                )
            )
    links = "".join(
        '<p><a href="%s">%s</a></p>' % (report_html.escape(link), report_html.escape(zone))
        for zone, link in zone_links.items()
    )
    sections.append(("Each zone's own report", links))
    path = folder / REPORT_FILE
    path.write_text(
        report_html.page(
            "%s: %d zones, each with a unit of its own" % (model_path.name, len(seen)),
            "quillmere-eplus, %s" % weather.stem,
            sections,
        ),
        encoding="utf-8",
    )
    return path
