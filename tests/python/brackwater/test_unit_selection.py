"""Asking the unit (through the configuration checker) for its points, its inputs and its
choices: the single-mode copies change nothing but the other modes' supply curves and let only
their mode be chosen; the unit's humidity ratios are its own psychrometrics'."""

import pytest

from quillmere_tools.brackwater import unit_selection


def test_a_single_mode_copy_silences_only_the_other_modes_supply_curves(
    default_config_path, tmp_path
):
    out = tmp_path / "Config.csv"
    unit_selection.write_single_mode_config(default_config_path, 3, str(out))
    before = open(default_config_path).read().split("\n")
    after = out.read_text().split("\n")
    assert len(before) == len(after)
    changed = [b.split(",")[0] for b, a in zip(before, after) if a != b]
    assert changed == ["PERFRM_CRV_0_0", "PERFRM_CRV_1_0", "PERFRM_CRV_2_0"]
    for line in after:
        if line.split(",")[0] in changed:
            assert [float(v) for v in line.split(",")[2:]] == [0.0] * 28
    with pytest.raises(ValueError, match="no PERFRM_CRV_7_0 row"):
        unit_selection.write_single_mode_config(default_config_path, 7, str(tmp_path / "none.csv"))


@pytest.mark.parametrize("load_w", [5000.0, 40000.0, 70000.0])
def test_the_copy_of_one_mode_is_chosen_in_that_mode_only(
    default_config_path, checker_path, load_w
):
    with unit_selection.SingleModeUnits(default_config_path, (0, 2, 3)) as units:
        for mode in (0, 2, 3):
            _state, (chosen,) = unit_selection.ask_unit(
                units.paths[mode], (30.0, 40.0), (24.0, 50.0), [load_w], 7.0, 0.5, checker_path
            )
            if chosen.load_met:
                assert chosen.mode == mode and chosen.capacity_kw > load_w / 1000.0
        # Outdoor air at 30 degC cannot cool the zone at 24 degC below 70 kW: mode 0 cannot
        # meet any of these loads, modes 2 and 3 can.
        _, (vent,) = unit_selection.ask_unit(
            units.paths[0], (30.0, 40.0), (24.0, 50.0), [load_w], 7.0, 0.5, checker_path
        )
        assert not vent.load_met
        _, (dx,) = unit_selection.ask_unit(
            units.paths[2], (30.0, 40.0), (24.0, 50.0), [load_w], 7.0, 0.5, checker_path
        )
        assert dx.load_met and dx.mode == 2


def test_the_units_humidity_ratio_is_its_own(default_config_path, checker_path):
    # 20 degC at 50 %: 0.62198 * 0.5 * 2.339 / (101.325 - 0.5 * 2.339) = 7.264 g/kg with the
    # unit's Hyland-Wexler saturation pressure over water, 2.3389 kPa.
    state, selections = unit_selection.ask_unit(
        default_config_path, (20.0, 50.0), (24.0, 50.0), [], 7.0, 0.5, checker_path
    )
    assert selections == []
    assert state.outdoor_w == pytest.approx(
        0.62198 * 0.5 * 2.3389 / (101.325 - 0.5 * 2.3389), rel=1e-4
    )
    assert (state.outdoor_temp, state.return_temp, state.design_flow, state.min_ventilation) == (
        20.0,
        24.0,
        7.0,
        0.5,
    )
