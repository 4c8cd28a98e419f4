"""The unit's rating stated one way: one table, printed alike by the README, report.html and
quillmere-size, with the figures of the default unit's published rating (resources/README.md)."""

from __future__ import annotations

from pathlib import Path

import pytest

from quillmere_tools import unit_rating

from conftest import REPO_ROOT

# resources/README.md, "Rated figures": the default unit at 7 kg/s; a unit of the family at
# 6.4 kg/s has 6.4 / 7 of every capacity and power: 116.4 x 0.9143 = 106.4 kW, / 3.5168525 =
# 30.3 tons; 34.68 x 0.9143 = 31.71 kW.
CASES = [
    (7.0, "gross total capacity", "123.0 kW (35.0 tons)", "123.0 kW (35.0 tons)"),
    (7.0, "net sensible capacity", "83.7 kW", "83.7 kW"),
    (6.4, "net total capacity", "116.4 kW (33.1 tons)", "106.4 kW (30.3 tons)"),
    (6.4, "net power", "34.68 kW", "31.71 kW"),
    (6.4, "net EER", "11.46 Btu/Wh", "11.46 Btu/Wh"),
    (None, "net power", "34.68 kW", "not known (not the default unit's family)"),
]


@pytest.mark.parametrize(("flow", "figure", "rated", "this"), CASES)
def test_the_table_holds_the_published_figures_and_scales_with_the_family(
    flow, figure, rated, this
):
    rows = {row[0]: row[1:] for row in unit_rating.rating_rows(flow)}
    assert rows[figure] == (rated, this)


def test_the_readme_prints_the_table_as_the_function_does():
    readme = (Path(REPO_ROOT) / "README.md").read_text()
    block = "\n".join("    " + line for line in unit_rating.rating_text().splitlines())
    assert block in readme
    # "ton" is defined once, in the table, and the conditions are the AHRI point's.
    assert readme.count("12 000 Btu/h") == 1
    assert "95 degF (35 degC)" in block and "80 degF dry-bulb / 67 degF wet-bulb" in block
