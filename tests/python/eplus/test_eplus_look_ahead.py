"""The load request's look-ahead and default gain, from a reference run's outputs (no EnergyPlus
run here: the coupled run's test shows them at work)."""

import numpy as np
import pytest

from quillmere_tools.eplus import look_ahead, load_request
from quillmere_tools.input_error import InputError

STEP_S = 300.0
DAY = 31 + 28 + 31 + 30 + 31 + 30 + 9  # 10 July 2001, days after 1 January


def _day(step_s=STEP_S):
    """10 July at the step: gains 2 kW until 08:00 then 10 kW, set point 27 degC until 06:00 then 24."""
    steps = int(86400 / step_s)
    minutes = np.arange(steps) * step_s / 60.0
    times = ["2001-07-10T%02d:%02d" % (m // 60, m % 60) for m in minutes.astype(int)]
    gains = np.where(minutes >= 8 * 60, 10000.0, 2000.0)
    setpoint = np.where(minutes >= 6 * 60, 24.0, 27.0)
    return times, gains, setpoint


def _row(hour, minute, step_s=STEP_S):
    return int((DAY * 86400 + hour * 3600 + minute * 60) / step_s)


# (lead, step s, (hour, minute) of a row, its gains now, gains ahead, set point ahead)
CASES = [
    (2, 300.0, (7, 50), 2000.0, 10000.0, 24.0),  # two steps before the gains rise: ahead already
    (2, 300.0, (7, 45), 2000.0, 2000.0, 24.0),  # three steps before: not yet
    (2, 300.0, (5, 50), 2000.0, 2000.0, 24.0),  # the set point drops at 06:00: ahead at 05:50
    (2, 300.0, (5, 45), 2000.0, 2000.0, 27.0),
    (2, 300.0, (8, 0), 10000.0, 10000.0, 24.0),
    (1, 300.0, (7, 50), 2000.0, 2000.0, 24.0),
    (1, 300.0, (7, 55), 2000.0, 10000.0, 24.0),
    (2, 600.0, (7, 40), 2000.0, 10000.0, 24.0),  # 6 steps an hour: two steps are 20 minutes
    (0, 300.0, (7, 55), 2000.0, 2000.0, 24.0),  # no look-ahead: the same as now
    (2, 300.0, (23, 55), 10000.0, 10000.0, 24.0),  # past the period's end: its last values
]


@pytest.mark.parametrize(
    "lead,step_s,at,now,ahead,setpoint",
    CASES,
    ids=["lead %d, %g s, %02d:%02d" % (c[0], c[1], *c[2]) for c in CASES],
)
def test_rows_hold_the_values_lead_steps_later(lead, step_s, at, now, ahead, setpoint):
    times, gains, setpoints = _day(step_s)
    rows = look_ahead.look_ahead_rows(times, step_s, gains, setpoints, lead)
    assert rows.shape == (8760 * 3600 / step_s, 3)
    assert tuple(rows[_row(*at, step_s=step_s)]) == (now, ahead, setpoint)


def test_rows_outside_the_period_hold_its_first_and_last_values():
    times, gains, setpoints = _day()
    rows = look_ahead.look_ahead_rows(times, STEP_S, gains, setpoints, 2)
    assert np.all(rows[0] == (2000.0, 2000.0, 27.0))  # 1 January: the period's first step
    assert np.all(rows[_row(0, 0) - 1] == (2000.0, 2000.0, 27.0))  # 9 July 23:55
    assert np.all(rows[-1] == (10000.0, 10000.0, 24.0))  # 31 December: its last step


def test_a_period_longer_than_a_year_is_told():
    times, _, _ = _day()
    assert look_ahead.spans_one_year(times)
    assert not look_ahead.spans_one_year(times + times)


EIO = """! <Site:Location>, Location Name, Latitude {N+/S- Deg}, Longitude {E+/W- Deg},  Time Zone Number {GMT+/-}, Elevation {m},  Standard Pressure at Elevation {Pa}, Standard RhoAir at Elevation
Site:Location,Tampa International Ap FL USA TMY3 WMO#=722110,27.97,-82.53,-5.00,6.00,101253,1.2035
! <Zone Information>,Zone Name,North Axis {deg},...
 Zone Information, CORE,0.0,0.00,0.00,0.00,20.00,12.50,1.75,1,1,1,0.00,40.00,0.00,25.00,0.00,3.50,3.50,1200.00,TARP,DOE-2,400.00,0,0,0,6,0,0,Yes
 Zone Information, OFFICE,0.0,0.00,0.00,0.00,20.00,12.50,1.75,1,1,1,0.00,40.00,0.00,25.00,0.00,3.50,3.50,3500.00,TARP,DOE-2,1000.00,455.00,318.50,136.50,6,4,0,Yes
! <Zone Volume Capacitance Multiplier>, Sensible Heat Capacity Multiplier, Moisture Capacity Multiplier, ...
Zone Volume Capacitance Multiplier,   2.000 ,   1.000,   1.000,   1.000
"""


def test_zone_air_from_the_eio():
    assert look_ahead.zone_air(EIO, "Office") == look_ahead.ZoneAir(3500.0, 2.0, 1.2035)
    assert look_ahead.zone_air(EIO, "core").volume_m3 == 1200.0
    without_multiplier = "\n".join(line for line in EIO.splitlines() if "Capacitance" not in line)
    assert look_ahead.zone_air(without_multiplier, "Office").capacitance_multiplier == 1.0
    with pytest.raises(ValueError, match="'Lobby'"):
        look_ahead.zone_air(EIO, "Lobby")


def test_default_gain_from_the_zone_air():
    # 3500 m3 of air at EnergyPlus's standard density for Tampa, 1.2035 kg/m3: 4212.25 kg, times
    # 1004.84 J/(kg K): 4.23264 MJ/K
    air = look_ahead.ZoneAir(3500.0, 1.0, 1.2035)
    assert air.heat_capacity_j_k == pytest.approx(4.23264e6, rel=1e-5)
    assert look_ahead.ZoneAir(3500.0, 2.0, 1.2035).heat_capacity_j_k == pytest.approx(
        2 * air.heat_capacity_j_k
    )
    # 0.7 x 4.232637 MJ/K per 300 s: 9876.15 W/K at 12 steps an hour, half of it at 6; shorter
    # steps than 300 s keep the gain of 300 s
    assert load_request.default_kp(air.heat_capacity_j_k, 300.0) == pytest.approx(9876.15, rel=1e-6)
    assert load_request.default_kp(air.heat_capacity_j_k, 600.0) == pytest.approx(
        9876.15 / 2, rel=1e-6
    )
    assert load_request.default_kp(air.heat_capacity_j_k, 60.0) == load_request.default_kp(
        air.heat_capacity_j_k, 300.0
    )


def _integral_gain(lines):
    """The factor of QuillmereError in the integral's update line, W/K per zone step."""
    (update,) = [line for line in lines if line.startswith("SET QuillmereIntegral")]
    return float(update.split("QuillmereIntegral + ")[1].split(" * ")[0])


@pytest.mark.parametrize(
    "request_, steps_per_hour, kp, integral_gain",
    [
        # The default integral time of 1200 s: Kp 10 kW/K times a 300 s step over 1200 s.
        (load_request.LoadRequest(), 12, 10000.0, 2500.0),
        (load_request.LoadRequest(), 6, 5000.0, 2500.0),  # 5 kW/K x 600 s / 1200 s
        # An integral time below 1 s is an integral all the same: 1 kW/K x 300 s / 0.5 s.
        (load_request.LoadRequest(ti_s=0.5), 12, 1000.0, 600000.0),
        (load_request.LoadRequest(ti_s=0.0), 12, 10000.0, 0.0),  # 0 turns it off
        # Not a whole number: 1 kW/K x 300 s / 700 s = 428.571...
        (load_request.LoadRequest(ti_s=700.0), 12, 1000.0, 1000.0 * 300.0 / 700.0),
    ],
)
def test_the_integral_gain_is_kp_times_the_step_over_ti(
    request_, steps_per_hour, kp, integral_gain
):
    assert _integral_gain(request_.program_lines(steps_per_hour, kp)) == integral_gain


@pytest.mark.parametrize(
    "request_, needs",
    [
        # A gain of the user's and the gains and set point as they are now: no reference run.
        (load_request.LoadRequest(kp_w_per_k=8000.0, look_ahead_steps=0), False),
        # The default gain needs the zone air of the reference run's eio, ...
        (load_request.LoadRequest(look_ahead_steps=0), True),
        # ... and a look-ahead its gains and set points.
        (load_request.LoadRequest(kp_w_per_k=8000.0, look_ahead_steps=1), True),
        (load_request.LoadRequest(), True),
    ],
)
def test_a_reference_run_only_where_the_request_needs_one(request_, needs):
    assert request_.needs_reference() is needs


def test_a_look_ahead_of_0_takes_the_gains_and_set_point_as_they_are():
    request_ = load_request.LoadRequest(look_ahead_steps=0)
    request_.check()  # 0 is allowed: it is the law without a reference run
    lines = request_.program_lines(12, 10000.0)
    assert lines[0] == "SET QuillmereError = QuillmereZoneT - QuillmereCoolingSetpoint"
    assert not any(load_request.GAINS_AHEAD in line for line in lines)
    assert load_request.LoadRequest().look_ahead_steps == load_request.LAG_STEPS == 2


@pytest.mark.parametrize("field", ["ti_s", "max_w", "kp_w_per_k", "feedforward"])
def test_an_infinite_parameter_is_refused(field):
    with pytest.raises(InputError, match="give a finite value of 0 or more"):
        load_request.LoadRequest(**{field: float("inf")}).check()


@pytest.mark.parametrize(
    "changes", [{"feedforward": 1.5}, {"gain_feedforward": 2.0}], ids=["predicted", "gains"]
)
def test_a_share_above_1_is_refused(changes):
    with pytest.raises(InputError, match="give shares from 0 to 1"):
        load_request.LoadRequest(**changes).check()


def test_a_largest_request_of_0_w_is_refused():
    with pytest.raises(InputError, match="--max-request 0: give a request above 0 W"):
        load_request.LoadRequest(max_w=0.0).check()
