"""The run's pre-check and the checker give the same verdict on every configuration: the run
refuses exactly what the checker calls an error, with the checker's first error's line and
message, and passes on the checker's warnings. And the tools' one Config.csv reader reads as the
unit does: its modes, their rows' keys, lines, names, corners and curves are the ones the
checker reports from the unit's own reader.

Over the broken-configuration fixtures of the checker and of the FMI tests, and a seeded set of
random mutations of the default Config.csv."""

import concurrent.futures
import functools
import json
import multiprocessing
import math
import random
import subprocess
from pathlib import Path

import pytest

from quillmere_tools.input_error import InputError
from quillmere_tools.unit import config_check
from quillmere_tools.unit import config_csv

from conftest import REPO_ROOT

ROOT = Path(REPO_ROOT)
DEFAULT_CONFIG = ROOT / "resources" / "BrackwaterConfig" / "Config.csv"
FIXTURES = sorted((ROOT / "tests" / "checker" / "fixtures").glob("*.csv")) + sorted(
    (ROOT / "tests" / "fmi" / "malformed_configs").glob("*.csv")
)
MUTATIONS = 300
SEED = 19
SHOWN = Path("/shown/Config.csv")

_PIECES = [
    "",
    "abc",
    "nan",
    "inf",
    "1e400",
    "-1e400",
    "-0",
    "12abc",
    " 7",
    "\xa07",
    "4e-320",
    "+.5e",
    "5.",
    "0x10",
    "1e30",
    "-3",
    "0.5",
    "1;5",
    '"0',
    "7\t",
]


def _mutate_line(rng: random.Random, line: str) -> str:
    fields = line.split(",")
    choice = rng.randrange(9)
    if choice == 0:  # the key in lower case
        fields[0] = fields[0].lower()
    elif choice == 1 and "OP_CON" in fields[0]:  # X and Y swapped in a key, or another number
        fields[0] = rng.choice(
            [
                fields[0].replace("X", "Y"),
                fields[0].replace("Y", "X"),
                fields[0][:-1] + str(rng.randrange(12)),
            ]
        )
    elif choice == 2 and len(fields) > 2:  # one number replaced
        fields[rng.randrange(2, len(fields))] = rng.choice(_PIECES + [repr(rng.uniform(-0.5, 1.5))])
    elif choice == 3 and len(fields) > 3:  # the last number dropped
        fields.pop()
    elif choice == 4:  # one more number, or a trailing comma
        fields.append(rng.choice(["", "0.5", "1e3"]))
    elif choice == 5 and "OP_CON" in fields[0] and len(fields) >= 6:  # the corners reordered
        corners = fields[2:6]
        rng.shuffle(corners)
        fields[2:6] = corners
    elif choice == 6:  # another name
        fields[1] = rng.choice(["Ventilation", "VapourCompression", "", "Mode"])
    elif choice == 7:  # a decimal comma as a spreadsheet writes it
        return line.replace(".", ",", 1)
    else:  # a line too long for the reader
        return line + "," + ",".join(["0"] * 1000)
    return ",".join(fields)


def mutation(rng: random.Random) -> bytes:
    lines = DEFAULT_CONFIG.read_text(encoding="latin-1").split("\n")
    for _ in range(rng.randint(1, 3)):
        k = rng.randrange(1, len(lines) - 1)
        kind = rng.randrange(8)
        if kind < 3:
            lines[k] = _mutate_line(rng, lines[k])
        elif kind == 3:
            del lines[k]
        elif kind == 4:
            lines.insert(rng.randrange(1, len(lines)), lines[k])
        elif kind == 5:
            j = rng.randrange(1, len(lines) - 1)
            lines[k], lines[j] = lines[j], lines[k]
        elif kind == 6:
            lines.insert(k, rng.choice(["", "ENV_CON garbage", "SYSTEM_INPUTS,P,1", "x,y,z"]))
        else:
            lines = [line + "\r" for line in lines]
    data = "\n".join(lines).encode("latin-1")
    if rng.random() < 0.05:
        data = data[: rng.randrange(len(data))]
    return data


def _corpus() -> list:
    cases = [(path.name, path.read_bytes()) for path in FIXTURES]
    rng = random.Random(SEED)
    cases += [("mutation %d" % k, mutation(rng)) for k in range(MUTATIONS)]
    return cases


def _checker_report(checker_path: str, path: Path) -> dict:
    done = subprocess.run(
        [checker_path, "--json", str(path)],
        capture_output=True,
        text=True,
        encoding="latin-1",
        timeout=60,
    )
    assert done.returncode in (0, 1, 2), done.stderr
    report = json.loads(done.stdout)
    assert report["exit_code"] == done.returncode
    return report


def _located(finding: dict) -> str:
    """FILE:LINE: KEY (mode M): message, as the checker's text report has it after the severity."""
    subject = " ".join(
        ([finding["key"]] if finding["key"] is not None else [])
        + (["(mode %d)" % finding["mode"]] if finding["mode"] is not None else [])
    )
    text = (subject + ": " if subject else "") + finding["message"]
    return (
        "%s:%d: %s" % (SHOWN, finding["line"], text)
        if finding["line"]
        else "%s: %s" % (SHOWN, text)
    )


def _pre_check(checker_path: str, path: Path, data: bytes):
    try:
        return "accepted", config_check.check_config(path, data, SHOWN, Path(checker_path)).warnings
    except InputError as error:
        return "refused", str(error)


def _json_number(value: float):
    return value if math.isfinite(value) else None


def _reader_disagreements(data: bytes, report: dict) -> list:
    """Where the one reader and the unit's reader (through the checker's report) differ."""
    unit = config_csv.parse_config(data)
    modes = report["modes"]
    if not modes and any(f["code"] == "file-unreadable" for f in report["findings"]):
        return []
    found = []
    if len(modes) != unit.modes:
        return ["%d modes read, %d by the unit" % (unit.modes, len(modes))]
    for k, mode in enumerate(modes):
        x, y = unit.x_rows[k], unit.y_rows[k]
        mine = {
            "x_key": x.key,
            "x_line": x.line,
            "y_key": y.key,
            "y_line": y.line,
            "name": x.name,
            "corners_x": [_json_number(v) for v in x.numbers[:4]],
            "corners_y": [_json_number(v) for v in y.numbers[:4]],
            "curves": [
                [_json_number(v) for v in unit.curve(k, o)]
                if len(unit.curve_rows) >= 3 * k + 3
                else None
                for o in range(3)
            ],
        }
        for name, value in mine.items():
            if mode[name] != value:
                found.append("mode %d %s: %r read, %r by the unit" % (k, name, value, mode[name]))
    return found


def _case(checker_path: str, folder: Path, item: tuple) -> dict:
    index, (name, data) = item
    path = folder / ("%03d.csv" % index)
    path.write_bytes(data)
    report = _checker_report(checker_path, path)
    errors = [f for f in report["findings"] if f["severity"] == "error"]
    expected = (
        ("refused", _located(errors[0]))
        if errors
        else ("accepted", [_located(f) for f in report["findings"]])
    )
    unchecked = config_check.check_config(path, data, SHOWN, None)
    return {
        "name": name,
        "expected": expected,
        "actual": _pre_check(checker_path, path, data),
        "reader": _reader_disagreements(data, report),
        "unchecked": len(unchecked.warnings),
    }


@pytest.fixture(scope="module")
def outcomes(checker_path, tmp_path_factory):
    folder = tmp_path_factory.mktemp("agreement")
    # Reading the checker's reports is most of the work: in processes of their own (fresh ones,
    # not forks of this one and its threads).
    with concurrent.futures.ProcessPoolExecutor(
        max_workers=8, mp_context=multiprocessing.get_context("spawn")
    ) as pool:
        return list(
            pool.map(
                functools.partial(_case, checker_path, folder), enumerate(_corpus()), chunksize=8
            )
        )


def test_the_run_refuses_exactly_what_the_checker_calls_an_error_with_its_line_and_message(
    outcomes,
):
    disagreements = [
        (o["name"], o["expected"], o["actual"]) for o in outcomes if o["expected"] != o["actual"]
    ]
    assert disagreements == []
    assert len(outcomes) == len(FIXTURES) + MUTATIONS and len(FIXTURES) >= 60
    # Both verdicts are well represented, so that the agreement says something.
    refused = sum(o["actual"][0] == "refused" for o in outcomes)
    assert 50 <= refused <= len(outcomes) - 50
    # Without a checker nothing is judged: every file passes, with the one warning that says so.
    assert {o["unchecked"] for o in outcomes} == {1}


def test_the_one_reader_reads_as_the_unit_does(outcomes):
    assert [(o["name"], o["reader"]) for o in outcomes if o["reader"]] == []


def _default_with(tmp_path, key, row):
    lines = [
        row if line.startswith(key + ",") else line
        for line in DEFAULT_CONFIG.read_text().splitlines()
    ]
    path = tmp_path / "Config.csv"
    path.write_text("\n".join(lines) + "\n")
    return path


@pytest.mark.parametrize(
    "key,row,verdict,line,text",
    [
        # OP_CON_X1 is dropped, so mode 1 is VapourCompression's X row with IndirectEvaporative's Y
        # row (and their curves): a region nobody described. The unit does not pause.
        (
            "OP_CON_X1",
            "op_con_x1,IndirectEvaporative,0.15,1.0,1.0,0.15",
            "refused",
            19,
            "this row makes mode 1 with OP_CON_Y1 (line 18), not with OP_CON_Y2; the rows are named "
            '"VapourCompression" and "IndirectEvaporative"',
        ),
        # Crossing edges: the unit lays its grid over the lower half only, all inside the region.
        (
            "OP_CON_X2",
            "OP_CON_X2,VapourCompression,0.1,1.0,0.1,1.0",
            "accepted",
            19,
            "is not convex",
        ),
    ],
    ids=["lower-case X key", "bow-tie region"],
)
def test_the_two_cases_that_once_disagreed(tmp_path, checker_path, key, row, verdict, line, text):
    path = _default_with(tmp_path, key, row)
    report = _checker_report(checker_path, path)
    outcome, said = _pre_check(checker_path, path, path.read_bytes())
    assert outcome == verdict
    assert report["exit_code"] == (2 if verdict == "refused" else 1)
    assert (
        report["unit"]["initialization_waits_ms"] == [] and report["unit"]["first_step_waits"] == 0
    )
    first = [
        f
        for f in report["findings"]
        if f["severity"] == ("error" if verdict == "refused" else "warning")
    ]
    said = said if verdict == "refused" else said[-1]
    assert said.startswith("%s:%d: " % (SHOWN, line)) and text in said
    assert any(f["line"] == line and text in f["message"] for f in first)
