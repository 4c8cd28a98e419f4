"""Every zone of the five-zone example its own unit: each loaded as a unit model of its own,
sized from the building's zone sizing, counted on EnergyPlus's meters, beside the model's own
HVAC; three days in Tampa."""

import csv
import sqlite3
from pathlib import Path

import numpy as np
import pytest

from quillmere_tools.eplus import command, coupling, idf, look_ahead, meters, zone_sizing, zones
from quillmere_tools.eplus.simulate import Series
from quillmere_tools.run import results as run_results
from quillmere_tools.unit import fmu_archive
from quillmere_tools.unit.slave import UnitSlave

EXAMPLE = (
    Path(__file__).resolve().parent.parent.parent.parent
    / "examples"
    / "energyplus"
    / "five_zone_office.idf"
)
ZONES = ["Perimeter_S", "Perimeter_E", "Perimeter_N", "Perimeter_W", "Core"]
PERIOD = "07-10..07-12"  # a Tuesday to a Thursday of 2001
RATED_KW_PER_KG_S = 67.98852232196077 / 7.0  # the default unit's SYSTEM_INPUTS


def test_two_copies_of_the_fmu_are_two_unit_models_in_one_process(fmu_path, tmp_path):
    """What EnergyPlus does with each zone's FMU file, done here: each copy unpacked into a
    folder of its own and its library loaded from there. Two loads give two answers, and the
    second copy keeps stepping after the first is freed."""
    facts = fmu_archive.inspect_fmu(Path(fmu_path))
    units = []
    for name in ("Quillmere_Z1", "Quillmere_Z2"):
        folder = fmu_archive.unpack_fmu(Path(fmu_path), tmp_path / name)
        units.append(UnitSlave(folder, facts, instance_name=name))
    try:
        for unit, load in zip(units, (-20000.0, -60000.0)):
            i = unit.inputs
            i.OutdoorAirTemp, i.ReturnAirTemp, i.OutdoorAirRelHum, i.ReturnAirRelHum = (
                32.0,
                25.0,
                50.0,
                50.0,
            )
            i.SensibleLoad, i.SimplifiedModelSwitch = load, 0.0
            i.SystemSize, i.SizingMethod, i.MinVentilationAir = 7.0, 1.0, 0.5
            unit.start()
        for unit in units:
            unit.step(0.0, 300.0)
        small, large = (-u.outputs.QSensible for u in units)
        assert 20000.0 < small < large and large > 60000.0, (small, large)
        assert units[0].outputs.ElectricalPowerUse < units[1].outputs.ElectricalPowerUse
        units[0].stop()
        first = units.pop(0)
        del first
        second = units[0]
        second.inputs.SensibleLoad = -20000.0
        second.step(300.0, 300.0)
        assert 20000.0 < -second.outputs.QSensible < large
        assert second.outputs.FMUmode >= 0
    finally:
        for unit in units:
            unit.stop()


def test_each_zones_objects_are_named_for_it():
    one = coupling.fmu_objects(Path("/x/Quillmere_Z2.fmu"), "Core", coupling.UnitParameters())
    two = zones.tagged(one, "Z2", keep=("/x/Quillmere_Z2.fmu",))
    names = [o.name for o in two if o.kind != "ExternalInterface:FunctionalMockupUnitImport"]
    assert "QuillmereZ2 SystemSize" in names and "Quillmere SystemSize" not in names
    importer = [o for o in two if o.kind == "ExternalInterface:FunctionalMockupUnitImport"][0]
    assert importer.fields[0] == "/x/Quillmere_Z2.fmu"
    actuator = [o for o in two if o.kind.endswith(":To:Actuator")][0]
    assert actuator.fields[0].startswith("QuillmereZ2To") and actuator.fields[5] == "QuillmereZ2"
    # the series of a two-zone run read as each zone's own
    series = Series(
        ["2001-07-10T00:00"],
        600.0,
        {
            ("EMS", "QuillmereZ1 unit QSensible"): np.array([1.0]),
            ("EMS", "QuillmereZ2 unit QSensible"): np.array([2.0]),
            ("QUILLMEREZ2 SUPPLY", "Zone Ideal Loads Zone Sensible Cooling Rate"): np.array([3.0]),
            ("CORE", "Zone Mean Air Temperature"): np.array([24.0]),
        },
    )
    view = zones.zone_view(series, "Z2", ("Z1", "Z2"))
    assert view.get("EMS", "Quillmere unit QSensible")[0] == 2.0
    assert view.get("Quillmere supply", "Zone Ideal Loads Zone Sensible Cooling Rate")[0] == 3.0
    assert view.get("Core", "Zone Mean Air Temperature")[0] == 24.0
    assert len(view.values) == 3


@pytest.fixture(scope="module")
def five(fmu_path, tmp_path_factory):
    out = tmp_path_factory.mktemp("five")
    code = command.main(
        [
            str(EXAMPLE),
            "--zone",
            "all",
            "--replace-hvac",
            "--fmu",
            fmu_path,
            "--weather",
            "tampa",
            "--period",
            PERIOD,
            "--peer",
            "model",
            "--out",
            str(out),
            "--no-plots",
        ]
    )
    return code, out


def _rows(path):
    with open(path, newline="", encoding="utf-8") as stream:
        return list(csv.DictReader(stream))


def _steps(out, zone):
    return run_results.read_steps(out / "zones" / zone / run_results.STEPS_FILE)


def _floats(steps, name):
    return np.array([float(v) if v != "" else np.nan for v in steps[name]])


def test_every_zone_runs_its_own_unit_beside_the_models_hvac(five):
    code, out = five
    assert code == 0
    rows = _rows(out / command.COMPARISON_CSV)
    assert [r["zone"] for r in rows if r["run"] == "Quillmere"] == ZONES + ["building"]
    assert [r["zone"] for r in rows if r["run"] == "model"] == ZONES + ["building"]
    power = {z: _floats(_steps(out, z), "ElectricalPowerUse") for z in ZONES}
    for z in ZONES:
        assert len(power[z]) == 3 * 24 * 6
    # zones with different loads, different units: different outputs
    flows = {z: np.nanmax(_floats(_steps(out, z), "SupplyAirMassFlow")) for z in ZONES}
    assert len({round(f, 6) for f in flows.values()}) == 5, flows
    # the building: electricity summed, the coincident peak of the summed power
    step_h = 1.0 / 6.0
    building = next(r for r in rows if r["run"] == "Quillmere" and r["zone"] == "building")
    total = sum(np.nansum(p) for p in power.values()) * step_h
    assert float(building["electricity kWh"]) == pytest.approx(total, rel=1e-9)
    coincident = np.max(np.sum([np.nan_to_num(p) for p in power.values()], axis=0))
    assert float(building["peak kW"]) == pytest.approx(coincident, rel=1e-9)
    assert coincident < sum(np.nanmax(p) for p in power.values())
    worst = max(
        float(r["occupied h above cooling SP + 0.5 K"])
        for r in rows
        if r["run"] == "Quillmere" and r["zone"] != "building"
    )
    assert float(building["occupied h above cooling SP + 0.5 K"]) == worst
    # each zone held near its set point: within a tenth of its 30 occupied hours
    for r in rows:
        if r["run"] == "Quillmere":
            assert float(r["occupied h above cooling SP + 0.5 K"]) <= 3.0, r


def test_each_unit_is_sized_from_the_zones_design_load(five):
    """The sizing table against EnergyPlus's own HVACSizingSummary of the reference run, read
    here: unit flow = design sensible load x margin / the default unit's rated kW per kg/s, the
    minimum outdoor air = the zone's minimum outdoor air flow at the site's standard density."""
    _, out = five
    sql = out / "unit" / "reference" / "eplusout.sql"
    connection = sqlite3.connect(str(sql))
    table = {}
    for row, column, value in connection.execute(
        "SELECT RowName, ColumnName, Value FROM TabularDataWithStrings WHERE "
        "ReportName = 'HVACSizingSummary' AND TableName = 'Zone Sensible Cooling'"
    ):
        table.setdefault(row, {})[column] = value
    connection.close()
    eio = (out / "unit" / "reference" / "eplusout.eio").read_text(encoding="latin-1")
    density = look_ahead.zone_air(eio, "Core").density_kg_m3
    coupled = idf.read_idf(out / "unit" / "coupled.idf")
    for k, zone in enumerate(ZONES):
        design_w = float(table[zone.upper()]["User Design Load"])
        flow = design_w / 1000.0 * zone_sizing.SIZING_MARGIN / RATED_KW_PER_KG_S
        outdoor = float(table[zone.upper()]["Minimum Outdoor Air Flow Rate"]) * density
        size = idf.find_named(coupled, "Schedule:Constant", "QuillmereZ%d SystemSize" % (k + 1))
        vent = idf.find_named(
            coupled, "Schedule:Constant", "QuillmereZ%d MinVentilationAir" % (k + 1)
        )
        assert float(size.field(2)) == pytest.approx(flow, rel=1e-12), zone
        assert float(vent.field(2)) == pytest.approx(outdoor, rel=1e-12), zone
    text = (out / "sizing.md").read_text(encoding="utf-8")
    assert "EnergyPlus's zone sizing (TAMPA ANN CLG .4% CONDNS DB=>MWB" in text


def test_the_meters_hold_the_units_electricity_under_cooling(five):
    """Every zone is coupled, so the building's only cooling electricity is the units': the
    meters' run-period totals (warm-up excluded) equal the units' own electricity."""
    _, out = five
    totals = meters.run_period_totals(out / "unit" / "eplusout.sql")
    step_s = 600.0
    units_j = sum(np.nansum(_floats(_steps(out, z), "ElectricalPowerUse")) for z in ZONES)
    units_j *= 1000.0 * step_s
    assert totals["Cooling:Electricity"] == pytest.approx(units_j, rel=1e-6)
    assert totals["Electricity:HVAC"] == pytest.approx(units_j, rel=1e-6)
    # and the end-use table books them under Cooling (GJ to two decimals)
    cooling = next(r for r in meters.end_uses(out / "unit" / "eplusout.sql") if r[0] == "Cooling")
    assert cooling[1] == pytest.approx(units_j / 1e9, abs=0.006)
    assert "not purchased" in (out / "end_uses.md").read_text(encoding="utf-8")


@pytest.mark.parametrize(
    "name,extra,words",
    [
        (
            "a unit whose smallest compressor point is above the zone's design load",
            # at 6 kg/s the smallest point gives 3.640 kW at the zone's design state (the sizing
            # table), and it scales with the flow (the supply temperature depends on X and Y
            # only): 8 kg/s gives 3.640 x 8 / 6 = 4.85 kW, above the 4.22 kW design load
            ["--zone", "Perimeter_E", "--unit-flow", "8"],
            ["'Perimeter_E'", "smallest compressor point gives 4.85 kW", "load of 4.22 kW"],
        ),
        (
            "a minimum outdoor air that leaves no compressor point",
            ["--zone", "Core", "--min-outdoor-air", "0.6"],
            ["'Core'", "minimum outdoor air of 0.600 kg/s", "no compressor point"],
        ),
        (
            "a unit flow for a zone that is not coupled",
            ["--zone", "Core", "--unit-flow", "Lobby=0.5"],
            ["--unit-flow Lobby=0.5", "not a coupled zone"],
        ),
    ],
)
def test_a_unit_that_cannot_serve_its_zone_is_refused(
    name, extra, words, fmu_path, tmp_path, capsys
):
    code = command.main(
        [str(EXAMPLE), "--replace-hvac", "--fmu", fmu_path, "--period", "07-10"]
        + ["--out", str(tmp_path / "out"), "--no-plots"]
        + extra
    )
    err = [line for line in capsys.readouterr().err.splitlines() if "removed" not in line]
    assert code == 2
    assert len(err) == 1, err
    for word in words:
        assert word in err[0], (word, err[0])
    assert not (tmp_path / "out" / "unit" / "coupled.idf").exists()


@pytest.mark.parametrize(
    "flow,min_outdoor_air,ventilated",
    [
        # the default unit's compressor modes carry at most half their flow as outdoor air (at
        # full flow; OP_CON Y 0.5 at X 1): 0.7 kg/s gives at most 0.35 kg/s
        (0.7, 0.5, False),
        (0.7, 0.34, True),
        (1.2, 0.5, True),
    ],
)
def test_the_minimum_outdoor_air_a_unit_can_carry(
    flow, min_outdoor_air, ventilated, fmu_path, tmp_path
):
    from quillmere_tools.brackwater import unit_selection

    config = tmp_path / "Config.csv"
    config.write_bytes(fmu_archive.read_config_member(Path(fmu_path)))
    points = unit_selection.unit_points(str(config))
    choice = zone_sizing.UnitChoice("Z", None, flow, 0.0, min_outdoor_air, "", "")
    assert zone_sizing.ventilated_compressor_point(points.x, points.y, (2, 3), choice) is ventilated


@pytest.mark.parametrize("kind", ["dx-single-speed", "dx-variable-speed"])
def test_a_peer_is_sized_like_the_unit_run_on_its_zone(kind):
    """The unit's family keeps everything per flow: a peer of a 0.7 kg/s unit has a tenth of the
    7 kg/s peer's capacity and air flow and the same COPs and sensible heat ratio."""
    from quillmere_tools.eplus import peer

    def coil(flow):
        objects = peer.zone_peer_objects("Core", kind, flow, 0.05)
        return next(o for o in objects if o.kind == peer.PEERS[kind])

    full, tenth = coil(7.0), coil(0.7)
    for i, (a, b) in enumerate(zip(full.fields, tenth.fields)):
        name = full.comments[i]
        try:
            a, b = float(a), float(b)
        except ValueError:
            assert a == b, name
            continue
        if ("Capacity" in name and "{W}" in name) or "Air Flow Rate" in name:
            assert b == pytest.approx(a / 10.0, rel=1e-12), name
        else:
            assert b == a, name


def test_each_unit_ventilates_on_the_models_own_schedule(five):
    """The loop each unit replaces ventilated only while the model's minimum outdoor air
    schedule was on (07:00-18:00 on weekdays): the unit's minimum outdoor air is the zone's
    design outdoor air then, and 0 otherwise."""
    from quillmere_tools.eplus import simulate

    _, out = five
    series = simulate.read_series(out / "unit" / "eplusout.sql")
    coupled = idf.read_idf(out / "unit" / "coupled.idf")
    hours = np.array([int(t[11:13]) for t in series.times])
    for k, zone in enumerate(ZONES):
        tag = "QuillmereZ%d" % (k + 1)
        design = float(
            idf.find_named(coupled, "Schedule:Constant", tag + " MinVentilationAir").field(2)
        )
        value = series.get(tag + " MinVentilationAir", "Schedule Value")
        occupied = (hours >= 7) & (hours < 18)
        assert np.allclose(value[occupied], design, rtol=1e-12), zone
        assert np.all(value[~occupied] == 0.0), zone
