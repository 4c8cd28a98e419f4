"""The day view and the year view read at a glance: every axis that carries values names its
unit, the mode strip stands on an axis of its own, the outdoor humidity and wet-bulb are drawn,
and the year view's detail is the week of the peak electrical demand."""

from pathlib import Path

import numpy as np
import pytest

from quillmere_tools.run import engine, plots

UNIT_LABEL = (", °C", ", %", ", kW", "kWh per day", ", –")  # – : a share, no unit


@pytest.fixture(scope="module")
def design_day(fmu_path):
    return engine.run(engine.RunOptions(fmu=Path(fmu_path)), show=lambda line: None)


@pytest.fixture(scope="module")
def summer(fmu_path):
    return engine.run(
        engine.RunOptions(
            fmu=Path(fmu_path), weather="greensboro", period="06-01..08-31", step_s=3600.0
        ),
        show=lambda line: None,
    )


def drawn(monkeypatch, draw, result, path):
    """The figure a plot function draws, kept when it closes it."""
    import matplotlib.pyplot as plt

    kept = []
    monkeypatch.setattr(plt, "close", lambda fig=None: kept.append(fig))
    draw(result, path)
    return kept[0]


def labels(figure) -> list:
    return [axis.get_ylabel() for axis in figure.axes if axis.get_visible()]


@pytest.mark.parametrize(
    ("run", "draw"), [("design_day", plots.plot_days), ("summer", plots.plot_weeks)]
)
def test_every_value_axis_names_its_unit_and_the_humidity_is_drawn(
    request, monkeypatch, tmp_path, run, draw
):
    figure = drawn(monkeypatch, draw, request.getfixturevalue(run), tmp_path / "plot.png")
    for axis in figure.axes:
        label = axis.get_ylabel()
        if axis.get_yticks().size and axis.get_yaxis().get_visible() and label != "mode":
            assert any(unit in label for unit in UNIT_LABEL), label
        if label == "mode":  # the strip: no temperature ticks under it
            assert not len(axis.get_yticks())
    legends = " ".join(
        text.get_text()
        for axis in figure.axes
        if axis.get_legend()
        for text in axis.get_legend().get_texts()
    )
    assert "outdoor wet-bulb" in legends and "relative humidity" in " ".join(labels(figure))
    assert "zone" in legends


def test_the_year_view_details_the_week_of_the_peak_demand(summer):
    power = np.asarray(summer.steps["ElectricalPowerUse"], dtype=float)
    peak_hour = float(summer.steps["hour_of_year"][int(np.argmax(power))])
    first, last = plots.peak_week(summer)
    # Weeks run Monday to Sunday: 1 January 2001 is a Monday, so each starts at a multiple of 168 h.
    assert first <= peak_hour < last and first % 168 == 0 and last - first == 168


def test_every_summary_gives_the_peak_load_and_delivery_and_the_zone_s_highest(
    design_day, tmp_path
):
    from quillmere_tools.run import report, results

    steps = design_day.steps
    load = -np.asarray(steps["SensibleLoad"], dtype=float) / 1000.0
    zone_rh = np.asarray(steps["zone_rh"], dtype=float)
    expected_load = "%.1f kW at %s" % (load.max(), steps["time"][int(np.argmax(load))])
    console = results.format_summary(design_day)
    assert "peak sensible cooling load: " + expected_load in console
    delivered = -np.asarray(steps["QSensible"], dtype=float) / 1000.0
    expected_delivered = "%.1f kW at %s" % (
        delivered.max(),
        steps["time"][int(np.argmax(delivered))],
    )
    assert "peak delivered: " + expected_delivered in console
    assert "highest relative humidity: %.1f %%" % np.nanmax(zone_rh) in console
    results.write_summary(design_day, tmp_path)
    markdown = (tmp_path / "summary.md").read_text()
    assert "| peak sensible cooling load (asked of the unit) | %.2f | kW |" % load.max() in markdown
    assert "| highest zone temperature | " in markdown
    page = report.write_report(design_day, tmp_path, []).read_text()
    assert "peak sensible cooling delivered" in page and "highest zone relative humidity" in page
    assert "heating, thermal (the zone" in page and "heating, thermal (none)" not in page
