import itertools
import math

import numpy as np
import pytest

from quillmere_tools.design import curve_fit
from quillmere_tools.unit import polynomial


def grid(
    outdoor_temps=(10, 22, 34, 46),
    outdoor_ws=(0.002, 0.02, 0.04),
    return_temps=(20, 25, 30),
    return_ws=(0.004, 0.01, 0.016),
    xs=(0.3, 0.65, 1.0),
    ys=(0.0, 0.5, 1.0),
):
    points = itertools.product(outdoor_temps, outdoor_ws, return_temps, return_ws, xs, ys)
    return [np.array(c, dtype=float) for c in zip(*points)]


def single_term(k, value=1.0):
    b = [0.0] * 28
    b[k] = value
    return b


@pytest.mark.parametrize(
    "k,expected",
    [
        (0, lambda v: np.array([3.0])),
        (5, lambda v: 3.0 * v[4]),  # x0 * x5
        (8, lambda v: 3.0 * v[0] * v[1]),  # x1 * x2
        (13, lambda v: 3.0 * v[1] * v[1]),  # x2 * x2
        (21, lambda v: 3.0 * v[2] * v[5]),  # x3 * x6
        (27, lambda v: 3.0 * v[5] * v[5]),  # x6 * x6
    ],
    ids=[
        "B0 constant",
        "B5 flow fraction",
        "B8 outdoor temp times w",
        "B13 outdoor w squared",
        "B21 return temp times Y",
        "B27 Y squared",
    ],
)
def test_coefficients_are_numbered_row_by_row(k, expected):
    v = [
        np.array([37.0]),
        np.array([0.012]),
        np.array([25.0]),
        np.array([0.009]),
        np.array([0.5]),
        np.array([0.4]),
    ]
    assert polynomial.evaluate(single_term(k, 3.0), v)[0] == pytest.approx(
        expected(v)[0], rel=1e-15
    )


@pytest.mark.parametrize(
    "name,coefficients",
    [
        (
            "dense",
            list(
                np.random.default_rng(7).normal(size=28)
                * np.array([10.0] + [1.0] * 6 + [0.05] * 21)
            ),
        ),
        ("constant only", single_term(0, 14.0)),
        ("one cross term", single_term(26, -2.5)),
        ("humidity squared", single_term(22, 3.0e4)),
    ],
)
def test_fit_recovers_known_coefficients(name, coefficients):
    v = grid()
    result = curve_fit.fit_curve(v, polynomial.evaluate(coefficients, v))
    scale = max(abs(c) for c in coefficients)
    for k, (got, want) in enumerate(zip(result.coefficients, coefficients)):
        assert got == pytest.approx(want, abs=1e-7 * scale), "coefficient %d" % k
    assert result.rms_error < 1e-9 * scale
    assert result.undetermined_terms == []


def test_fit_is_reproducible_to_the_bit():
    v = grid()
    y = np.sin(v[0] / 10.0) * 1000.0 + v[4] * v[5] * 50.0
    assert curve_fit.fit_curve(v, y).coefficients == curve_fit.fit_curve(v, y).coefficients


def test_variable_that_never_changes_leaves_its_terms_undetermined():
    v = grid(xs=(1.0,))
    coefficients = single_term(0, 5.0)
    coefficients[1] = 0.2
    result = curve_fit.fit_curve(v, polynomial.evaluate(coefficients, v))
    # x5 is constant: its linear, square and cross terms with the other five variables are
    # undetermined, seven in all, and the curve still reproduces the samples.
    assert len(result.undetermined_terms) == 7
    assert result.max_error < 1e-9


def test_lower_bound_holds_on_the_check_points():
    v = grid()
    # A hinge: zero in the cool half of the climate, rising steeply in the hot half; a free
    # quadratic fit undershoots below zero.
    y = np.maximum(0.0, v[0] - 30.0) * 1000.0
    free = curve_fit.fit_curve(v, y)
    checks = grid(outdoor_temps=tuple(np.linspace(10, 46, 13)), xs=(0.3, 1.0), ys=(0.0, 1.0))
    assert min(polynomial.evaluate(free.coefficients, checks)) < 0.0
    bounded = curve_fit.fit_curve(v, y, lower_bound=0.0, check_variables=checks)
    assert bounded.bound_refits > 0
    assert bounded.minimum_on_checks >= 0.0
    assert min(polynomial.evaluate(bounded.coefficients, checks)) >= 0.0


def test_exact_point_is_met():
    v = grid()
    y = np.cos(v[0] / 7.0) * 3.0 + v[5]
    point = (37.78, 0.010058395, 25.55555556, 0.0095145622, 1.0, 0.45)
    result = curve_fit.fit_curve(v, y, exact_points=[(point, 13.25)])
    value = polynomial.evaluate(result.coefficients, [np.array([p]) for p in point])[0]
    assert value == pytest.approx(13.25, abs=1e-9)


@pytest.mark.parametrize("case", ["nan target", "short variable", "five variables", "no samples"])
def test_bad_samples_are_refused(case):
    v = grid()
    y = np.ones_like(v[0])
    if case == "nan target":
        y[3] = math.nan
    elif case == "short variable":
        v[2] = v[2][:-1]
    elif case == "five variables":
        v = v[:5]
    else:
        v, y = [np.array([])] * 6, np.array([])
    with pytest.raises(ValueError):
        curve_fit.fit_curve(v, y)
