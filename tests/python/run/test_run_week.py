"""A week of the Greensboro TMY3 year through the real FMU, checked against facts that do not
come from the run's own bookkeeping: the zone's heat and moisture balances over the week, the
delivered cooling summed from the written step table, the calendar of 2001, the TMY3 file read
with the csv module."""

import csv
import math

import numpy as np
import pytest

from quillmere_tools.run import engine
from quillmere_tools.run import zone as run_zone
from quillmere_tools.run import results as run_results
from quillmere_tools.run import summary as run_summary
from quillmere_tools.run import weather as run_weather

STEP_S = 900.0
WEEK = "07-08..07-14"  # Sunday 8 July to Saturday 14 July 2001


@pytest.fixture(scope="module")
def week(fmu_path, tmp_path_factory):
    options = engine.RunOptions(fmu=fmu_path, weather="greensboro", period=WEEK, step_s=STEP_S)
    result = engine.run(options, show=lambda line: None)
    out = tmp_path_factory.mktemp("week")
    run_results.write_steps(result.steps, out / "steps.csv")
    return result, run_results.read_steps(out / "steps.csv")


def floats(table, name):
    return np.array([float(v) if v != "" else math.nan for v in table[name]])


def test_week_has_every_step_and_units_in_the_headers(week, tmp_path):
    result, table = week
    assert len(table["time"]) == 7 * 24 * 3600 / STEP_S
    assert table["time"][0] == "2001-07-08T00:00" and table["time"][-1] == "2001-07-14T23:45"
    run_results.write_steps(result.steps, tmp_path / "s.csv")
    with open(tmp_path / "s.csv", newline="") as stream:
        header = next(csv.reader(stream))
    assert (
        "QSensible [W]" in header
        and "ElectricalPowerUse [kW]" in header
        and "zone_temp [degC]" in header
    )
    assert all(v.lstrip("-").isdigit() for v in table["FMUmode"])


def test_zone_heat_balance_over_the_week_closes(week):
    _, table = week
    zone = run_zone.ZoneOptions()
    temp = floats(table, "zone_temp")
    flows = (
        zone.conductance_w_k * (floats(table, "outdoor_temp") - temp)
        + floats(table, "internal_gain")
        + floats(table, "solar_gain")
        + floats(table, "QSensible")
    )
    stored = zone.capacitance_j_k * (temp[-1] - temp[0])
    exchanged = float(np.sum(flows[:-1])) * STEP_S
    scale = float(np.sum(np.abs(floats(table, "QSensible")))) * STEP_S
    assert abs(stored - exchanged) <= 0.01 * scale


def test_zone_moisture_balance_over_the_week_closes(week):
    _, table = week
    zone = run_zone.ZoneOptions()
    w = floats(table, "zone_w")
    flow = floats(table, "SupplyAirMassFlow")
    supply_w = np.nan_to_num(floats(table, "supply_w"))
    outdoor_w = np.array(
        [
            run_zone.humidity_ratio(t, rh, p)
            for t, rh, p in zip(
                floats(table, "outdoor_temp"),
                floats(table, "outdoor_rh"),
                floats(table, "pressure"),
            )
        ]
    )
    latent = floats(table, "latent_gain") / run_zone.LATENT_HEAT_J_KG
    # Each step ends with the next step's zone state (the balance is taken at the end of the step).
    gained = (flow * supply_w + zone.infiltration_kg_s * outdoor_w + latent)[:-1] - (
        (flow + zone.infiltration_kg_s)[:-1] * w[1:]
    )
    stored = zone.moisture_mass_kg * (w[-1] - w[0])
    scale = float(np.sum(np.abs(flow[:-1] * supply_w[:-1]))) * STEP_S
    assert abs(stored - float(np.sum(gained)) * STEP_S) <= 0.01 * scale


def test_delivered_cooling_and_energy_are_the_sums_of_the_step_table(week):
    result, table = week
    delivered_kwh = -float(np.sum(floats(table, "QSensible"))) * STEP_S / 3.6e6
    energy_kwh = float(np.sum(floats(table, "ElectricalPowerUse"))) * STEP_S / 3600.0
    s = result.summary
    assert s.cooling_delivered_kwh == pytest.approx(delivered_kwh, rel=1e-12)
    assert s.total_energy_kwh == pytest.approx(energy_kwh, rel=1e-12)
    assert sum(s.energy_kwh_by_mode.values()) == pytest.approx(energy_kwh, rel=1e-12)
    assert s.seasonal_ratio == pytest.approx(delivered_kwh / energy_kwh, rel=1e-12)
    assert delivered_kwh > 1000.0  # a July week in North Carolina needs cooling


def test_no_supply_state_while_the_unit_is_off(week):
    _, table = week
    off = [k for k, m in enumerate(table["FMUmode"]) if m == "-1"]
    on = [k for k, m in enumerate(table["FMUmode"]) if m != "-1"]
    assert off and on
    for name in ("SupplyAirTemp", "SupplyAirRelHum", "supply_w"):
        assert all(table[name][k] == "" for k in off), name
        assert all(table[name][k] != "" for k in on), name
    assert all(float(table["ElectricalPowerUse"][k]) == 0.0 for k in off)


@pytest.mark.parametrize(
    "time,gain",
    [
        ("2001-07-09T12:00", 30000.0),  # Monday noon
        ("2001-07-13T17:45", 30000.0),  # Friday, last quarter hour occupied
        ("2001-07-13T18:00", 0.0),  # Friday evening
        ("2001-07-09T07:45", 0.0),  # Monday before opening
        ("2001-07-08T12:00", 0.0),  # Sunday noon
        ("2001-07-14T12:00", 0.0),  # Saturday noon
    ],
    ids=["monday noon", "friday 17:45", "friday 18:00", "monday 07:45", "sunday", "saturday"],
)
def test_internal_gains_follow_the_working_week_of_2001(week, time, gain):
    _, table = week
    k = table["time"].index(time)
    assert float(table["internal_gain"][k]) == gain
    assert float(table["latent_gain"][k]) == (6000.0 if gain else 0.0)


def _tmy3_rows():
    with open(run_weather.pvlib_data_file("723170TYA.CSV"), newline="") as stream:
        rows = list(csv.reader(stream))
    header = rows[1]
    return [dict(zip(header, r)) for r in rows[2:]]


def test_outdoor_state_is_the_tmy3_file_interpolated_with_its_station_pressure(week):
    _, table = week
    rows = {(r["Date (MM/DD/YYYY)"][:5], r["Time (HH:MM)"]): r for r in _tmy3_rows()}
    at_ten = rows[("07/10", "10:00")]
    at_eleven = rows[("07/10", "11:00")]
    k = table["time"].index("2001-07-10T10:30")
    assert float(table["outdoor_temp"][k]) == pytest.approx(
        (float(at_ten["Dry-bulb (C)"]) + float(at_eleven["Dry-bulb (C)"])) / 2.0, abs=1e-9
    )
    assert float(table["outdoor_rh"][k]) == pytest.approx(
        (float(at_ten["RHum (%)"]) + float(at_eleven["RHum (%)"])) / 2.0, abs=1e-9
    )
    assert float(table["pressure"][k]) == pytest.approx(
        50.0 * (float(at_ten["Pressure (mbar)"]) + float(at_eleven["Pressure (mbar)"])), abs=1e-6
    )


def test_mode_names_are_the_configuration_row_names(week):
    result, _ = week
    assert result.mode_names == [
        "Ventilation",
        "IndirectEvaporative",
        "VapourCompression",
        "IndirectEvaporativeAndVapourCompression",
    ]
    assert set(result.summary.energy_kwh_by_mode) == set(result.mode_names)


def test_unmet_hours_count_the_steps_above_set_point_by_half_a_kelvin(week):
    result, table = week
    hot = sum(1 for v in table["zone_temp"] if float(v) > 24.5)
    assert result.summary.unmet_hours == hot * STEP_S / 3600.0


def test_console_column_holds_the_limit_reports_of_exactly_the_steps_outside_limits(
    fmu_path, default_config_path, tmp_path
):
    # A chosen point in a mode whose ENV_CON limits the outdoor air leaves is reported at that
    # step (humidity limits as fractions, at the unit's standard pressure, strict bounds). The
    # week runs with limits narrower than the default unit's, so that the unit reports steps.
    limits = {
        0: (10.0, 46.0, 0.05, 0.95),
        1: (10.0, 46.0, 0.05, 0.6),
        2: (10.0, 46.0, 0.05, 0.95),
        3: (10.0, 46.0, 0.05, 0.6),
    }
    narrowed = tmp_path / "Config.csv"
    lines = []
    for line in open(default_config_path).readlines():
        key = line.split(",")[0]
        if key.startswith("ENV_CON_"):
            mode = int(key[len("ENV_CON_") :])
            line = ",".join([key, line.split(",")[1]] + [repr(v) for v in limits[mode]]) + "\n"
        lines.append(line)
    narrowed.write_text("".join(lines))
    options = engine.RunOptions(
        fmu=fmu_path, weather="greensboro", period=WEEK, step_s=STEP_S, config=narrowed
    )
    result = engine.run(options, show=lambda line: None)
    run_results.write_steps(result.steps, tmp_path / "steps.csv")
    table = run_results.read_steps(tmp_path / "steps.csv")
    expected = []
    for k, mode in enumerate(int(m) for m in table["FMUmode"]):
        if mode < 0:
            continue
        t, rh = float(table["outdoor_temp"][k]), float(table["outdoor_rh"][k])
        w = run_zone.humidity_ratio(t, rh, 101325.0)
        phi = run_zone.relative_humidity(t, w, 101325.0) / 100.0
        low_t, high_t, low_rh, high_rh = limits[mode]
        if not (low_t < t < high_t and low_rh < phi < high_rh):
            expected.append(k)
    reported = [k for k, text in enumerate(table["unit_console"]) if text]
    assert reported == expected and len(reported) > 10
    assert all(
        table["unit_console"][k] == "Environmental conditions exceeded model limits./n"
        for k in reported
    )
    # The summary counts them by the chosen mode.
    by_mode = run_summary.limits_steps_by_mode(result)
    assert sum(by_mode.values()) == len(reported)
    assert by_mode == {
        result.mode_names[m]: sum(1 for k in reported if int(table["FMUmode"][k]) == m)
        for m in range(4)
    }
