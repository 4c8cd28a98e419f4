"""The unit's rating, stated one way: the one table that the README, report.html and
quillmere-size print (`rating_rows`, `rating_text`).

The figures are the default unit's (Brackwater's) at the AHRI 340/360 standard rating point,
from its physics (brackwater/rating.py): mode 2, VapourCompression, at full flow on all return
air. A unit of the default unit's family (quillmere-scale-unit, --unit-flow) has every capacity
and power in proportion to its design flow and the same EER; a unit of another configuration
has no such figures here. The point at which the unit itself rates its supply temperature
every step (outdoor 37.78 degC, return 25.56 degC, 45 % outdoor air: the one quillmere-check's
curve summary uses) is another point, not this rating.
"""

from __future__ import annotations

import textwrap
from typing import Optional

# One ton of refrigeration: 12 000 Btu/h.
KW_PER_TON = 3.5168525
TON_TEXT = "1 ton (of refrigeration) = 12 000 Btu/h = 3.517 kW"
RATED_FLOW_KG_S = 7.0

CONDITIONS = (
    "AHRI 340/360 standard rating point: outdoor 95 degF (35 degC); air entering the coil "
    "80 degF dry-bulb / 67 degF wet-bulb (26.67 / 19.44 degC); all return air; full flow; "
    "mode 2 (VapourCompression)"
)


def _figures() -> dict:
    from quillmere_tools.brackwater import rating  # the default unit's physics

    rated = rating.standard_rating()
    fan_heat = rated.gross_total_kw - rated.net_total_kw
    return {
        "gross total capacity": rated.gross_total_kw,
        "net total capacity": rated.net_total_kw,
        "net sensible capacity": rated.gross_sensible_kw - fan_heat,
        "net power": rated.power_kw,
        "net EER": rated.net_eer,
    }


def rating_rows(flow_kg_s: Optional[float] = RATED_FLOW_KG_S) -> list:
    """(figure, at 7 kg/s, for the unit of `flow_kg_s` of the default family) rows; the third
    column says why it is unknown when `flow_kg_s` is None (a unit of another configuration)."""
    figures = _figures()
    scale = None if flow_kg_s is None else flow_kg_s / RATED_FLOW_KG_S

    def capacity(kw: float) -> str:
        return "%.1f kW (%.1f tons)" % (kw, kw / KW_PER_TON)

    rows = []
    for name, value in figures.items():
        if name == "net EER":
            rated = this = "%.2f Btu/Wh" % value
        elif name == "net power":
            rated = "%.2f kW" % value
            this = "%.2f kW" % (value * scale) if scale is not None else None
        elif name == "net sensible capacity":
            rated = "%.1f kW" % value
            this = "%.1f kW" % (value * scale) if scale is not None else None
        else:
            rated = capacity(value)
            this = capacity(value * scale) if scale is not None else None
        if scale is None:
            this = "not known (not the default unit's family)"
        rows.append((name, rated, this))
    return rows


def column_names(flow_kg_s: Optional[float]) -> tuple:
    this = "this unit (%g kg/s)" % flow_kg_s if flow_kg_s is not None else "this unit"
    return ("figure", "the default unit, %g kg/s" % RATED_FLOW_KG_S, this)


def rating_text(flow_kg_s: Optional[float] = RATED_FLOW_KG_S) -> str:
    """The table as plain text: its conditions, the rows, and what a ton is."""
    header = column_names(flow_kg_s)
    rows = [header] + rating_rows(flow_kg_s)
    widths = [max(len(row[k]) for row in rows) for k in range(3)]
    lines = ["  ".join(row[k].ljust(widths[k]) for k in range(3)).rstrip() for row in rows]
    conditions = textwrap.wrap("the unit's rating, at the %s:" % CONDITIONS, 96)
    return "\n".join(conditions + lines + [TON_TEXT + "."])
