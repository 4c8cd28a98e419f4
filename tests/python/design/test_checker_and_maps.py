"""The configuration checker from the outside (its JSON contract, its exit codes and text lines),
the unit's selected points it reports against an independent evaluation of the selection rule,
the operating maps command and the fitter's curve checks."""

import csv
import itertools
import json
import os
import subprocess

import numpy as np
import pytest

from quillmere_tools.unit import checker as unit_checker
from quillmere_tools.design import fit_command as fit_curves
from quillmere_tools.design import maps
from quillmere_tools.design import maps_command
from quillmere_tools.unit import polynomial

from conftest import REPO_ROOT

FIXTURES = os.path.join(REPO_ROOT, "tests", "checker", "fixtures")


def run(checker_path, *args):
    return subprocess.run([checker_path, *args], capture_output=True, text=True, encoding="latin-1")


def test_default_unit_is_clean_and_its_json_keeps_the_agreed_shape(
    checker_path, default_config_path
):
    result = run(checker_path, "--json", default_config_path)
    assert result.returncode == 0
    report = json.loads(result.stdout)
    assert set(report) >= {"file", "findings", "modes", "exit_code", "unit"}
    assert report["findings"] == [] and report["exit_code"] == 0
    # Worked by hand at steps of 0.02, rows swept along Y:
    #  - modes 0 and 1, the rectangle X 0.15 ... 1 by Y 0 ... 1: 51 rows of 44 points
    #    (0.85 / 0.02 = 42.5 rounds half up to 43 steps), 2244 points;
    #  - mode 2, corners (0.1, 0) (1, 0) (1, 0.5) (0.1, 0.8): 26 rows of 46 points up to Y 0.5,
    #    then 15 rows whose high end starts at X 1 (the edge is carried over from the row
    #    before, not re-anchored at the corner) and moves 3 x 0.02 lower a row: 46, 43, ..., 4
    #    points, 375 in all; 1196 + 375 = 1571 points;
    #  - mode 3, corners (0.3, 0) (1, 0) (1, 0.5) (0.3, 0.7): 26 rows of 36 points, then 10 rows
    #    whose high end moves 3.5 steps lower a row: 36, 33, 29, 26, 22, 19, 15, 12, 8, 5
    #    points (halves round up), 936 + 205 = 1141 points.
    points = [2244, 2244, 1571, 1141]
    assert [m["grid_points"] for m in report["modes"]] == points
    assert [len(m["points"]) for m in report["modes"]] == points
    assert report["unit"]["modes_tessellated"] == 4
    assert report["unit"]["points_per_mode"] == points
    assert report["unit"]["initialization_waits_ms"] == []
    assert [m["name"] for m in report["modes"]] == [
        "Ventilation",
        "IndirectEvaporative",
        "VapourCompression",
        "IndirectEvaporativeAndVapourCompression",
    ]
    for mode in report["modes"]:
        assert len(mode["rated_at_corners"]) == 4
        assert all(len(c) == 28 for c in mode["curves"])


@pytest.mark.parametrize(
    "name, exit_code, code",
    [
        ("three_corners.csv", 2, "few-corners"),
        ("binary_garbage.csv", 2, "missing-section"),
        ("negative_power.csv", 1, "negative-power"),
        ("mode_order.csv", 1, "mode-order"),
        ("clean.csv", 0, None),
        # A spreadsheet's quoted decimal commas: the limits are read shifted, an error.
        ("comma_decimal.csv", 2, "decimal-comma"),
    ],
    ids=[
        "error",
        "binary garbage gives valid JSON",
        "warning",
        "key order",
        "clean",
        "decimal comma",
    ],
)
def test_exit_code_json_and_text_agree(checker_path, name, exit_code, code):
    path = os.path.join(FIXTURES, name)
    as_json = run(checker_path, "--json", path)
    as_text = run(checker_path, path)
    assert as_json.returncode == as_text.returncode == exit_code
    report = json.loads(as_json.stdout)
    assert report["exit_code"] == exit_code
    for finding in report["findings"]:
        assert finding["severity"] in ("error", "warning")
        assert finding["line"] is None or isinstance(finding["line"], int)
        assert finding["message"]
        assert unit_checker.finding_text(finding, path) in as_text.stdout
    if code:
        assert code in {f["code"] for f in report["findings"]}
    assert as_text.stdout.rstrip().endswith("exit code %d" % exit_code)


def test_bad_command_lines_exit_2_with_one_line(checker_path):
    for args in (
        ["--loads", "x", "a.csv"],
        ["--outdoor", "35", "a.csv"],
        ["--nonsense", "a.csv"],
        [],
    ):
        result = run(checker_path, *args)
        assert result.returncode == 2, args
        assert result.stderr.startswith(("quillmere-check: ", "usage: "))


def selection_by_hand(report, load_w):
    """The selection rule evaluated independently over the unit's grid points: among the points
    with more outdoor air than the minimum, supply above 8 degC and more sensible capacity than
    the load, the lowest power (first met on ties); the last entry of a full grid is never visited."""
    state = maps.state_of(report)
    best = None
    for mode in report["modes"]:
        points = np.array(mode["points"], float).reshape(-1, 2)[: mode["visited_points"]]
        x, y = points[:, 0], points[:, 1]
        supply = maps.curve_values(mode["curves"][0], state, x, y)
        power = maps.curve_values(mode["curves"][2], state, x, y) / 1000
        flow = state.design_flow * x
        capacity = 1.0 * flow * (state.return_temp - supply)
        ok = (state.min_ventilation < flow * y) & (8.0 < supply) & (load_w / 1000 < capacity)
        for i in np.flatnonzero(ok):
            if best is None or best[0] > power[i]:
                best = (power[i], mode["mode"], x[i], y[i], capacity[i])
    return best


@pytest.mark.parametrize(
    "outdoor, return_air",
    [((35, 40), (24, 50)), ((28, 60), (25, 45))],
    ids=["hot and dry", "warm and humid"],
)
def test_selected_points_match_the_selection_rule_evaluated_independently(
    checker_path, default_config_path, outdoor, return_air
):
    # Loads the unit meets in both states (its largest sensible capacity there is near 80 kW).
    loads = [20000.0, 40000.0, 60000.0]
    report = unit_checker.run_checker(
        default_config_path,
        checker_path,
        [
            "--outdoor",
            "%g,%g" % outdoor,
            "--return",
            "%g,%g" % return_air,
            "--loads",
            ",".join(map(repr, loads)),
        ],
    )
    assert [s["load_w"] for s in report["selections"]] == loads
    for selection in report["selections"]:
        power, mode, x, y, capacity = selection_by_hand(report, selection["load_w"])
        assert selection["load_met"]
        assert selection["mode"] == mode
        assert selection["power_kw"] == power
        assert -selection["qsensible_w"] == capacity * 1000
        assert selection["x"] == pytest.approx(x, abs=1e-12)
        assert selection["y"] == pytest.approx(y, abs=1e-12)


def test_maps_of_the_default_unit(tmp_path, checker_path, default_config_path, capsys):
    assert (
        maps_command.main([default_config_path, "--out", str(tmp_path), "--checker", checker_path])
        == 0
    )
    written = sorted(os.listdir(tmp_path))
    assert written == ["mode_0.png", "mode_1.png", "mode_2.png", "mode_3.png", "overview.png"]
    for name in written:
        with open(tmp_path / name, "rb") as stream:
            assert stream.read(8) == b"\x89PNG\r\n\x1a\n"
    out = capsys.readouterr().out
    assert len([line for line in out.splitlines() if line.startswith("load ")]) == 3


def test_mode_maps_match_the_curves_and_leave_outside_the_region_empty(
    checker_path, default_config_path
):
    report = unit_checker.run_checker(default_config_path, checker_path)
    state = maps.state_of(report)
    mode = report["modes"][0]  # X 0.15 ... 1.0, Y 0 ... 1
    m = maps.mode_maps(mode, state, mesh=7)
    assert np.all(np.isfinite(m.power_kw))  # a rectangle fills its bounding box
    x, y = m.x[3, 3], m.y[3, 3]
    want = (
        polynomial.evaluate(
            mode["curves"][2],
            [
                np.array([v])
                for v in (
                    state.outdoor_temp,
                    state.outdoor_w,
                    state.return_temp,
                    state.return_w,
                    x,
                    y,
                )
            ],
        )[0]
        / 1000
    )
    assert m.power_kw[3, 3] == want
    triangle = dict(mode, corners_x=[0.0, 1.0, 1.0, 0.0], corners_y=[0.0, 0.0, 1.0, 0.0])
    t = maps.mode_maps(triangle, state, mesh=5)
    assert np.isnan(t.power_kw[4, 0]) and np.isfinite(
        t.power_kw[0, 4]
    )  # above the diagonal: outside


@pytest.mark.parametrize("fixture", ["three_corners.csv", "clockwise.csv"])
def test_maps_mark_the_modes_the_unit_does_not_build_and_refuse_a_missing_file(
    tmp_path, checker_path, capsys, fixture
):
    # The unit refuses mode 1's region and stops there: mode 2, which the checker still
    # tessellates, is never built either, so neither gets a map.
    broken = os.path.join(FIXTURES, fixture)
    assert maps_command.main([broken, "--out", str(tmp_path), "--checker", checker_path]) == 1
    assert sorted(os.listdir(tmp_path)) == ["mode_0.png", "overview.png"]
    err = capsys.readouterr().err
    assert "mode 1 not drawn: not built (the unit refuses this region)" in err
    assert "mode 2 not drawn: not built (the unit stops at mode 1's region)" in err
    assert (
        maps_command.main(
            [str(tmp_path / "nothing.csv"), "--out", str(tmp_path), "--checker", checker_path]
        )
        == 2
    )
    err = capsys.readouterr().err.strip().splitlines()
    assert len(err) == 1 and err[0].startswith("quillmere-maps: ") and "Traceback" not in err[0]


def write_samples(path, power):
    names = [
        "outdoor_temp",
        "outdoor_w",
        "return_temp",
        "return_w",
        "flow_fraction",
        "outdoor_air_fraction",
        "supply_temp",
        "supply_rh",
        "power_w",
    ]
    with open(path, "w", newline="") as stream:
        writer = csv.writer(stream)
        writer.writerow(names)
        for to, wo, tr, wr, x, y in itertools.product(
            (20, 30, 40), (0.006, 0.012), (22, 26), (0.008, 0.01), (0.4, 0.7, 1.0), (0.0, 0.5, 1.0)
        ):
            writer.writerow([to, wo, tr, wr, x, y, 12.0 + 0.1 * to, 60.0, power(x)])


@pytest.mark.parametrize(
    "power, extra, exit_code, finding",
    [
        (lambda x: 500.0 + 6000.0 * x * x, [], 0, None),
        (lambda x: 500.0 - 2000.0 * x, ["--allow-negative-power"], 1, "below 0 W"),
    ],
    ids=["positive power passes", "negative power is reported"],
)
def test_fitter_runs_the_curve_checks_on_its_rows(
    tmp_path, capsys, checker_path, power, extra, exit_code, finding
):
    samples = tmp_path / "samples.csv"
    write_samples(samples, power)
    assert fit_curves.main([str(samples), "--checker", checker_path, *extra]) == exit_code
    out, err = capsys.readouterr()
    assert len(out.splitlines()) == 3
    checks = [line for line in err.splitlines() if line.startswith("fit_curves: check: ")]
    if finding:
        assert len(checks) == 1 and finding in checks[0] and "PERFRM_CRV_0_2" in checks[0]
    else:
        assert checks == []
