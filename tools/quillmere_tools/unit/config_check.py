"""The unit's configuration checked before a run, and the names of its modes.

The unit itself reports a broken configuration only on its console and then holds the calling
thread for 40 s or 100 s per problem, or picks operating points from misaligned rows. Before a
run the configuration is therefore checked here: with `quillmere-check` where it is found
(--checker, next to the FMU, or on PATH), since it knows every rule of the reader; otherwise with
the small direct check below, which covers the faults that make the unit pause or mis-select
(the FMU does not carry the checker, so a user with only the FMU still gets this much).
"""

from __future__ import annotations

import json
import re
import shutil
import subprocess
from dataclasses import dataclass, field
from pathlib import Path
from typing import Optional

from quillmere_tools.input_error import InputError, located

MAX_LINE = 1999   # longer lines do not fit the reader's buffer


@dataclass
class ConfigRow:
    line: int
    key: str
    name: str
    numbers: list


@dataclass
class ConfigFacts:
    mode_names: list            # from the OP_CON X rows' name field, in mode order
    warnings: list = field(default_factory=list)


_LEADING_NUMBER = re.compile(r"[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?")


def _number(piece: str) -> float:
    """The reader's conversion: the longest leading decimal number, else 0."""
    match = _LEADING_NUMBER.match(piece.lstrip())
    return float(match.group(0)) if match else 0.0


def parse_rows(text: str) -> tuple[list, list]:
    """Rows as the unit files them (header skipped, fields cut at the first two commas), and the
    numbers of lines too long for the reader."""
    rows, too_long = [], []
    for line_number, line in enumerate(text.split("\n")[1:], start=2):
        line = line[:-1] if line.endswith("\r") else line
        if len(line) > MAX_LINE:
            too_long.append(line_number)
            continue
        key, _, rest = line.partition(",")
        name, _, numbers = rest.partition(",") if "," in rest else (rest, "", rest)
        rows.append(ConfigRow(line_number, key, name, [_number(p) for p in numbers.split(",")]))
    return rows, too_long


def _sorted_keys(rows: dict) -> list:
    return sorted(rows, key=lambda k: k.encode("latin-1"))


def direct_check(path: Path, text: str) -> ConfigFacts:
    """The faults that make the unit pause or pick from misaligned rows; InputError on the first."""
    rows, too_long = parse_rows(text)
    if too_long:
        raise located(path, "line longer than %d characters: the unit skips it" % MAX_LINE, too_long[0])
    system = [n for r in rows if "SYSTEM_INPUTS" in r.key for n in r.numbers]
    if len(system) < 3:
        raise located(path, "no SYSTEM_INPUTS row with at least three numbers (the unit would pause 100 s)")
    xs, ys = {}, {}
    for r in rows:
        if "OP_CON" in r.key:
            if "X" in r.key:
                xs[r.key] = r
            if "Y" in r.key:
                ys[r.key] = r
    if not xs or not ys:
        raise located(path, "no OP_CON X and Y rows: the unit has no modes (it would pause 100 s)")
    x_keys, y_keys = _sorted_keys(xs), _sorted_keys(ys)
    if len(x_keys) != len(y_keys):
        lonely = xs[x_keys[len(y_keys)]] if len(x_keys) > len(y_keys) else ys[y_keys[len(x_keys)]]
        raise located(path, "%s: %d OP_CON X rows but %d Y rows; every mode needs one of each "
                      "(the unit would pause 100 s)" % (lonely.key, len(x_keys), len(y_keys)), lonely.line)
    modes = len(x_keys)
    for mode, (kx, ky) in enumerate(zip(x_keys, y_keys)):
        _check_region(path, mode, xs[kx], ys[ky])
    curves = [r for r in rows if "PERFRM_CRV" in r.key]
    limits = [r for r in rows if "ENV_CON" in r.key]
    facts = ConfigFacts([xs[k].name.strip() or "mode %d" % m for m, k in enumerate(x_keys)])
    if len(curves) < 3 * modes:
        last = curves[-1].line if curves else None
        raise located(path, "%d PERFRM_CRV rows for %d modes: three per mode are needed "
                      "(the unit would pause 100 s at every step)" % (len(curves), modes), last)
    if len(curves) > 3 * modes:
        facts.warnings.append(located(path, "%d PERFRM_CRV rows for %d modes: the rows after the %dth are not used"
                                      % (len(curves), modes, 3 * modes), curves[3 * modes].line).args[0])
    if len(limits) < modes:
        last = limits[-1].line if limits else None
        raise located(path, "%d ENV_CON rows for %d modes: one per mode is needed (the unit would pause 100 s)"
                      % (len(limits), modes), last)
    for mode, row in enumerate(limits[:modes]):
        if len(row.numbers) < 4:
            facts.warnings.append(located(path, "%s: mode %d's limits need four numbers (lowest and highest "
                                          "temperature, lowest and highest relative humidity), the row has %d"
                                          % (row.key, mode, len(row.numbers)), row.line).args[0])
        elif max(row.numbers[2:4]) > 1.0:
            facts.warnings.append(located(path, "%s: mode %d's humidity limits %g and %g look like percent; the "
                                          "unit compares fractions (0.6, not 60)"
                                          % (row.key, mode, row.numbers[2], row.numbers[3]), row.line).args[0])
    return facts


def _check_region(path: Path, mode: int, x_row: ConfigRow, y_row: ConfigRow) -> None:
    for row in (x_row, y_row):
        if len(row.numbers) < 4:
            raise located(path, "%s: a region needs four corners, the row has %d numbers"
                          % (row.key, len(row.numbers)), row.line)
    corners = list(zip(x_row.numbers[:4], y_row.numbers[:4]))
    area2 = sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(corners, corners[1:] + corners[:1]))
    if not area2 > 0.0:
        raise located(path, "%s: the corners of mode %d's region do not go counter-clockwise"
                      % (x_row.key, mode), x_row.line)
    x_first, y_first = corners[0]
    if x_first > min(x for x, _ in corners) or y_first > min(y for _, y in corners):
        raise located(path, "%s: mode %d's region must start at its corner of smallest X and smallest Y"
                      % (x_row.key, mode), x_row.line)


def find_checker(explicit: Optional[Path], fmu: Path) -> Optional[Path]:
    if explicit is not None:
        if not explicit.is_file():
            raise located(explicit, "no such configuration checker")
        return explicit
    beside = fmu.parent / "quillmere-check"
    if beside.is_file():
        return beside
    found = shutil.which("quillmere-check")
    return Path(found) if found else None


def checker_findings(checker: Path, path: Path, shown_as: Path) -> list:
    """Runs quillmere-check --json; InputError on its first error, the warnings' texts otherwise."""
    try:
        done = subprocess.run([str(checker), str(path), "--json"], capture_output=True, text=True, timeout=60)
        findings = json.loads(done.stdout).get("findings", [])
    except (OSError, subprocess.SubprocessError, ValueError) as error:
        raise located(checker, "the configuration checker did not run (%s)" % error) from None
    texts = []
    for finding in findings:
        line = finding.get("line")
        text = located(shown_as, str(finding.get("message", "")).strip(), int(line) if line else None).args[0]
        if finding.get("severity") == "error":
            raise InputError(text)
        texts.append(text)
    if done.returncode == 2:
        raise located(shown_as, "the configuration checker found errors: %s" % done.stderr.strip()[:200])
    return texts


def check_config(path: Path, data: bytes, shown_as: Path, checker: Optional[Path]) -> ConfigFacts:
    """Both checks where the checker is found (it for the findings, the direct one for the mode
    names and the pausing faults); the direct check alone otherwise."""
    text = data.decode("latin-1")
    warnings = checker_findings(checker, path, shown_as) if checker is not None else []
    facts = direct_check(shown_as, text)
    facts.warnings = warnings + facts.warnings
    return facts
