"""The building blocks of the HTML reports (one per run, one per sweep): a self-contained page
with its styles inline and its plots embedded as data URIs, so that it opens from a mail or a
shared folder with no network and no other file. The page needs no script to be read; one
small inline script only makes tables with the class "sortable" sortable by a click on a
column head, and marks the page once every image has been shown (data-images-shown on body).
"""

from __future__ import annotations

import base64
import html
from pathlib import Path
from typing import Iterable, Sequence

STYLE = """
body { font-family: "DejaVu Sans", Arial, Helvetica, sans-serif; margin: 1.5em auto; max-width: 1200px;
       padding: 0 1em; color: #222; line-height: 1.35; }
h1 { font-size: 1.5em; margin-bottom: 0.2em; }
h2 { font-size: 1.2em; margin-top: 1.6em; border-bottom: 1px solid #ccc; }
p.lead { color: #555; margin-top: 0; }
table { border-collapse: collapse; margin: 0.6em 0; font-size: 0.92em; }
th, td { border: 1px solid #ccc; padding: 0.25em 0.6em; text-align: left; vertical-align: top; }
td.n, th.n { text-align: right; font-variant-numeric: tabular-nums; }
th { background: #f2f2f2; }
table.sortable th { cursor: pointer; }
table.sortable th::after { content: " \\2195"; color: #999; font-size: 0.8em; }
div.wide { overflow-x: auto; }
figure { margin: 1em 0; }
figure.strip { overflow-x: auto; }
figure img { max-width: 100%; height: auto; }
figure.strip img { max-width: none; }
figcaption { color: #555; font-size: 0.9em; }
.note { color: #555; font-size: 0.9em; }
.warn { color: #8a4b00; }
@media print {
  body { max-width: none; margin: 0; }
  figure.strip, div.wide { overflow: visible; }
  figure.strip img { max-width: 100%; }
  h2 { page-break-after: avoid; }
  figure, table { page-break-inside: avoid; }
  table.sortable th::after { content: ""; }
}
"""

SCRIPT = """
(function () {
  function key(cell) {
    var text = cell.textContent.trim();
    var number = parseFloat(text.replace(/[^0-9eE+\\-.]/g, ''));
    return /^[\\-+]?[0-9]/.test(text) && !isNaN(number) ? number : text.toLowerCase();
  }
  document.querySelectorAll('table.sortable').forEach(function (table) {
    table.querySelectorAll('th').forEach(function (head, column) {
      head.addEventListener('click', function () {
        var body = table.tBodies[0];
        var rows = Array.prototype.slice.call(body.rows);
        var up = head.getAttribute('data-order') !== 'up';
        rows.sort(function (a, b) {
          var x = key(a.cells[column]), y = key(b.cells[column]);
          if (x === '' || y === '') { return (x === '') - (y === ''); }  // empty cells last, either way
          if (typeof x !== typeof y) { x = String(x); y = String(y); }
          return (x < y ? -1 : x > y ? 1 : 0) * (up ? 1 : -1);
        });
        rows.forEach(function (row) { body.appendChild(row); });
        table.querySelectorAll('th').forEach(function (h) { h.removeAttribute('data-order'); });
        head.setAttribute('data-order', up ? 'up' : 'down');
      });
    });
  });
  window.addEventListener('load', function () {
    var images = document.images, shown = 0;
    for (var k = 0; k < images.length; k++) {
      if (images[k].complete && images[k].naturalWidth > 0) { shown++; }
    }
    document.body.setAttribute('data-images-shown', shown + '/' + images.length);
  });
})();
"""


def escape(value: object) -> str:
    return html.escape(str(value), quote=True)


def number_text(value: object, digits: int = 4) -> str:
    """Numbers as a modeller reads them (4 significant digits, no exponent below a million);
    anything else as its text."""
    if isinstance(value, bool) or value is None:
        return "" if value is None else ("yes" if value else "no")
    if isinstance(value, int):
        return str(value)
    if isinstance(value, float):
        if value != value:
            return "–"
        if value.is_integer() and abs(value) < 1e12:
            return "%d" % value
        if 1e-3 <= abs(value) < 1e6:
            text = "%.*g" % (digits, value)
            if "e" in text:
                text = "%.0f" % value
            return text
        return "%.3e" % value
    return str(value)


def _is_number(value: object) -> bool:
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def table(
    headers: Sequence[str],
    rows: Iterable[Sequence[object]],
    sortable: bool = False,
    caption: str = "",
) -> str:
    """An HTML table; numeric cells right-aligned."""
    rows = list(rows)
    numeric = [
        bool(rows) and all(_is_number(r[c]) or r[c] in ("", None) for r in rows)
        for c in range(len(headers))
    ]
    parts = ['<table class="sortable">' if sortable else "<table>"]
    if caption:
        parts.append('<caption class="note">%s</caption>' % escape(caption))
    parts.append(
        "<thead><tr>"
        + "".join(
            "<th%s>%s</th>" % (' class="n"' if numeric[c] else "", escape(h))
            for c, h in enumerate(headers)
        )
        + "</tr></thead><tbody>"
    )
    for row in rows:
        parts.append(
            "<tr>"
            + "".join(
                "<td%s>%s</td>" % (' class="n"' if _is_number(v) else "", escape(number_text(v)))
                for v in row
            )
            + "</tr>"
        )
    parts.append("</tbody></table>")
    # A table wider than the page (a sweep's many result columns) scrolls within the page.
    return '<div class="wide">%s</div>' % "\n".join(parts)


def image(path: Path, alt: str, caption: str = "", strip: bool = False) -> str:
    """A PNG file embedded as a data URI, with its caption."""
    data = base64.b64encode(Path(path).read_bytes()).decode("ascii")
    return '<figure%s><img src="data:image/png;base64,%s" alt="%s">%s</figure>' % (
        ' class="strip"' if strip else "",
        data,
        escape(alt),
        "<figcaption>%s</figcaption>" % escape(caption) if caption else "",
    )


def page(title: str, lead: str, sections: Sequence[tuple]) -> str:
    """The whole page: a title, a lead line, and (heading, html) sections."""
    body = ["<h1>%s</h1>" % escape(title), '<p class="lead">%s</p>' % escape(lead)]
    for heading, content in sections:
        body.append("<section><h2>%s</h2>\n%s\n</section>" % (escape(heading), content))
    return (
        '<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n'
        '<meta name="viewport" content="width=device-width, initial-scale=1">\n'
        "<title>%s</title>\n<style>%s</style>\n</head>\n<body>\n%s\n<script>%s</script>\n</body>\n</html>\n"
        % (escape(title), STYLE, "\n".join(body), SCRIPT)
    )


def paragraph(text: str, css: str = "") -> str:
    return "<p%s>%s</p>" % (' class="%s"' % css if css else "", escape(text))
