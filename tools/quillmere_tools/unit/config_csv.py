"""Writing and reading the unit's Config.csv.

Layout written: a header line, then SYSTEM_INPUTS, the PERFRM_CRV rows in mode order (three per
mode, outputs 0, 1, 2), the OP_CON rows (X then Y of every mode; keys OP_CON_X<k>/OP_CON_Y<k>
sort in mode order for up to ten modes) and the ENV_CON rows in mode order. Every row is
DataKey,ModeName,numbers...; numbers are written with repr, the shortest text that reads back
as the same 64-bit value.
"""

from dataclasses import dataclass

HEADER = "DataKey,ModeName,Values"
# The words that put a row into a section of the unit (by containment in the key, exact case).
SECTION_WORDS = ("SYSTEM_INPUTS", "PERFRM_CRV", "OP_CON", "ENV_CON")


def format_number(value):
    return repr(float(value))


def curve_key(mode, output):
    return "PERFRM_CRV_%d_%d" % (mode, output)


def region_keys(mode):
    if not 0 <= mode <= 9:
        # OP_CON_X10 would sort before OP_CON_X2 and break the mode order.
        raise ValueError("the key scheme keeps mode order for modes 0 to 9 only")
    return "OP_CON_X%d" % mode, "OP_CON_Y%d" % mode


def _row(key, name, numbers):
    return ",".join([key, name] + [format_number(v) for v in numbers])


def write_config(path, system_inputs, mode_names, curves, regions, limits, notes=()):
    """curves[mode][output] = 28 coefficients; regions[mode] = (xs, ys); limits[mode] =
    (temp low, temp high, rh low, rh high) with the humidity as fractions. notes: (key, name,
    text) rows written after the header; their keys must hold none of the section words, so the
    unit passes over them."""
    lines = [HEADER]
    for key, name, text in notes:
        if any(word in key for word in SECTION_WORDS) or "\n" in text:
            raise ValueError("a note row's key must hold no section word and its text no line break: %r" % key)
        lines.append(",".join([key, name, text]))
    lines.append(_row("SYSTEM_INPUTS", "Parameters", system_inputs))
    for mode, name in enumerate(mode_names):
        for output in range(3):
            lines.append(_row(curve_key(mode, output), name, curves[mode][output]))
    for mode, name in enumerate(mode_names):
        key_x, key_y = region_keys(mode)
        lines.append(_row(key_x, name, regions[mode][0]))
        lines.append(_row(key_y, name, regions[mode][1]))
    for mode, name in enumerate(mode_names):
        lines.append(_row("ENV_CON_%d" % mode, name, limits[mode]))
    text = "\n".join(lines) + "\n"
    with open(path, "w", encoding="ascii", newline="\n") as stream:
        stream.write(text)
    return text


@dataclass
class UnitConfig:
    system_inputs: list
    curves: list      # PERFRM_CRV rows in file order (lists of numbers)
    regions_x: list   # OP_CON X rows in key order
    regions_y: list   # OP_CON Y rows in key order
    limits: list      # ENV_CON rows in file order
    mode_names: list  # ModeName of the ENV_CON rows

    def curve(self, mode, output):
        return self.curves[3 * mode + output][:28]


def read_config(path):
    """Reads a Config.csv the way the unit files its rows (section by keyword in the key,
    OP_CON rows ordered by key), for checks and plots. Numbers must be plain decimals."""
    system_inputs, curves, limits, names = [], [], [], []
    xs, ys = {}, {}
    with open(path, encoding="ascii") as stream:
        lines = stream.read().split("\n")[1:]
    for line in lines:
        parts = line.rstrip("\r").split(",")
        if len(parts) < 3 or not any(word in parts[0] for word in SECTION_WORDS):
            continue  # the unit drops a row whose key holds no section word (a note row)
        key, name, numbers = parts[0], parts[1], [float(p) if p.strip() else 0.0 for p in parts[2:]]
        if "SYSTEM_INPUTS" in key:
            system_inputs.extend(numbers)
        if "PERFRM_CRV" in key:
            curves.append(numbers)
        if "OP_CON" in key:
            if "X" in key:
                xs[key] = numbers
            if "Y" in key:
                ys[key] = numbers
        if "ENV_CON" in key:
            limits.append(numbers)
            names.append(name)
    order = lambda d: [d[k] for k in sorted(d, key=lambda s: s.encode("latin-1"))]
    return UnitConfig(system_inputs, curves, order(xs), order(ys), limits, names)
