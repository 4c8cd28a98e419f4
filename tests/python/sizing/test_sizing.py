"""Sizing a unit of the family to a design day: the loads against the zone's closed form, the
capacity the sizing counts against the scaled unit's own, the size against its definition, the
rated figures against brackwater/rating.py."""

import subprocess
import sys
import tempfile
from pathlib import Path

import numpy as np
import pytest

from quillmere_tools import unit_rating

from quillmere_tools.brackwater import physics, rating
from quillmere_tools.run.zone import ZoneOptions
from quillmere_tools.sizing import size
from quillmere_tools.unit import family

SIZE = str(Path(sys.executable).with_name("quillmere-size"))
STEP_S = 300.0


@pytest.fixture(scope="module")
def loads():
    return size.design_loads(ZoneOptions(), "builtin", None, STEP_S, 0.5)


def test_a_step_held_at_the_set_point_needs_what_ua_and_the_gains_bring(loads):
    zone = ZoneOptions()
    peak = loads.peak()
    # The zone starts the step on the set point (it was held there): load = UA (T_out - T_sp) + gains.
    hour = loads.hours[peak] % 24.0
    solar = zone.solar_peak_w * np.sin(np.pi * (hour - 6.0) / 13.0)
    expected = (
        zone.conductance_w_k * (loads.outdoor_temp[peak] - zone.setpoint_c)
        + zone.sensible_gain_w
        + solar
    )
    assert loads.load_w[peak] == pytest.approx(expected, rel=1e-9)
    assert 8.0 <= hour < 18.0 and loads.outdoor_air_kg_s[peak] == 0.5
    assert np.all(loads.outdoor_air_kg_s[(loads.hours % 24.0) < 8.0] == 0.0)


def test_the_scaled_unit_has_the_capacity_the_sizing_counts(fmu_path, default_config_path, loads):
    # The sizing counts the original pushed to SystemSize F; the family member of flow F, at
    # SystemSize F, must give exactly that.
    scaled = family.scale_config(
        Path(default_config_path).read_bytes(), 5.3, Path(default_config_path)
    )
    with tempfile.TemporaryDirectory() as a, tempfile.TemporaryDirectory() as b:
        pushed = size.UnitProbe(Path(fmu_path), None, Path(a))
        member = size.UnitProbe(Path(fmu_path), scaled.text.encode(), Path(b))
        try:
            for k in range(0, len(loads.load_w), 24):
                state = (
                    loads.outdoor_temp[k],
                    loads.outdoor_rh[k],
                    24.0,
                    50.0,
                    loads.outdoor_air_kg_s[k],
                )
                assert member.capacity_w(5.3, *state) == pushed.capacity_w(5.3, *state) > 0.0
        finally:
            member.close()
            pushed.close()


def test_the_size_is_the_smallest_flow_that_meets_every_step_with_the_margin(fmu_path, loads):
    result = size.size_family(Path(fmu_path), None, 7.0, loads, 24.0, 50.0, 0.10, 0.1)
    assert result.chosen_flow_kg_s == pytest.approx(
        np.ceil(result.design_flow_kg_s / 0.1 - 1e-9) * 0.1
    )
    with tempfile.TemporaryDirectory() as folder:
        probe = size.UnitProbe(Path(fmu_path), None, Path(folder))
        try:

            def capacities(flow):
                return np.array(
                    [
                        probe.capacity_w(
                            flow,
                            loads.outdoor_temp[k],
                            loads.outdoor_rh[k],
                            24.0,
                            50.0,
                            loads.outdoor_air_kg_s[k],
                        )
                        for k in range(len(loads.load_w))
                    ]
                )

            need = 1.10 * loads.load_w
            assert np.all(capacities(result.design_flow_kg_s) >= need)
            # within 0.2 g/s of the smallest flow that meets the loads
            short = capacities(result.design_flow_kg_s - 2.0e-4)
            assert short[result.binding_step] < need[result.binding_step]
        finally:
            probe.close()
    assert result.capacity_w >= need[result.binding_step]


def test_the_familys_rated_figures_are_the_default_units_scaled(default_config_path):
    rated = rating.standard_rating()
    for flow in (7.0, 3.5):
        figures = size.default_family_figures(flow)
        assert figures.net_total_kw == rated.net_total_kw * flow / 7.0
        assert figures.tons == pytest.approx(
            rated.net_total_kw * flow / 7.0 / physics.KW_PER_TON, rel=1e-15
        )
        assert figures.net_eer == rated.net_eer and 11.0 < figures.net_eer < 12.0
        assert figures.net_power_kw == rated.power_kw * flow / 7.0
    # SYSTEM_INPUTS' second number (the rated sensible capacity as the unit counts it) scales
    # with the flow too: half at half the flow.
    assert size.default_family_figures(3.5).rated_sensible_kw == pytest.approx(
        size.default_family_figures(7.0).rated_sensible_kw / 2.0, rel=1e-15
    )
    source = Path(default_config_path).read_bytes()
    assert size.is_default_family(source, Path(default_config_path))
    assert size.is_default_family(
        family.scale_config(source, 5.0, Path("x")).text.encode(), Path("x")
    )
    other = source.decode().replace(
        "PERFRM_CRV_2_2,VapourCompression,", "PERFRM_CRV_2_2,VapourCompression,1"
    )
    assert not size.is_default_family(other.encode(), Path("x"))


def test_the_command_reports_the_size_and_checks_it_over_the_day(fmu_path, tmp_path):
    out = tmp_path / "sized.fmu"
    done = subprocess.run(
        [SIZE, "--fmu", fmu_path, "--day", "builtin", "--out", str(out)],
        capture_output=True,
        text=True,
        timeout=300,
    )
    assert done.returncode == 0, done.stderr
    assert "smallest unit of the family (rated 7 kg/s) with 10 % margin" in done.stdout
    assert "tons" in done.stdout and "net EER                11.46 Btu/Wh" in done.stdout
    assert (
        "check run of the chosen unit over the day" in done.stdout
        and "unmet hours 0.00" in done.stdout
    )
    chosen = float(done.stdout.split("chosen: ")[1].split(" kg/s")[0])
    # The rating of the chosen unit is the one table, as the README and report.html print it.
    assert unit_rating.rating_text(chosen) in done.stdout
    data, shown, _ = family.read_source(out)
    assert family.rated_flow(family.read_unit(data, shown), shown) == chosen


@pytest.mark.parametrize(
    "args, message",
    [
        (["--margin", "-0.1"], "--margin -0.1"),
        (["--day", "nowhere.csv"], "nowhere.csv"),
        (["--return-rh", "150"], "--return-rh 150"),
        (["--flow-step", "inf"], "--flow-step inf"),
    ],
)
def test_bad_input_is_refused_in_one_line(fmu_path, args, message):
    done = subprocess.run(
        [SIZE, "--fmu", fmu_path, *args], capture_output=True, text=True, timeout=120
    )
    assert done.returncode == 2 and message in done.stderr and done.stderr.count("\n") == 1, (
        done.stderr
    )


def test_the_loads_are_taken_at_the_start_of_every_step(loads):
    # The built-in day is 21 July 2001: 201 days of the year before it, hour 4824.
    assert loads.hours[0] == 4824.0
    assert np.array_equal(loads.hours, 4824.0 + np.arange(288) * (STEP_S / 3600.0))


def test_a_load_beyond_the_whole_family_is_refused_with_the_margin_it_asked_for(fmu_path):
    one_step = size.DesignLoads(
        hours=np.array([4836.0]),
        outdoor_temp=np.array([35.0]),
        outdoor_rh=np.array([40.0]),
        load_w=np.array([1.0e9]),  # 1 GW: beyond 64 times any rooftop unit
        outdoor_air_kg_s=np.array([0.5]),
        weather_name="one step",
    )
    with pytest.raises(Exception) as refused:
        size.size_family(Path(fmu_path), None, 7.0, one_step, 26.7, 50.0, 0.25, 0.5)
    assert str(refused.value) == (
        "no unit of the family up to 448 kg/s meets the day's loads with a 25 % margin"
    )


def test_the_whole_family_up_to_64_times_the_rated_flow_is_searched(fmu_path):
    """A load of 2 MW is beyond 16 times the 7 kg/s unit (its largest sensible capacity here is
    about 90 kW): the search doubles the flow past 112 kg/s and still finds the unit, far below
    64 x 7 = 448 kg/s."""
    one_step = size.DesignLoads(
        hours=np.array([4836.0]),
        outdoor_temp=np.array([35.0]),
        outdoor_rh=np.array([40.0]),
        load_w=np.array([2.0e6]),
        outdoor_air_kg_s=np.array([0.5]),
        weather_name="one step",
    )
    result = size.size_family(Path(fmu_path), None, 7.0, one_step, 26.7, 50.0, 0.1, 0.5)
    assert 7.0 * 16 < result.design_flow_kg_s < 7.0 * 64
    assert result.capacity_w >= 1.1 * 2.0e6
