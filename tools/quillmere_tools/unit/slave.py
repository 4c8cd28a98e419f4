"""The unit as a co-simulation slave, through FMPy's low-level calls, coupled by name.

The unit comes as FMI 1.0, 2.0 and 3.0 FMUs of the same unit model and the same variables
(Quillmere.fmu, Quillmere-fmi2.fmu, Quillmere-fmi3.fmu); the slave takes any of them, as the
FMU's model description says, with FMPy's slave class of that standard.

The inputs and outputs are two ctypes records whose fields carry the variable names of the
unit's modelDescription.xml (`inputs.OutdoorAirTemp = ...`, `outputs.QSensible`); their value
references are looked up by those names once, when the slave is made, and the arrays handed to
the set and get functions are the records themselves, so a step builds nothing: set the input
fields, `step(time, step_size)`, read the output fields. Each call goes through FMPy's wrapper of
the exported function, which raises FMICallException when the unit answers an error or worse.
"""

from __future__ import annotations

import ctypes
from pathlib import Path

from quillmere_tools.unit import fmu_archive


def _record(name: str, variables: tuple) -> type:
    return type(name, (ctypes.Structure,), {"_fields_": [(v, ctypes.c_double) for v in variables]})


# One double per variable, in the order of the names (which the value references follow).
UnitInputs = _record("UnitInputs", fmu_archive.UNIT_INPUTS)
UnitOutputs = _record("UnitOutputs", fmu_archive.UNIT_OUTPUTS)


def _references(facts: fmu_archive.FmuFacts, names: tuple) -> ctypes.Array:
    # The value reference is an unsigned 32-bit number in all three standards.
    return (ctypes.c_uint32 * len(names))(*(facts.references[name] for name in names))


def fmpy_slave(facts: fmu_archive.FmuFacts, unit_dir: Path, instance_name: str):
    """FMPy's slave of the FMU's standard for the unpacked unit in unit_dir, not yet
    instantiated."""
    if facts.fmi_version == "3.0":
        from fmpy.fmi3 import FMU3Slave as Slave
    elif facts.fmi_version == "2.0":
        from fmpy.fmi2 import FMU2Slave as Slave
    else:
        from fmpy.fmi1 import FMU1Slave as Slave
    return Slave(
        guid=facts.guid,
        unzipDirectory=str(unit_dir),
        modelIdentifier=facts.model_identifier,
        instanceName=instance_name,
    )


def initialize_slave(slave, fmi_version: str) -> None:
    """Initialises an instantiated slave, as its standard has it, for a run from time 0."""
    if fmi_version == "1.0":
        slave.initialize()
        return
    if fmi_version == "2.0":
        slave.setupExperiment(startTime=0.0)
        slave.enterInitializationMode()
    else:
        slave.enterInitializationMode(startTime=0.0)
    slave.exitInitializationMode()


class UnitSlave:
    """One instance of the unit in this process. `inputs` and `outputs` are the named records;
    `start()` instantiates and initialises, `step()` sends the inputs, steps and fetches the
    outputs, `stop()` terminates and frees (or only unloads the library if nothing was made)."""

    def __init__(
        self, unit_dir: Path, facts: fmu_archive.FmuFacts, instance_name: str = "quillmere_run"
    ):
        self.fmi_version = facts.fmi_version
        self.inputs = UnitInputs()
        self.outputs = UnitOutputs()
        self._input_refs = _references(facts, fmu_archive.UNIT_INPUTS)
        self._output_refs = _references(facts, fmu_archive.UNIT_OUTPUTS)
        double_array = ctypes.POINTER(ctypes.c_double)
        self._input_values = ctypes.cast(ctypes.pointer(self.inputs), double_array)
        self._output_values = ctypes.cast(ctypes.pointer(self.outputs), double_array)
        self.slave = fmpy_slave(facts, unit_dir, instance_name)
        self.instantiated = False

    def start(self) -> None:
        self.slave.instantiate()
        self.instantiated = True
        version = self.fmi_version
        slave = self.slave
        initialize_slave(slave, version)
        if version == "1.0":
            from fmpy.fmi1 import fmi1True

            self._new_step = fmi1True
            self._set_real, self._do_step, self._get_real = (
                slave.fmi1SetReal,
                slave.fmi1DoStep,
                slave.fmi1GetReal,
            )
            self._component = slave.component
        elif version == "2.0":
            self._new_step = 1
            self._set_real, self._do_step, self._get_real = (
                slave.fmi2SetReal,
                slave.fmi2DoStep,
                slave.fmi2GetReal,
            )
            self._component = slave.component
        else:
            self._new_step = True
            self._component = slave.component
            flags = [ctypes.byref(ctypes.c_bool()) for _ in range(3)]
            last_time = ctypes.byref(ctypes.c_double())
            self._keep = (flags, last_time)
            n_in, n_out = len(self._input_refs), len(self._output_refs)
            set_float, do_step, get_float = (
                slave.fmi3SetFloat64,
                slave.fmi3DoStep,
                slave.fmi3GetFloat64,
            )
            self._set_real = lambda c, r, n, v: set_float(c, r, n, v, n_in)
            self._get_real = lambda c, r, n, v: get_float(c, r, n, v, n_out)
            self._do_step = lambda c, t, h, new: do_step(c, t, h, new, *flags, last_time)

    def step(self, time_s: float, step_s: float) -> None:
        """The inputs as they stand now, one communication step from time_s, then the outputs."""
        self._set_real(self._component, self._input_refs, len(self._input_refs), self._input_values)
        # FMI 1.0's newStep, FMI 2.0's and 3.0's noSetFMUStatePriorToCurrentPoint: true.
        self._do_step(self._component, time_s, step_s, self._new_step)
        self._get_real(
            self._component, self._output_refs, len(self._output_refs), self._output_values
        )

    def stop(self) -> None:
        if self.instantiated:
            self.slave.terminate()
            self.slave.freeInstance()
        else:
            self.slave.freeLibrary()
