"""Drives any of the unit's three FMUs (FMI 1.0, 2.0, 3.0) through FMPy's slave class of its
standard, straight on FMPy (not through the tools), one communication step per input row."""

import os
import tempfile

import fmpy_support as support
import numpy as np
from fmpy import extract, read_model_description

NAMES = {"1.0": "Quillmere.fmu", "2.0": "Quillmere-fmi2.fmu", "3.0": "Quillmere-fmi3.fmu"}


def fmu_of(build, version):
    return os.path.join(build, NAMES[version])


def make_slave(fmu, unzip_dir, instance_name="three"):
    """FMPy's slave of the FMU's standard, instantiated and initialised for a run from 0;
    returns (slave, version, set, get) with set and get the real (Float64) accessors."""
    description = read_model_description(fmu)
    version = description.fmiVersion
    arguments = {
        "guid": description.guid,
        "unzipDirectory": unzip_dir,
        "modelIdentifier": description.coSimulation.modelIdentifier,
        "instanceName": instance_name,
    }
    if version == "1.0":
        from fmpy.fmi1 import FMU1Slave

        slave = FMU1Slave(**arguments)
        slave.instantiate()
        slave.initialize()
        return slave, version, slave.setReal, slave.getReal
    if version == "2.0":
        from fmpy.fmi2 import FMU2Slave

        slave = FMU2Slave(**arguments)
        slave.instantiate()
        slave.setupExperiment(startTime=0.0)
        slave.enterInitializationMode()
        slave.exitInitializationMode()
        return slave, version, slave.setReal, slave.getReal
    from fmpy.fmi3 import FMU3Slave

    slave = FMU3Slave(**arguments)
    slave.instantiate()
    slave.enterInitializationMode(startTime=0.0)
    slave.exitInitializationMode()
    return slave, version, slave.setFloat64, slave.getFloat64


def references(fmu):
    description = read_model_description(fmu)
    by_name = {v.name: v.valueReference for v in description.modelVariables}
    return [by_name[n] for n in support.INPUTS], [by_name[n] for n in support.OUTPUTS]


def drive(fmu, inputs, steps, library=None):
    """The outputs after every step (one row per input row; column order support.OUTPUTS).
    inputs: a structured array with "time" and the input names; steps: the step size of each
    row. library: a build's own library put in the FMU's place, to compare two builds."""
    input_refs, output_refs = references(fmu)
    rows = []
    with tempfile.TemporaryDirectory() as folder:
        unzip_dir = extract(fmu, unzipdir=folder)
        if library is not None:
            platform = "x86_64-linux" if "fmi3" in os.path.basename(fmu) else "linux64"
            target = os.path.join(unzip_dir, "binaries", platform, "Quillmere.so")
            with open(library, "rb") as source, open(target, "wb") as copy:
                copy.write(source.read())
        with support.console():
            slave, _, set_real, get_real = make_slave(fmu, unzip_dir)
            try:
                for row, step in zip(inputs, steps):
                    set_real(input_refs, [float(row[n]) for n in support.INPUTS])
                    slave.doStep(float(row["time"]), float(step))
                    rows.append(get_real(output_refs))
            finally:
                slave.terminate()
                slave.freeInstance()
    return np.array(rows, dtype=np.float64)


def random_inputs(count, seed):
    """count random steps over and beyond the unit's range: outdoor air from -20 to 55 degC,
    any humidity, return air from 10 to 40 degC, loads from heating to far beyond the unit,
    the full model mostly (a tenth of the steps the simplified one), the design flow given
    directly or from a capacity, and a variable communication step (0.5 s to 2 h, a few of
    size 0). Returns (inputs, steps)."""
    rng = np.random.default_rng(seed)
    dtype = [("time", np.float64)] + [(name, np.float64) for name in support.INPUTS]
    inputs = np.zeros(count, dtype=dtype)
    steps = rng.choice(
        [0.5, 60.0, 300.0, 900.0, 3600.0, 7200.0, 0.0],
        size=count,
        p=[0.05, 0.2, 0.4, 0.2, 0.1, 0.04, 0.01],
    )
    inputs["time"] = np.concatenate([[0.0], np.cumsum(steps)[:-1]])
    inputs["OutdoorAirTemp"] = rng.uniform(-20.0, 55.0, count)
    inputs["ReturnAirTemp"] = rng.uniform(10.0, 40.0, count)
    inputs["OutdoorAirRelHum"] = rng.uniform(0.0, 100.0, count)
    inputs["ReturnAirRelHum"] = rng.uniform(5.0, 95.0, count)
    inputs["SensibleLoad"] = rng.uniform(-150000.0, 20000.0, count)
    inputs["SimplifiedModelSwitch"] = np.where(rng.random(count) < 0.1, 1.0, 0.0)
    by_flow = rng.random(count) < 0.8
    inputs["SizingMethod"] = np.where(by_flow, 1.0, 0.0)
    inputs["SystemSize"] = np.where(
        by_flow, rng.uniform(2.0, 12.0, count), rng.uniform(20000.0, 150000.0, count)
    )
    inputs["MinVentilationAir"] = rng.uniform(0.0, 2.0, count)
    return inputs, steps
