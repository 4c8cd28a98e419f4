"""Three days of the example office in Tampa through EnergyPlus, the unit coupled to its zone,
beside EnergyPlus's own variable-speed DX unit on the same building."""

import os

import numpy as np
import pytest

from quillmere_tools.eplus import command, coupled_run, simulate
from quillmere_tools.eplus.results import column_or_nan
from quillmere_tools.run import results as run_results

EXAMPLE = os.path.join(
    os.path.dirname(__file__), "..", "..", "..", "examples", "energyplus", "office.idf"
)
PERIOD = "07-10..07-12"  # a Tuesday to a Thursday of 2001: three working days


@pytest.fixture(scope="module")
def coupled(fmu_path, tmp_path_factory):
    out = tmp_path_factory.mktemp("eplus")
    code = command.main(
        [
            EXAMPLE,
            "--fmu",
            fmu_path,
            "--weather",
            "tampa",
            "--period",
            PERIOD,
            "--steps-per-hour",
            "12",
            "--peer",
            "dx-variable-speed",
            "--out",
            str(out),
            "--no-plots",
        ]
    )
    series = simulate.read_series(out / "unit" / "eplusout.sql")
    peer = simulate.read_series(out / "peer-dx-variable-speed" / "eplusout.sql")
    return code, out, series, peer, run_results.read_steps(out / run_results.STEPS_FILE)


def _floats(steps, name):
    return np.array([float(v) if v != "" else np.nan for v in steps[name]])


def test_completes_without_severe_errors(coupled):
    code, out, series, _, steps = coupled
    assert code == 0
    err = simulate.read_err(out / "unit" / "eplusout.err")
    assert err.completed and err.severe == 0 and err.fatal == 0
    assert (out / coupled_run.ERR_FILE).is_file()
    assert len(steps["time"]) == 3 * 24 * 12 == len(series.times)
    assert steps["time"][0] == "2001-07-10T00:00" and steps["time"][-1] == "2001-07-12T23:55"


def test_the_unit_was_instantiated_and_stepped(coupled):
    _, out, _, _, steps = coupled
    modes = np.array([int(m) for m in steps["FMUmode"]])
    power = _floats(steps, "ElectricalPowerUse")
    q = _floats(steps, "QSensible")
    assert len(set(modes)) >= 3, "the unit's mode never changed"
    cooling = q < -1000.0
    assert cooling.sum() > 100
    assert np.all(power[cooling] > 0.0)
    assert np.all(power[modes == -1] == 0.0)
    stdout = (out / "unit" / simulate.STDOUT_FILE).read_text(encoding="latin-1")
    assert "fmiInstantiateSlave: fmuLocation=" in stdout and "fmiInitializeSlave" in stdout


def test_delivered_sensible_agrees_with_energyplus(coupled):
    """The unit counts its sensible heat as flow * 1.0 kJ/(kg K) * (return - supply); EnergyPlus
    counts what the same supply air does to the zone with the specific heat of moist air,
    1.00484 + 1.85895 w kJ/(kg K), against the zone's temperature of the same step, while the
    unit's return air was the zone of two steps before. So E+/unit = cp(w)/1.0 within the share
    that the return air's lag moves the temperature difference (taken from the run itself)."""
    _, _, series, _, steps = coupled
    flow = np.nan_to_num(_floats(steps, "SupplyAirMassFlow"))
    supply = _floats(steps, "SupplyAirTemp")
    zone_t, zone_w = _floats(steps, "zone_temp"), _floats(steps, "zone_w")
    unit_kwh = -np.nansum(_floats(steps, "QSensible"))
    eplus_kwh = np.nansum(
        column_or_nan(series, "Quillmere supply", "Zone Ideal Loads Zone Sensible Cooling Rate")
    )
    running = flow > 0
    cp = 1.00484 + 1.85895 * np.average(zone_w[running], weights=flow[running])
    lag = np.zeros_like(zone_t)
    lag[2:] = zone_t[:-2] - zone_t[2:]  # return air the unit saw minus the zone E+ cools
    difference = np.where(running, zone_t - np.nan_to_num(supply), 0.0)
    lag_share = np.sum(flow * np.abs(lag)) / np.sum(flow * np.abs(difference))
    ratio = eplus_kwh / unit_kwh
    assert abs(ratio - cp) <= lag_share + 0.002, (ratio, cp, lag_share)
    assert 1.015 < cp < 1.04  # Tampa's zone air: w about 0.010 ... 0.012


def test_the_zone_holds_its_set_point(coupled):
    _, _, series, peer, steps = coupled

    def occupied_hours_above(s):
        t = column_or_nan(s, "Office", "Zone Mean Air Temperature")
        sp = column_or_nan(s, "Office", "Zone Thermostat Cooling Setpoint Temperature")
        occupied = column_or_nan(s, "Office", "Zone People Occupant Count") > 0
        return np.count_nonzero((t > sp + 0.5) & occupied) * s.step_s / 3600.0

    unit, dx = occupied_hours_above(series), occupied_hours_above(peer)
    assert unit <= 2.0 * dx, (unit, dx)
    t = column_or_nan(series, "Office", "Zone Mean Air Temperature")
    occupied = column_or_nan(series, "Office", "Zone People Occupant Count") > 0
    both = occupied[1:] & occupied[:-1]
    rms = np.sqrt(np.mean(np.diff(t)[both] ** 2))
    assert rms < 0.1, "the zone temperature swings %.3f K from step to step" % rms


def test_the_unit_answers_the_gains_in_the_step_they_rise(coupled):
    """The request looks two zone steps ahead, the loop's lag: the unit's delivery rises in the
    very step in which people arrive and lights and plugs are switched on (at 08:00), by about as
    much as the gains (taken one step early or late, it rises a step late or early)."""
    _, _, series, _, steps = coupled
    gains = column_or_nan(series, "Office", "Zone Total Internal Convective Heating Rate")
    delivered = -_floats(steps, "QSensible")
    rises = np.nonzero(np.diff(gains) > 5000.0)[0] + 1
    assert [series.times[k][11:] for k in rises] == ["08:00"] * 3
    for k in rises:
        assert delivered[k] - delivered[k - 1] > 0.75 * (gains[k] - gains[k - 1]), series.times[k]
        assert abs(delivered[k + 1] - delivered[k]) < 0.25 * (gains[k] - gains[k - 1]), (
            series.times[k]
        )
