"""Unit families: the scaled Config.csv and FMU, and the closed form a geometric family obeys.

Closed form. The curves take the flow as a fraction X of the design flow, so at the same X and
Y and the same air states the supply air of the unit scaled by s is that of the original, its
flow s times, its power s times. Two consequences, both exact when s is a power of two (a
product by 2 or 1/2 is exact in binary floating point, so every coefficient, every curve sum,
every capacity and every comparison of the selection scales without rounding):
- the scaled unit at SystemSize F and the original pushed to SystemSize F see the same
  capacities and choose the same points (their powers keep their order), so every step's
  supply air and the zone are the same and the scaled unit's power is s times the pushed one's;
- the scaled unit in a zone scaled by s (gains, capacitance, conductance, infiltration,
  moisture store, outdoor air) runs exactly as the original does in the original zone, for s
  times the energy: the family's energy is the original energy times F / 7.
For another scale, the power curves' coefficients are each rounded once, so powers agree to a
few units in the last place and the choice is the same wherever no two points tie to that.
"""

import dataclasses
import subprocess
import sys
import zipfile
from pathlib import Path

import numpy as np
import pytest

from quillmere_tools.input_error import InputError
from quillmere_tools.run import engine
from quillmere_tools.unit import config_csv, family, fmu_archive

SCALE_UNIT = str(Path(sys.executable).with_name("quillmere-scale-unit"))
EXTENSIVE_ZONE_FIELDS = (
    "sensible_gain_w",
    "latent_gain_w",
    "solar_peak_w",
    "capacitance_j_k",
    "conductance_w_k",
    "infiltration_kg_s",
    "moisture_mass_kg",
)


def lines(text):
    return text.rstrip("\n").split("\n")


def test_scaling_changes_the_power_rows_and_rated_figures_only(
    default_config_path, checker_path, tmp_path
):
    source = Path(default_config_path).read_bytes()
    scaled = family.scale_config(source, 5.0, Path(default_config_path))
    assert (scaled.rated_flow, scaled.design_flow, scaled.scale) == (7.0, 5.0, 5.0 / 7.0)
    before, after = lines(source.decode()), lines(scaled.text)
    note = [line for line in after if line.startswith(family.NOTE_KEY + ",")]
    assert len(note) == 1 and "7.0 kg/s scaled to 5.0 kg/s" in note[0]
    after = [line for line in after if line not in note]
    assert len(before) == len(after)
    changed = [(b.split(",")[0], b, a) for b, a in zip(before, after) if b != a]
    assert [key for key, _, _ in changed] == ["SYSTEM_INPUTS"] + [
        "PERFRM_CRV_%d_2" % m for m in range(4)
    ]
    for key, b, a in changed:
        old = [float(v) for v in b.split(",")[2:]]
        new = [float(v) for v in a.split(",")[2:]]
        if key == "SYSTEM_INPUTS":
            assert new == [5.0, old[1] * (5.0 / 7.0), old[2] * (5.0 / 7.0)]
        else:
            assert len(new) == 28 and new == [c * (5.0 / 7.0) for c in old]
    # The unit and its checker pass over the note row: the scaled file checks as cleanly as the source.
    path = tmp_path / "Config.csv"
    path.write_text(scaled.text)
    for checked in (path, Path(default_config_path)):
        done = subprocess.run([checker_path, str(checked)], capture_output=True, text=True)
        assert done.returncode == 0 and "0 error(s), 0 warning(s)" in done.stdout, done.stdout
    unit = config_csv.read_config(path)
    assert unit.system_inputs[0] == 5.0 and len(unit.curves) == 12


def test_the_command_writes_an_fmu_whose_other_members_are_unchanged(fmu_path, tmp_path):
    out = tmp_path / "Unit5.fmu"
    done = subprocess.run(
        [SCALE_UNIT, fmu_path, "--design-flow", "5", "--out", str(out)],
        capture_output=True,
        text=True,
    )
    assert done.returncode == 0, done.stderr
    with zipfile.ZipFile(fmu_path) as original, zipfile.ZipFile(out) as copy:
        assert [m.filename for m in original.infolist()] == [m.filename for m in copy.infolist()]
        for a, b in zip(original.infolist(), copy.infolist()):
            assert a.compress_type == b.compress_type
            if a.filename != fmu_archive.CONFIG_MEMBER:
                assert original.read(a) == copy.read(b), a.filename
        expected = family.scale_config(
            original.read(fmu_archive.CONFIG_MEMBER), 5.0, Path(fmu_path)
        ).text
        assert copy.read(fmu_archive.CONFIG_MEMBER).decode() == expected
    assert list(tmp_path.iterdir()) == [out]


def test_the_command_writes_a_scaled_config_csv_and_nothing_else(default_config_path, tmp_path):
    out = tmp_path / "Config.csv"
    done = subprocess.run(
        [SCALE_UNIT, default_config_path, "--design-flow", "3.5", "--out", str(out)],
        capture_output=True,
        text=True,
    )
    assert done.returncode == 0, done.stderr
    source = Path(default_config_path).read_bytes()
    assert out.read_text() == family.scale_config(source, 3.5, Path(default_config_path)).text
    assert list(tmp_path.iterdir()) == [out]  # no partial file left beside it


@pytest.mark.parametrize(
    "args, message",
    [
        (["--design-flow", "0"], "must be above 0 kg/s"),
        (["--design-flow", "nan"], "must be above 0 kg/s"),
        (["--design-flow", "5", "--out-is-folder"], "is a folder"),
    ],
)
def test_the_command_refuses_bad_input_in_one_line(default_config_path, tmp_path, args, message):
    out = tmp_path if "--out-is-folder" in args else tmp_path / "Config.csv"
    args = [a for a in args if a != "--out-is-folder"]
    done = subprocess.run(
        [SCALE_UNIT, default_config_path, *args, "--out", str(out)], capture_output=True, text=True
    )
    assert (
        done.returncode == 2
        and message in done.stderr
        and len(done.stderr.strip().split("\n")) == 1
    ), done.stderr
    assert not (tmp_path / "Config.csv").exists()


def test_a_unit_without_a_rated_flow_is_refused(tmp_path):
    text = (
        "\n".join(
            [
                "DataKey,ModeName,Values",
                "SYSTEM_INPUTS,P,0,80,50",
                "PERFRM_CRV_0_0,A,1",
                "PERFRM_CRV_0_1,A,1",
                "PERFRM_CRV_0_2,A," + ",".join(["1"] * 28),
                "OP_CON_X0,A,0.3,1,1,0.3",
                "OP_CON_Y0,A,0,0,1,1",
                "ENV_CON_0,A,0,50,0,1",
            ]
        )
        + "\n"
    )
    with pytest.raises(InputError, match=r"Config.csv: the rated flow .* is 0, not a flow above 0"):
        family.scale_config(text.encode(), 5.0, tmp_path / "Config.csv")


def _one_mode_unit(curve_rows=3):
    rows = [
        "DataKey,ModeName,Values",
        "SYSTEM_INPUTS,P,7,80,50",
        "PERFRM_CRV_0_0,A,1",
        "PERFRM_CRV_0_1,A,1",
        "PERFRM_CRV_0_2,A," + ",".join(["1"] * 28),
        "PERFRM_CRV_1_0,B,1",
    ][: 2 + curve_rows]
    rows += ["OP_CON_X0,A,0.3,1,1,0.3", "OP_CON_Y0,A,0,0,1,1", "ENV_CON_0,A,0,50,0,1"]
    return ("\n".join(rows) + "\n").encode()


def test_a_scaled_unit_that_cannot_be_written_is_refused_naming_the_file(
    default_config_path, tmp_path
):
    out = tmp_path / ("x" * 300 + ".csv")  # a name longer than the file system takes
    with pytest.raises(InputError, match="x.csv: cannot write it: File name too long"):
        family.scale(Path(default_config_path), 5.0, out)
    assert list(tmp_path.iterdir()) == []
    # a folder that takes no new file, even from root: the kernel's /proc
    with pytest.raises(InputError, match="quillmere-scaled.csv: cannot write it: "):
        family.scale(Path(default_config_path), 5.0, Path("/proc/quillmere-scaled.csv"))


def test_a_unit_with_only_its_rated_flow_scales_that_alone(tmp_path):
    data = _one_mode_unit(3).replace(b"SYSTEM_INPUTS,P,7,80,50", b"SYSTEM_INPUTS,P,7")
    text = family.scale_config(data, 3.5, tmp_path / "Config.csv").text
    assert [r for r in text.splitlines() if r.startswith("SYSTEM_INPUTS")] == [
        "SYSTEM_INPUTS,Parameters,3.5"  # the row as the family writes it: the flow alone
    ]


def test_an_fmu_without_a_configuration_is_refused(fmu_path, tmp_path):
    fmu = tmp_path / "Empty.fmu"
    with zipfile.ZipFile(fmu_path) as original, zipfile.ZipFile(fmu, "w") as copy:
        for member in original.infolist():
            if member.filename != fmu_archive.CONFIG_MEMBER:
                copy.writestr(member, original.read(member))
    with pytest.raises(
        InputError, match="Empty.fmu: has no %s to scale" % fmu_archive.CONFIG_MEMBER
    ):
        family.scale(fmu, 5.0, tmp_path / "Scaled.fmu")
    assert sorted(p.name for p in tmp_path.iterdir()) == ["Empty.fmu"]


def test_a_short_power_row_of_any_mode_is_refused(tmp_path):
    rows = ["DataKey,ModeName,Values", "SYSTEM_INPUTS,P,7,80,50"]
    for mode, power in ((0, 28), (1, 27)):  # mode 1's power row lacks a coefficient
        rows += [
            "PERFRM_CRV_%d_0,M%d,1" % (mode, mode),
            "PERFRM_CRV_%d_1,M%d,1" % (mode, mode),
            "PERFRM_CRV_%d_2,M%d,%s" % (mode, mode, ",".join(["1"] * power)),
        ]
    for mode in (0, 1):
        rows += [
            "OP_CON_X%d,M%d,0.3,1,1,0.3" % (mode, mode),
            "OP_CON_Y%d,M%d,0,0,1,1" % (mode, mode),
        ]
    rows += ["ENV_CON_0,M0,0,50,0,1", "ENV_CON_1,M1,0,50,0,1"]
    data = ("\n".join(rows) + "\n").encode()
    with pytest.raises(InputError, match="a power curve row has fewer than 28 coefficients"):
        family.scale_config(data, 5.0, tmp_path / "Config.csv")
    whole = data.replace(
        b"PERFRM_CRV_1_2,M1," + b",".join([b"1"] * 27),
        b"PERFRM_CRV_1_2,M1," + b",".join([b"1"] * 28),
    )
    assert family.scale_config(whole, 5.0, tmp_path / "Config.csv").text


@pytest.mark.parametrize(
    "data, message",
    [
        # One mode needs three curve rows: two, or four, cannot be scaled.
        (_one_mode_unit(2), "it has 1 OP_CON X rows, 1 Y rows, 2 PERFRM_CRV rows and 1 ENV_CON"),
        (_one_mode_unit(4), "it has 1 OP_CON X rows, 1 Y rows, 4 PERFRM_CRV rows and 1 ENV_CON"),
    ],
    ids=["too few curve rows", "too many curve rows"],
)
def test_a_unit_the_family_cannot_scale_is_refused_naming_why(tmp_path, data, message):
    assert family.scale_config(_one_mode_unit(3), 5.0, tmp_path / "Config.csv").text
    with pytest.raises(InputError, match=r"Config.csv: .*cannot be scaled: " + message):
        family.scale_config(data, 5.0, tmp_path / "Config.csv")


def _run(fmu_path, **changes):
    return engine.run(engine.RunOptions(fmu=Path(fmu_path), **changes), show=lambda line: None)


@pytest.mark.parametrize("flow", [14.0, 3.5])
def test_the_scaled_unit_draws_s_times_the_pushed_units_power_exactly(fmu_path, flow):
    scaled = _run(fmu_path, unit_flow_kg_s=flow)
    pushed = _run(fmu_path, design_flow_kg_s=flow)
    s = flow / 7.0
    for column in ("FMUmode", "SupplyAirMassFlow", "QSensible", "zone_temp", "zone_w"):
        assert np.array_equal(scaled.steps[column], pushed.steps[column]), column
    assert np.array_equal(
        scaled.steps["ElectricalPowerUse"], s * pushed.steps["ElectricalPowerUse"]
    )
    assert scaled.summary.total_energy_kwh == s * pushed.summary.total_energy_kwh
    assert scaled.summary.total_energy_kwh > 0.0


def test_a_family_member_in_a_zone_of_its_size_runs_as_the_original(fmu_path):
    base = engine.RunOptions(fmu=Path(fmu_path))
    zone = dataclasses.replace(
        base.zone, **{f: 2.0 * getattr(base.zone, f) for f in EXTENSIVE_ZONE_FIELDS}
    )
    original = _run(fmu_path)
    twice = _run(
        fmu_path,
        unit_flow_kg_s=14.0,
        zone=zone,
        min_outdoor_air_kg_s=2.0 * base.min_outdoor_air_kg_s,
    )
    for column in ("FMUmode", "zone_temp", "zone_w", "SupplyAirTemp"):
        assert np.array_equal(twice.steps[column], original.steps[column], equal_nan=True), column
    assert np.array_equal(twice.steps["QSensible"], 2.0 * original.steps["QSensible"])
    assert twice.summary.total_energy_kwh == original.summary.total_energy_kwh * (14.0 / 7.0)


def test_any_scale_keeps_the_choice_and_scales_the_power_to_rounding(fmu_path):
    scaled = _run(fmu_path, unit_flow_kg_s=5.0)
    pushed = _run(fmu_path, design_flow_kg_s=5.0)
    assert np.array_equal(scaled.steps["FMUmode"], pushed.steps["FMUmode"])
    assert np.array_equal(scaled.steps["QSensible"], pushed.steps["QSensible"])
    np.testing.assert_allclose(
        scaled.steps["ElectricalPowerUse"],
        pushed.steps["ElectricalPowerUse"] * 5.0 / 7.0,
        rtol=1e-13,
        atol=0.0,
    )
    assert scaled.summary.total_energy_kwh == pytest.approx(
        pushed.summary.total_energy_kwh * 5.0 / 7.0, rel=1e-13
    )
