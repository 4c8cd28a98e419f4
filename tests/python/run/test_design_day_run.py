"""The design-day co-simulation: the zone and weather on their own, then the whole run on the
real FMU through FMPy."""

import subprocess
import sys
from pathlib import Path

import pytest

import design_day_weather
from quillmere_tools.run import zone as run_zone
from quillmere_tools.run import results as run_results
from quillmere_tools.run import weather as run_weather
from quillmere_tools.input_error import InputError

RUN = str(Path(sys.executable).with_name("quillmere-run"))


def test_built_in_day_runs_from_24_at_dawn_to_41_in_the_afternoon_and_dries_out():
    day = design_day_weather.design_day()
    dawn_temp, dawn_rh = day.at(5.0)
    afternoon_temp, afternoon_rh = day.at(14.5)
    assert dawn_temp == pytest.approx(24.0)
    assert afternoon_temp == pytest.approx(41.0)
    assert max(day.at(h / 4.0)[0] for h in range(97)) == pytest.approx(41.0)
    assert afternoon_rh < 0.5 * dawn_rh
    assert day.at(0.0) == day.at(24.0)


@pytest.mark.parametrize(
    "temp,expected_cooling",
    [(26.0, True), (24.0, True), (23.0, False)],
    ids=["above set point", "at set point, warm outdoors", "below set point"],
)
def test_zone_asks_for_what_lands_it_on_the_set_point(temp, expected_cooling):
    options = run_zone.ZoneOptions()
    zone = run_zone.LumpedZone(options, 101325.0)
    zone.temp_c = temp
    outdoor, gains = 38.0, 30000.0 + 15000.0
    load = zone.sensible_request(outdoor, gains, 300.0)
    if not expected_cooling:
        # Cooling of 1 K over five minutes outweighs the gains: nothing asked.
        assert load == 0.0
        return
    assert load < 0.0
    zone.advance(outdoor, 0.01, gains, 0.0, load, 0.0, 0.0, 300.0)
    assert zone.temp_c == pytest.approx(options.setpoint_c, abs=1e-9)


def test_weather_file_with_a_missing_column_is_refused(tmp_path):
    path = tmp_path / "run_weather.csv"
    path.write_text("time_h,outdoor_temp\n0,20\n")
    with pytest.raises(InputError, match="outdoor_rh"):
        run_weather.read_table_csv(path)


def run_design_day(fmu_path, out_dir, *extra):
    return subprocess.run(
        [RUN, "--fmu", fmu_path, "--out", str(out_dir), *extra],
        capture_output=True,
        text=True,
        timeout=110,
    )


def _rows(path):
    table = run_results.read_steps(path)
    return [dict(zip(table, values)) for values in zip(*table.values())]


@pytest.fixture(scope="module")
def design_day_run(fmu_path, tmp_path_factory):
    out = tmp_path_factory.mktemp("design-day")
    result = run_design_day(fmu_path, out)
    assert result.returncode == 0, result.stderr
    return out, result.stdout, _rows(out / "steps.csv")


def test_design_day_writes_every_step(design_day_run):
    _, _, rows = design_day_run
    assert len(rows) == 288
    assert float(rows[0]["time_s"]) == 0.0 and float(rows[-1]["time_s"]) == 86100.0
    assert rows[0]["time"] == "2001-07-21T00:00" and rows[-1]["time"] == "2001-07-21T23:55"
    for column in (
        "outdoor_temp",
        "zone_temp",
        "SensibleLoad",
        "QSensible",
        "SupplyAirTemp",
        "FMUmode",
        "ElectricalPowerUse",
    ):
        assert column in rows[0]


def test_design_day_uses_at_least_three_modes_and_cools_the_zone(design_day_run):
    _, _, rows = design_day_run
    modes = {int(r["FMUmode"]) for r in rows} - {-1}
    assert len(modes) >= 3, modes
    assert max(-float(r["QSensible"]) for r in rows) > 40000.0
    # The zone is held near its set point all day.
    assert max(float(r["zone_temp"]) for r in rows) < 25.0
    assert all(float(r["ElectricalPowerUse"]) >= 0.0 for r in rows)


def test_design_day_plot_and_summary(design_day_run):
    out, stdout, _ = design_day_run
    with open(out / "days.png", "rb") as stream:
        png = stream.read()
    assert png.startswith(b"\x89PNG\r\n\x1a\n") and len(png) > 10000
    assert stdout.splitlines()[1].split() == ["mode", "hours", "energy", "kWh"]
    assert "peak electrical demand:" in stdout
    assert "short of the load (under 99 %):" in stdout
    assert "number of modes used: 3" in stdout


def test_own_configuration_and_weather_and_step(fmu_path, default_config_path, tmp_path):
    weather = tmp_path / "run_weather.csv"
    run_weather.write_text("time_h,outdoor_temp,outdoor_rh\n0,30,40\n24,30,40\n")
    result = run_design_day(
        fmu_path,
        tmp_path / "out",
        "--config",
        default_config_path,
        "--weather",
        str(weather),
        "--step",
        "3600",
    )
    assert result.returncode == 0, result.stderr
    rows = _rows(tmp_path / "out" / "steps.csv")
    assert len(rows) == 24
    assert {float(r["outdoor_temp"]) for r in rows} == {30.0}


@pytest.mark.parametrize(
    "args,message",
    [
        (["--step", "0"], "--step 0: the step must be"),
        (["--config", "/nonexistent/Config.csv"], "no such configuration file"),
    ],
    ids=["zero step", "missing configuration"],
)
def test_bad_options_are_refused(fmu_path, tmp_path, args, message):
    result = run_design_day(fmu_path, tmp_path, *args)
    assert result.returncode == 2
    assert message in result.stderr


def test_refused_call_raises_instead_of_crashing(fmu_path, tmp_path):
    # A step before initialisation is refused by the unit with fmiError; the pinned FMPy must
    # turn that status into an exception, not misread it.
    script = tmp_path / "refused.py"
    script.write_text(
        "import sys, tempfile\n"
        "from fmpy import extract, read_model_description\n"
        "from fmpy.fmi1 import FMU1Slave, FMICallException\n"
        "md = read_model_description(sys.argv[1])\n"
        "folder = tempfile.TemporaryDirectory()\n"
        "d = extract(sys.argv[1], unzipdir=folder.name)\n"
        "s = FMU1Slave(guid=md.guid, unzipDirectory=d, modelIdentifier=md.coSimulation.modelIdentifier,"
        " instanceName='refused')\n"
        "s.instantiate()\n"
        "try:\n"
        "    s.doStep(0.0, 1.0)\n"
        "except FMICallException:\n"
        "    print('raised')\n"
    )
    result = subprocess.run(
        [sys.executable, str(script), fmu_path], capture_output=True, text=True, timeout=60
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout.endswith("raised\n")
