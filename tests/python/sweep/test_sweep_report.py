"""report.html of a sweep: every case's row, a results table that sorts by a click on a column
head (checked in headless Chromium), the summary plot embedded."""

import re

import browser
from quillmere_tools.sweep import plot as sweep_plot
from quillmere_tools.sweep import report as sweep_report
from quillmere_tools.sweep.sweep_file import read_sweep

SWEEP = """
[base]
fmu = "Quillmere.fmu"
weather = "builtin"
[vary]
setpoint_c = [23, 24, 25]
"""

# A click on the energy column's head, then the cases in the order the page shows them.
CLICK = """<script>
window.addEventListener('load', function () {
  var heads = document.querySelectorAll('table.deciding th');
  for (var k = 0; k < heads.length; k++) { if (heads[k].textContent === 'electrical energy, kWh') heads[k].click(); }
  var order = [];
  document.querySelectorAll('table.deciding tbody tr').forEach(function (r) { order.push(r.cells[0].textContent); });
  document.body.setAttribute('data-order', order.join(','));
});
</script></body>"""


def test_the_sweep_report_lists_every_case_sorts_by_a_column_and_shows_its_plot(tmp_path):
    (tmp_path / "Quillmere.fmu").write_bytes(b"")
    (tmp_path / "sweep.toml").write_text(SWEEP)
    sweep = read_sweep(tmp_path / "sweep.toml")
    rows = [
        {"case": str(k), "setpoint_c": s, "status": "ok", "total_energy_kwh": e, "unmet_hours": 0.0}
        for k, (s, e) in enumerate([(23, 300.5), (24, 250.25), (25, 1000.0)])
    ]
    rows.append(
        {"case": "3", "setpoint_c": 26, "status": "failed", "message": "the unit reported an error"}
    )
    plot = sweep_plot.plot_summary(rows, ["setpoint_c"], tmp_path / "summary.png")
    columns = ["case", "setpoint_c", "status", "total_energy_kwh", "unmet_hours", "message"]
    page = sweep_report.write_report(sweep, rows, columns, tmp_path, plot, 12.5)
    text = page.read_text(encoding="utf-8")
    results = re.search(r'<table class="sortable">.*?</table>', text, re.S).group(0)
    assert results.count("<tr>") == 1 + len(rows)  # the head and one row a case
    assert "the unit reported an error" in text and text.count("data:image/png;base64,") == 1
    assert not re.search(r"""(src|href)\s*=\s*["'](?!data:|#)""", text)
    (tmp_path / "clicked.html").write_text(text.replace("</body>", CLICK, 1), encoding="utf-8")
    rendered = browser.render(tmp_path / "clicked.html", tmp_path)
    # Ascending energy: 250.25 (case 1), 300.5 (case 0), 1000 (case 2: numbers, not text, compared),
    # then the failed case without an energy.
    body = re.search(r"<body[^>]*>", rendered.dom).group(0)
    assert 'data-order="1,0,2,3"' in body, body
    assert 'data-images-shown="1/1"' in body
    assert "Uncaught" not in rendered.console
    # The deciding table: the case, the swept parameter and the status first, then the figures
    # with their units, rounded as a person reads them (250.25 kWh to 250); every column of
    # results.csv behind the toggle.
    deciding = re.search(r'<table class="sortable deciding">.*?</table>', text, re.S).group(0)
    heads = re.findall(r"<th(?: [^>]*)?>(.*?)</th>", deciding)
    assert heads == [
        "case",
        "cooling set point, °C",
        "status",
        "electrical energy, kWh",
        "unmet hours, h",
    ]
    assert '<td class="n">250</td>' in deciding and "250.25" not in deciding
    assert '<details class="all-columns"><summary>All 6 columns of results.csv</summary>' in text
