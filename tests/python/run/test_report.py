"""report.html of a run, the plots each length of run gets, and the console file: the page is
rendered in headless Chromium as a reader would open it, offline."""

import csv
import re
import struct
from pathlib import Path

import numpy as np
import pytest

import browser
from quillmere_tools.run import engine
from quillmere_tools.run import results as run_results
from quillmere_tools.unit.console import split_texts


def _png_size(path: Path) -> tuple:
    data = path.read_bytes()
    assert data.startswith(b"\x89PNG\r\n\x1a\n")
    return struct.unpack(">II", data[16:24])


@pytest.fixture(scope="module")
def design_day(fmu_path, checker_path, tmp_path_factory):
    out = tmp_path_factory.mktemp("day")
    options = engine.RunOptions(fmu=Path(fmu_path), checker=Path(checker_path))
    result = engine.run(options, show=lambda line: None)
    run_results.write_run(result, out)
    return result, out


def test_the_report_opens_offline_with_every_plot_shown_and_the_run_s_own_figures(
    design_day, tmp_path
):
    result, out = design_day
    page = out / "report.html"
    text = page.read_text(encoding="utf-8")
    # Self-contained: no address outside the page; every image is an embedded PNG.
    assert not re.search(r"""(src|href)\s*=\s*["'](?!data:|#)""", text)
    assert "http://" not in text and "https://" not in text
    plots = sorted(p.name for p in out.glob("*.png"))
    assert plots == ["days.png"]
    assert len(re.findall(r'<img src="data:image/png;base64,', text)) == len(plots)
    rendered = browser.render(page, tmp_path)
    assert 'data-images-shown="%d/%d"' % (len(plots), len(plots)) in rendered.dom
    assert "Uncaught" not in rendered.console and "Failed to load" not in rendered.console
    width, height = _png_size(rendered.screenshot)
    assert width == 1280 and height > 1000
    # The totals shown are those of summary.csv, which the page does not read: both come from
    # the run, so they agree only if the page shows the run's own figures.
    with open(out / "summary.csv", newline="") as stream:
        rows = {(r["quantity"], r["mode"], r["month"]): r["value"] for r in csv.DictReader(stream)}
    total = float(rows[("energy", "total", "")])
    assert '<td>total</td><td class="n">24</td><td class="n">%.4g</td>' % total in text
    assert "starts per day (at 300 s steps)" in text and "running time per start" in text
    # The rating point: the unit's largest sensible cooling, which exceeds the design day's peak load.
    capacity = float(re.search(r"sensible cooling</td><td>([0-9.]+) kW", text).group(1))
    assert capacity * 1000.0 > float(np.max(-result.steps["SensibleLoad"]))


@pytest.mark.parametrize(
    "period,expected",
    [
        (None, {"days.png"}),  # the built-in day
        ("06-15..07-05", {"days.png", "carpets.png"}),  # three weeks: one strip of days
        ("06-01..07-10", {"weeks.png", "carpets.png"}),  # over a month: weekly panels
        (
            "06-01..07-31",
            {"weeks.png", "carpets.png", "monthly_energy.png"},
        ),  # two months: monthly bars too
    ],
    ids=["day", "three weeks", "forty days", "two months"],
)
def test_each_length_of_run_gets_its_views(fmu_path, tmp_path, period, expected):
    options = engine.RunOptions(
        fmu=Path(fmu_path),
        weather="builtin" if period is None else "greensboro",
        period=period,
        step_s=3600.0 if period else 300.0,
    )
    result = engine.run(options, show=lambda line: None)
    run_results.write_run(result, tmp_path)
    assert {p.name for p in tmp_path.glob("*.png")} == expected
    text = (tmp_path / "report.html").read_text(encoding="utf-8")
    assert text.count("data:image/png;base64,") == len(expected)
    if "days.png" in expected and period:
        # A strip of three weeks is wider than the page: it scrolls instead of shrinking.
        width, _ = _png_size(tmp_path / "days.png")
        assert width > 2000 and '<figure class="strip">' in text


@pytest.mark.parametrize(
    "written,texts",
    [
        ("", []),
        (
            "Environmental conditions exceeded model limits./n",
            ["Environmental conditions exceeded model limits./n"],
        ),
        (
            "fmiInstantiateSlave: fmuLocation= file:///tmp/a/fmufmiInitializeSlave: fmuLocation= file:///tmp/a/fmu",
            [
                "fmiInstantiateSlave: fmuLocation= file:///tmp/a/fmu",
                "fmiInitializeSlave: fmuLocation= file:///tmp/a/fmu",
            ],
        ),
        (
            "Environmental conditions exceeded model limits./nModel was not able to provide cooling.",
            [
                "Environmental conditions exceeded model limits./n",
                "Model was not able to provide cooling.",
            ],
        ),
        (
            "error in call to request B coefficient curve\nerror in call to request environmental constraint\n",
            [
                "error in call to request B coefficient curve",
                "error in call to request environmental constraint",
            ],
        ),
    ],
    ids=[
        "nothing",
        "one text",
        "two calls' locations run together",
        "two selection texts",
        "lines",
    ],
)
def test_the_unit_s_texts_run_together_are_told_apart(written, texts):
    assert split_texts(written) == texts


def test_the_console_file_has_one_text_a_line_after_its_time(design_day):
    result, out = design_day
    lines = (out / "unit_console.txt").read_text(encoding="latin-1").splitlines()
    assert lines[0].startswith("setup: fmiInstantiateSlave: fmuLocation= file:")
    assert lines[1].startswith("setup: fmiInitializeSlave: fmuLocation= file:")
    assert all(re.match(r"(setup|2001-\d\d-\d\dT\d\d:\d\d): \S", line) for line in lines)
    assert len(lines) == 2 + sum(len(split_texts(t)) for t in result.console)


def test_running_time_per_start_is_the_compressor_hours_over_the_starts():
    # Off, two steps of mode 2, off, three of mode 3 then one of mode 2 (no new start), off:
    # two starts and six compressor steps of a quarter hour.
    modes = np.array([-1, 2, 2, -1, 3, 3, 3, 2, -1])
    n = len(modes)
    steps = engine.StepTable(
        {
            "time": np.array(
                ["2001-07-01T%02d:%02d" % (k // 4, 15 * (k % 4)) for k in range(n)], dtype=object
            ),
            "time_s": np.arange(n) * 900.0,
            "FMUmode": modes,
            "ElectricalPowerUse": np.where(modes >= 0, 10.0, 0.0),
            "QSensible": np.zeros(n),
            "SensibleLoad": np.zeros(n),
            "zone_temp": np.full(n, 24.0),
            "latent_removed": np.zeros(n),
            "load_status": np.array(["none"] * n, dtype=object),
            "unit_console": np.array([""] * n, dtype=object),
        }
    )
    summary = engine.summarize(steps, 900.0, ["a", "b", "c", "d"], 24.0, (2, 3))
    assert summary.compressor_run_hours == pytest.approx(6 * 0.25)
    assert run_results.run_hours_per_start(summary) == pytest.approx(6 * 0.25 / 2)


def test_starts_per_day_are_given_for_each_month():
    """Hourly steps over the last day of June and the first two of July: one compressor start
    on 30 June (hours 10-12), two on 1 July (hours 8 and 15-16) and one on
    2 July at 05:00: June 1 start in 1 day, July 3 starts in 2 days."""
    times, modes = [], []
    for day, on in (
        ("06-30", {10, 11, 12}),
        ("07-01", {8, 15, 16}),
        ("07-02", {5}),
    ):
        for hour in range(24):
            times.append("2001-%sT%02d:00" % (day, hour))
            modes.append(2 if hour in on else -1)
    modes = np.array(modes)
    n = len(modes)
    steps = engine.StepTable(
        {
            "time": np.array(times, dtype=object),
            "time_s": np.arange(n) * 3600.0,
            "FMUmode": modes,
            "ElectricalPowerUse": np.where(modes >= 0, 10.0, 0.0),
            "QSensible": np.zeros(n),
            "SensibleLoad": np.zeros(n),
            "zone_temp": np.full(n, 24.0),
            "latent_removed": np.zeros(n),
            "load_status": np.array(["none"] * n, dtype=object),
            "unit_console": np.array([""] * n, dtype=object),
        }
    )
    summary = engine.summarize(steps, 3600.0, ["a", "b", "c"], 24.0, (2,))
    assert summary.starts_per_day_by_month == {"Jun": 1.0, "Jul": 1.5}
    assert summary.compressor_starts_per_day == pytest.approx(4 / 3)
