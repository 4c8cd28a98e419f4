"""Three days of the example office in Tampa through EnergyPlus, the unit coupled to its zone,
beside EnergyPlus's own variable-speed DX unit on the same building."""

import contextlib
import csv
import io
import os

import numpy as np
import pytest

from quillmere_tools.eplus import command, coupled_run, simulate
from quillmere_tools.eplus import results as eplus_results
from quillmere_tools.eplus.results import column_or_nan
from quillmere_tools.run import results as run_results
from summary_checks import assert_hours_add_up

EXAMPLE = os.path.join(
    os.path.dirname(__file__), "..", "..", "..", "examples", "energyplus", "office.idf"
)
PERIOD = "07-10..07-12"  # a Tuesday to a Thursday of 2001: three working days


@pytest.fixture(scope="module")
def coupled(fmu_path, tmp_path_factory):
    out = tmp_path_factory.mktemp("eplus")
    console = io.StringIO()
    with contextlib.redirect_stdout(console):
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
    (out.parent / (out.name + "-console.txt")).write_text(console.getvalue())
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
    assert_hours_add_up(out)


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
    _, _, series, peer, _ = coupled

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


def _hours(times, test):
    """Hours of the period's 5-minute steps (given by their start, "2001-MM-DDTHH:MM") for
    which test(weekday, hour) holds (10 July 2001 is a Tuesday: weekday 1)."""
    count = 0
    for t in times:
        day = int(t[8:10]) - 10 + 1  # 07-10 -> 1 (Tuesday) ... 07-12 -> 3
        hour = int(t[11:13]) + int(t[14:16]) / 60.0
        count += bool(test(day % 7, hour))
    return count * 5 / 60.0


def test_the_step_table_carries_the_models_schedules(coupled):
    """occupied, cooling_setpoint and heating_setpoint are the model's own (office.idf: people
    on weekdays 08:00-18:00; cooling 24 degC 06:00-19:00 on weekdays, else 27; heating 21 degC
    06:00-19:00 on weekdays, else 15.6), step by step."""
    *_, steps = coupled
    times = steps["time"]
    occupied = [int(v) for v in steps["occupied"]]
    cooling, heating = _floats(steps, "cooling_setpoint"), _floats(steps, "heating_setpoint")
    for t, o, c, h in zip(times, occupied, cooling, heating):
        hour = int(t[11:13])
        assert o == (8 <= hour < 18), t
        assert c == pytest.approx(24.0 if 6 <= hour < 19 else 27.0, abs=1e-9), t
        assert h == pytest.approx(21.0 if 6 <= hour < 19 else 15.6, abs=1e-9), t
    assert sum(occupied) * 5 / 60.0 == _hours(times, lambda d, h: d < 5 and 8 <= h < 18) == 30.0


def _summary(out):
    with open(out / "summary.csv", newline="") as stream:
        return {(r[0], r[1], r[2]): r[3] for r in csv.reader(stream)}


def _comparison(out, label):
    with open(out / coupled_run.COMPARISON_CSV, newline="") as stream:
        rows = list(csv.reader(stream))
    return dict(zip(rows[0], next(r for r in rows[1:] if r[0] == label)))


def test_the_electricity_by_month_adds_up_to_the_runs(coupled):
    """The figures behind the report's monthly bars: each month's electricity (kW x the step),
    which over the run add up to its electricity."""
    _, _, series, _, steps = coupled
    table = {
        name: _floats(steps, name)
        for name in ("FMUmode", "ElectricalPowerUse", "VentilationAir", "QSensible")
    }
    table["FMUmode"] = table["FMUmode"].astype(int)
    names = ["Ventilation", "IndirectEvaporative", "VapourCompression", "Both"]
    figures = eplus_results.unit_figures(series, "Office", table, names, (2, 3), 0.0)
    monthly = figures.extra["monthly"]
    electricity = [v[0] if isinstance(v, (tuple, list)) else v for v in monthly.values()]
    assert len(electricity) == 1  # three days of July
    expected = np.nansum(table["ElectricalPowerUse"]) * (series.step_s / 3600.0)
    assert electricity[0] == pytest.approx(expected, rel=1e-12)
    assert figures.electricity_kwh == pytest.approx(expected, rel=1e-12)
    heating = [v[1] for v in monthly.values()]  # the ideal heater's thermal kWh, by month
    assert heating == [pytest.approx(figures.heating_kwh, abs=1e-9)]


def test_summary_comparison_console_and_steps_tell_one_truth(coupled):
    """Humid hours, unmet hours on both sides, heating and latent: summary.csv, summary.md,
    the console, comparison.csv and report.html give the same figures, and the step table's
    own columns give them again, counted here from the definitions (each step against the set
    points in force in it, 0.5 K margin; occupied and above 60 % RH; the ideal heater's and the
    zone's latent W summed over 5-minute steps)."""
    _, out, _, _, steps = coupled
    step_h = 5 / 60.0
    t = _floats(steps, "zone_temp")
    above = np.count_nonzero(t > _floats(steps, "cooling_setpoint") + 0.5) * step_h
    below = np.count_nonzero(t < _floats(steps, "heating_setpoint") - 0.5) * step_h
    occupied = np.array([int(v) for v in steps["occupied"]], dtype=bool)
    humid = np.count_nonzero(occupied & (_floats(steps, "zone_rh") > 60.0)) * step_h
    heating = np.sum(_floats(steps, "heating")) * step_h / 1000.0
    latent = np.sum(_floats(steps, "latent_removed")) * step_h / 1000.0
    expected = {
        "unmet": above + below,
        "above": above,
        "below": below,
        "humid": humid,
        "heating": heating,
        "latent": latent,
    }
    summary = _summary(out)
    value = lambda start: float(
        next(v for (q, m, mo), v in summary.items() if q.startswith(start) and not m and not mo)
    )
    from_summary = {
        "unmet": value("unmet hours"),
        "above": value("hours above the cooling set point in force"),
        "below": value("hours below the heating set point in force"),
        "humid": value("occupied hours above 60 % RH"),
        "heating": value("heating, thermal"),
        "latent": value("latent heat removed"),
    }
    row = _comparison(out, "Quillmere")
    from_comparison = {
        "unmet": float(row["unmet h"]),
        "above": float(row["h above cooling SP + 0.5 K"]),
        "below": float(row["h below heating SP - 0.5 K"]),
        "humid": float(row["occupied h >60 % RH"]),
        "heating": float(row["heating kWh (thermal)"]),
        "latent": float(row["latent kWh"]),
    }
    for key, figure in expected.items():
        assert from_summary[key] == pytest.approx(figure, abs=1e-9), key
        assert from_comparison[key] == pytest.approx(figure, abs=1e-9), key
    console = (out.parent / (out.name + "-console.txt")).read_text()
    markdown = (out / "summary.md").read_text()
    report = (out / "report.html").read_text()
    assert (
        "unmet hours: %.2f h (%.2f h above the cooling set point in force + 0.5 K, %.2f h below the heating set point in force - 0.5 K)"
        % (above + below, above, below)
        in console
    )
    assert "occupied hours with the zone above 60 %% RH: %.2f h" % humid in console
    assert (
        "%.1f kWh in" % heating in console and "latent heat removed: %.1f kWh" % latent in console
    )
    for text in (markdown, report):
        assert "any People object of the zone has its schedule above zero" in text
        assert "Cooling set point" in text and "Heating set point" in text
    # nothing of the lumped zone in the coupled run's report, and the peer beside the unit
    assert "capacitance_j_k" not in report and "written by quillmere-eplus" in report
    assert "dx-variable-speed" in report and "heating kWh (thermal)" in report


def test_the_morning_warm_up_is_the_peers(tmp_path, fmu_path):
    """Three January working days in Chicago: the unit stays off, so the zone is the building
    with the thermostat's ideal heater alone, as in the peer's run. The heat it takes and the
    hours below the heating set point in force - 0.5 K are the peer's (its heater is EnergyPlus's
    own, never closed between steps): the 06:00 warm-up from 15.6 to 21 degC starts on time.
    (The two ideal heaters overshoot the first warm-up step differently, by up to 1 % of the heat.)"""
    out = tmp_path / "out"
    code = command.main(
        [
            EXAMPLE,
            "--fmu",
            fmu_path,
            "--weather",
            "chicago",
            "--period",
            "01-09..01-11",
            "--peer",
            "dx-variable-speed",
            "--out",
            str(out),
            "--no-plots",
        ]
    )
    assert code == 0
    unit, peer = _comparison(out, "Quillmere"), _comparison(out, "dx-variable-speed")
    assert float(unit["electricity kWh"]) == 0.0
    assert float(unit["h below heating SP - 0.5 K"]) == float(peer["h below heating SP - 0.5 K"])
    assert float(unit["heating kWh (thermal)"]) == pytest.approx(
        float(peer["heating kWh (thermal)"]), rel=0.01
    )
    assert float(unit["heating kWh (thermal)"]) > 500.0  # a cold building: the heater works


def test_a_sql_read_in_shares_is_the_sql_read_whole(coupled, monkeypatch):
    """The readers' shares of ReportData (split at its primary key) put every value where one
    reader puts it, to the bit."""
    _, out, whole, _, _ = coupled
    import multiprocessing

    monkeypatch.setattr(simulate, "ROWS_PER_READER", 1)  # even three days' rows are shared out
    contexts = []
    get_context = multiprocessing.get_context
    monkeypatch.setattr(
        multiprocessing, "get_context", lambda *a: contexts.append(a) or get_context(*a)
    )
    shared = simulate.read_series(out / "unit" / "eplusout.sql")
    assert contexts == [("fork",)], "the rows were not shared out among readers"
    assert shared.times == whole.times and shared.values.keys() == whole.values.keys()
    for key, column in whole.values.items():
        assert np.array_equal(shared.values[key], column, equal_nan=True), key


def test_a_peer_read_in_part_gives_the_figures_of_its_whole_sql(coupled):
    """The peer's results are read from the variables its figures need only (peer.read_variables):
    the same figures as from every variable of its sql."""
    from quillmere_tools.eplus import peer as eplus_peer

    _, out, _, whole, _ = coupled
    sql = out / "peer-dx-variable-speed" / "eplusout.sql"
    part = simulate.read_series(sql, wanted=eplus_peer.read_variables("Office"))
    assert len(part.values) < len(whole.values)
    a = eplus_peer.peer_figures("dx-variable-speed", part, "Office", 0.0)
    b = eplus_peer.peer_figures("dx-variable-speed", whole, "Office", 0.0)
    assert a.row() == b.row() and a.mode_hours == b.mode_hours
