import csv
import itertools

import numpy as np
import pytest

from quillmere_tools.design import fit_command as fit_curves
from quillmere_tools.unit import polynomial
from quillmere_tools.unit import rule

SUPPLY = [0.0] * 28
SUPPLY[0], SUPPLY[1], SUPPLY[2], SUPPLY[5] = 5.0, 0.3, 300.0, -4.0  # 5 + 0.3 To + 300 Wo - 4 X
POWER = [0.0] * 28
POWER[0], POWER[25] = 500.0, 6000.0  # 500 + 6000 X^2


def write_samples(path, humidity_as_rh):
    names = [
        "outdoor_temp",
        "outdoor_rh" if humidity_as_rh else "outdoor_w",
        "return_temp",
        "return_rh" if humidity_as_rh else "return_w",
        "flow_fraction",
        "outdoor_air_fraction",
        "supply_temp",
        "supply_rh",
        "power_w",
    ]
    with open(path, "w", newline="") as stream:
        writer = csv.writer(stream)
        writer.writerow(names)
        for to, rho, tr, rhr, x, y in itertools.product(
            (15, 30, 45), (20, 50, 80), (20, 25, 30), (30, 60), (0.4, 0.7, 1.0), (0.0, 0.5, 1.0)
        ):
            # The humidity ratios the unit takes for these states: a relative humidity column must
            # be read the same way, or the humidity term (300 Wo) comes out otherwise.
            wo, wr = rule.humidity_ratio(to, rho), rule.humidity_ratio(tr, rhr)
            v = [np.array([q]) for q in (to, wo, tr, wr, x, y)]
            writer.writerow(
                [
                    to,
                    rho if humidity_as_rh else wo,
                    tr,
                    rhr if humidity_as_rh else wr,
                    x,
                    y,
                    polynomial.evaluate(SUPPLY, v)[0],
                    50.0,
                    polynomial.evaluate(POWER, v)[0],
                ]
            )


@pytest.mark.parametrize(
    "humidity_as_rh", [False, True], ids=["humidity ratios", "relative humidity"]
)
def test_command_prints_three_rows_that_reproduce_the_table(tmp_path, capsys, humidity_as_rh):
    samples = tmp_path / "samples.csv"
    write_samples(samples, humidity_as_rh)
    assert fit_curves.main([str(samples), "--mode", "2", "--name", "MyCoil"]) == 0
    out, err = capsys.readouterr()
    rows = [line.split(",") for line in out.splitlines()]
    assert [r[0] for r in rows] == ["PERFRM_CRV_2_0", "PERFRM_CRV_2_1", "PERFRM_CRV_2_2"]
    assert all(r[1] == "MyCoil" and len(r) == 30 for r in rows)
    for row, want in ((rows[0], SUPPLY), (rows[2], POWER)):
        for got, expected in zip(map(float, row[2:]), want):
            assert got == pytest.approx(expected, abs=1e-6 * max(map(abs, want)))
    assert float(rows[1][2]) == pytest.approx(50.0)
    assert err.count("RMS error") == 3


def test_missing_column_is_reported(tmp_path, capsys):
    samples = tmp_path / "samples.csv"
    samples.write_text("outdoor_temp,return_temp,flow_fraction\n1,2,3\n")
    assert fit_curves.main([str(samples)]) == 1
    err = capsys.readouterr().err
    assert err.startswith("fit_curves: ")
    assert "outdoor_w (or outdoor_rh)" in err and "power_w" in err


def test_too_few_samples_are_reported(tmp_path, capsys):
    samples = tmp_path / "samples.csv"
    lines = [
        "outdoor_temp,outdoor_w,return_temp,return_w,flow_fraction,outdoor_air_fraction,"
        "supply_temp,supply_rh,power_w"
    ] + ["30,0.01,24,0.009,1,0.5,13,80,20000"] * 5
    samples.write_text("\n".join(lines) + "\n")
    assert fit_curves.main([str(samples)]) == 1
    assert "at least 28" in capsys.readouterr().err
