"""steps.csv as the run writes it a column at a time: the same bytes as the csv module's row
writer gives for the same cells (empty for NaN, the shortest repr of each number, texts quoted
where the csv module quotes them), on values chosen to reach every rule."""

import csv
import math

import numpy as np

from quillmere_tools.run import results
from quillmere_tools.run.engine import StepTable

NUMBERS = [
    0.0,
    -0.0,
    1e-05,
    0.0001,
    1e16,
    9999999999999998.0,
    5e-324,
    1.7976931348623157e308,
    math.inf,
    -math.inf,
    math.nan,
    0.1 + 0.2,
    24.000000000000004,
    -1234.5,
    2.45e6,
]
TEXTS = [
    "",
    "plain",
    "with, comma",
    'with "quotes"',
    "line\nbreak",
    "carriage\rreturn",
    "error in call to request B coefficient curve\n",
    "Environmental conditions exceeded model limits./n",
    "\xe9t\xe9",
    " leading space",
    '"',
    ",",
]


def table(rows):
    """A step table whose every number column cycles through NUMBERS and every text column through
    TEXTS, each column shifted so that the rows combine them differently."""
    columns = {}
    for shift, name in enumerate(StepTable.UNITS):
        picks = [(k + shift) for k in range(rows)]
        if name in StepTable.TEXT:
            columns[name] = np.array([TEXTS[p % len(TEXTS)] for p in picks], dtype=object)
        elif name in StepTable.INTEGER:
            columns[name] = np.array([p % 5 - 1 for p in picks], dtype=int)
        else:
            columns[name] = np.array([NUMBERS[p % len(NUMBERS)] for p in picks])
    return StepTable(columns)


def row_by_row(steps, path):
    """The csv module's writer, one row at a time, each cell as repr / str / empty for NaN."""

    def cell(value):
        if isinstance(value, float):
            return "" if math.isnan(value) else repr(value)
        return str(value)

    names = steps.names()
    with open(path, "w", newline="", encoding="utf-8") as stream:
        writer = csv.writer(stream)
        writer.writerow(
            ["%s [%s]" % (n, StepTable.UNITS[n]) if StepTable.UNITS[n] != "-" else n for n in names]
        )
        for k in range(len(steps)):
            writer.writerow(
                [
                    cell(steps[n][k].item() if hasattr(steps[n][k], "item") else steps[n][k])
                    for n in names
                ]
            )


def test_the_column_writer_gives_the_row_writer_s_bytes(tmp_path, monkeypatch):
    monkeypatch.setattr(results, "ROWS_PER_WRITE", 7)  # several blocks, the last one short
    for rows in (0, 1, 60):
        steps = table(rows)
        results.write_steps(steps, tmp_path / "columns.csv")
        row_by_row(steps, tmp_path / "rows.csv")
        assert (tmp_path / "columns.csv").read_bytes() == (tmp_path / "rows.csv").read_bytes(), rows
    text = (tmp_path / "columns.csv").read_text(encoding="utf-8")
    assert '"with, comma"' in text and '"with ""quotes"""' in text and '"line\nbreak"' in text
    assert ",-0.0," in text and ",5e-324," in text and ",inf," in text and ",," in text
