"""Checks that hold for every run folder's summary.csv, whatever the run: the hours row of each
mode (off, and no cooling where the unit could not provide it) add up to the period, which is
the number of rows of steps.csv times the step."""

import csv
from pathlib import Path

import pytest


def _rows(path: Path) -> list:
    with open(path, newline="") as stream:
        return list(csv.DictReader(stream))


def assert_hours_add_up(folder: Path) -> None:
    summary = _rows(folder / "summary.csv")
    steps = _rows(folder / "steps.csv")
    hours = {r["mode"]: float(r["value"]) for r in summary if r["quantity"] == "hours"}
    period = [float(r["value"]) for r in summary if r["quantity"] == "period"]
    assert len(period) == 1, "summary.csv has no single period row"
    times = [float(r["time_s [s]"]) for r in steps]
    step_h = (times[1] - times[0]) / 3600.0 if len(times) > 1 else period[0]
    assert "off" in hours, "summary.csv has no hours row for off"
    no_cooling_steps = sum(1 for r in steps if r["load_status"] == "no cooling")
    assert ("no cooling" in hours) == (no_cooling_steps > 0)
    if no_cooling_steps:
        assert hours["no cooling"] == pytest.approx(no_cooling_steps * step_h, rel=1e-12)
    assert sum(hours.values()) == pytest.approx(period[0], rel=1e-12)
    assert period[0] == pytest.approx(len(steps) * step_h, rel=1e-12)
