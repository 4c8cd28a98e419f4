"""The unit coupled by name: the named input record and output record give, on a step, what a
master gets that sets and reads each variable on its own by its name's value reference."""

import zipfile
from pathlib import Path

from fmpy.fmi1 import FMU1Slave

from quillmere_tools.unit import fmu_archive
from quillmere_tools.unit.slave import UnitInputs, UnitOutputs, UnitSlave

# A hot afternoon's step with a load the unit must work for; every input differs from the others,
# so an input sent to another's variable changes the step.
INPUTS = {
    "OutdoorAirTemp": 35.0,
    "ReturnAirTemp": 26.0,
    "OutdoorAirRelHum": 40.0,
    "ReturnAirRelHum": 55.0,
    "SensibleLoad": -40000.0,
    "SimplifiedModelSwitch": 0.0,
    "SystemSize": 7.0,
    "SizingMethod": 1.0,
    "MinVentilationAir": 0.5,
}


def test_records_carry_the_unit_s_variable_names():
    assert [name for name, _ in UnitInputs._fields_] == list(fmu_archive.UNIT_INPUTS)
    assert [name for name, _ in UnitOutputs._fields_] == list(fmu_archive.UNIT_OUTPUTS)


def one_variable_at_a_time(unit_dir, facts):
    slave = FMU1Slave(
        guid=facts.guid,
        unzipDirectory=str(unit_dir),
        modelIdentifier=facts.model_identifier,
        instanceName="by-name",
    )
    slave.instantiate()
    slave.initialize()
    for name, value in INPUTS.items():
        slave.setReal([facts.references[name]], [value])
    slave.doStep(0.0, 300.0)
    outputs = {
        name: slave.getReal([facts.references[name]])[0] for name in fmu_archive.UNIT_OUTPUTS
    }
    slave.terminate()
    slave.freeInstance()
    return outputs


def test_the_named_records_give_what_setting_each_variable_by_its_name_gives(tmp_path, fmu_path):
    facts = fmu_archive.inspect_fmu(Path(fmu_path))
    with zipfile.ZipFile(fmu_path) as archive:
        archive.extractall(tmp_path)
    expected = one_variable_at_a_time(tmp_path, facts)
    slave = UnitSlave(tmp_path, facts, instance_name="records")
    try:
        slave.start()
        for name, value in INPUTS.items():
            setattr(slave.inputs, name, value)
        slave.step(0.0, 300.0)
        got = {name: getattr(slave.outputs, name) for name in fmu_archive.UNIT_OUTPUTS}
    finally:
        slave.stop()
    assert got == expected
    assert (
        expected["FMUmode"] >= 0
        and expected["QSensible"] < -1000.0
        and expected["ElectricalPowerUse"] > 0.0
    )


def test_the_slave_gives_the_same_step_through_each_standard(tmp_path, fmu_paths):
    """The slave takes the FMI 1.0, 2.0 and 3.0 FMUs alike, each through its standard's calls,
    and they give the same outputs to the last bit."""
    got = {}
    for version, fmu in fmu_paths.items():
        facts = fmu_archive.inspect_fmu(Path(fmu))
        assert facts.fmi_version == version
        unit_dir = tmp_path / version
        with zipfile.ZipFile(fmu) as archive:
            archive.extractall(unit_dir)
        slave = UnitSlave(unit_dir, facts, instance_name="standard")
        try:
            slave.start()
            for name, value in INPUTS.items():
                setattr(slave.inputs, name, value)
            slave.step(0.0, 300.0)
            first = bytes(slave.outputs)
            slave.inputs.SensibleLoad = -20000.0
            slave.step(300.0, 60.0)  # a step of another size
            got[version] = (first, bytes(slave.outputs))
        finally:
            slave.stop()
    assert got["2.0"] == got["1.0"] and got["3.0"] == got["1.0"]
    assert got["1.0"][0] != got["1.0"][1]
