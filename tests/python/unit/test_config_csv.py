"""The tools' one Config.csv reader, on small files whose reading is worked by hand from the
unit's reading rules, and on number pieces compared with the unit's own conversion (through the
checker)."""

import json
import math
import os
import subprocess

import pytest

from quillmere_tools.input_error import InputError
from quillmere_tools.unit import config_csv

H = b"DataKey,ModeName,Values\n"


def read(data: bytes) -> config_csv.UnitConfig:
    return config_csv.parse_config(data)


def numbers(rows):
    return [list(r.numbers) for r in rows]


@pytest.mark.parametrize(
    "data,section,expected",
    [
        (b"", "system_rows", []),
        (H, "system_rows", []),
        (b"SYSTEM_INPUTS,x,1,2,3\n", "system_rows", []),
        (
            H + b"SYSTEM_INPUTS,Parameters,1.5,2,3\nSYSTEM_INPUTS,More,4\n",
            "system_inputs",
            [1.5, 2.0, 3.0, 4.0],
        ),
        (H + b"PERFRM_CRV_1,Mode1,1,2,\n", "curve_rows", [[1.0, 2.0, 0.0]]),
        (H + b"PERFRM_CRV,Mode1\n", "curve_rows", [[0.0]]),
        (H + b"ENV_CON,Mode1, 12abc ,x\n", "limit_rows", [[12.0, 0.0]]),
        (H + b"op_con_X1,A,1,2\n", "x_rows", []),
        (H + b"OP_CON_1,A,1,2\n", "x_rows", []),
        (H + b"OP_CON_XY,A,1,2\n", "y_rows", [[1.0, 2.0]]),
        (H + b"OP_CON_X1,A,1\nOP_CON_X1,B,2\n", "x_rows", [[2.0]]),
        (H + b"OP_CON_X2,A,2\nOP_CON_X10,B,10\n", "x_rows", [[10.0], [2.0]]),
        (H + b"ENV_CON12", "limit_rows", [[0.0]]),
        (H + b"5ENV_CON", "limit_rows", [[5.0]]),
        (H + b"ENV_CON,a,1\r\nENV_CON,b,2\r", "limit_rows", [[1.0], [2.0]]),
        (H + b"SYSTEM_INPUTS,a,1,2,3", "system_inputs", [1.0, 2.0, 3.0]),
        (H + b"SYSTEM_INPUTS,a," + b"1" * 1983 + b"\r\n", "system_inputs", [float("1" * 1983)]),
        (H + b"SYSTEM_INPUTS,a," + b"1" * 1984 + b"\nSYSTEM_INPUTS,b,2\n", "system_inputs", [2.0]),
        (H + b"SYSTEM_INPUTS,\xe9,1,\xa07, 7,\t8\n", "system_inputs", [1.0, 0.0, 7.0, 8.0]),
    ],
    ids=[
        "empty",
        "header only",
        "a header that looks like a row",
        "system rows join",
        "trailing comma",
        "one comma and no numbers",
        "leading number, then text",
        "lower-case key",
        "OP_CON without X or Y",
        "X and Y in one key",
        "the later row of a key",
        "keys in byte order",
        "no comma at all",
        "no comma, a leading number",
        "CR before LF, and a last CR kept",
        "last line without line feed",
        "1999 characters and a CR",
        "2000 characters: skipped",
        "C white space only (no-break space is not)",
    ],
)
def test_rows_are_filed_as_the_unit_files_them(data, section, expected):
    unit = read(data)
    got = getattr(unit, section)
    assert (numbers(got) if section.endswith("_rows") else got) == expected


def test_names_lines_and_mode_numbering_follow_the_x_keys():
    unit = read(
        H
        + b"OP_CON_Y_b,yb,0\nOP_CON_X_b,second,1\nOP_CON_X_a,first,2\nOP_CON_Y_a,ya,3\nOP_CON_Y_c,yc,4\n"
    )
    assert unit.mode_names == ["first", "second"]
    assert [(r.key, r.line) for r in unit.x_rows] == [("OP_CON_X_a", 4), ("OP_CON_X_b", 3)]
    assert [r.key for r in unit.y_rows] == ["OP_CON_Y_a", "OP_CON_Y_b", "OP_CON_Y_c"]
    assert unit.modes == 2


def test_the_reader_stops_at_one_mebibyte_and_drops_the_line_it_was_reading():
    row = b"SYSTEM_INPUTS,a,1\n"
    filler = (
        b"x" * (config_csv.MAX_FILE_BYTES - len(H) - len(row) - 1) + b"\n"
    )  # ends at byte 1 MiB
    whole = H + filler + row
    assert len(whole) == config_csv.MAX_FILE_BYTES
    assert read(whole).system_inputs == [1.0] and not read(whole).cut_short
    assert read(whole + row).system_inputs == [1.0] and read(whole + row).cut_short
    # Cut inside the row: it is not handed out.
    before = (
        H + b"x" * (config_csv.MAX_FILE_BYTES - len(H) - 6) + b"\n"
    )  # ends 5 bytes before the limit
    inside = before + row
    assert read(inside).system_inputs == [] and read(inside).cut_short


def test_a_short_curve_reads_its_missing_coefficients_as_zero():
    unit = read(H + b"PERFRM_CRV_0_0,a,1,2\n")
    assert unit.curve(0, 0) == [1.0, 2.0] + [0.0] * 26


def test_only_a_regular_file_is_read(tmp_path):
    fifo = tmp_path / "Config.csv"
    os.mkfifo(fifo)
    with pytest.raises(InputError, match="is not a regular file"):
        config_csv.read_config(fifo)  # and does not wait for a writer
    with pytest.raises(InputError, match="no such configuration file"):
        config_csv.read_config(tmp_path / "none.csv")


PIECES = [
    "\xa012",
    " 12",
    "1e400",
    "-1e400",
    "0x10",
    "inf",
    "nan",
    "4e-320",
    "2.5e-308",
    "5.",
    "+.5e",
    "-0",
    "1e-400",
    "-1e-400",
    "12abc",
    "",
    ".",
    "e5",
    "1e",
    "1e+",
    "  -3.25E+2x",
    "0.1e99999999999999999999",
    "1" * 400,
    "0." + "0" * 400 + "1",
]


def test_number_pieces_read_as_the_unit_reads_them(tmp_path, checker_path):
    # The pieces stand as coefficients of mode 0's first curve; the checker reports the curve
    # as the unit's own reader read it.
    path = tmp_path / "Config.csv"
    path.write_bytes(
        H
        + ("PERFRM_CRV_0_0,a," + ",".join(PIECES) + "\n").encode("latin-1")
        + b"PERFRM_CRV_0_1,a,1\nPERFRM_CRV_0_2,a,1\nOP_CON_X0,a,0.3,1,1,0.3\nOP_CON_Y0,a,0,0,1,1\n"
    )
    report = json.loads(
        subprocess.run(
            [checker_path, "--json", str(path)], capture_output=True, text=True, encoding="latin-1"
        ).stdout
    )
    unit_read = report["modes"][0]["curves"][0]
    mine = [config_csv.leading_number(p) for p in PIECES]
    assert [v if math.isfinite(v) else None for v in mine] == unit_read[: len(PIECES)]
    # By hand: no number (no-break space, hex, inf, nan, empty, a lone point or exponent) is +0;
    # "-0" and "-1e-400" are -0; beyond the range of a double is infinity, below it zero.
    assert [math.copysign(1.0, v) for v in mine if v == 0.0] == [1, 1, 1, 1, -1, 1, -1, 1, 1, 1, 1]
    assert mine[2:4] == [math.inf, -math.inf] and mine[21:23] == [math.inf, math.inf]
    assert (mine[7], mine[10], mine[18], mine[19], mine[20]) == (4e-320, 0.5, 1.0, 1.0, -325.0)
