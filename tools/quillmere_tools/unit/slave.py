"""The unit as an FMI 1.0 co-simulation slave, through FMPy's low-level calls, coupled by name.

The inputs and outputs are two ctypes records whose fields carry the variable names of the
unit's modelDescription.xml (`inputs.OutdoorAirTemp = ...`, `outputs.QSensible`); their value
references are looked up by those names once, when the slave is made, and the arrays handed to
fmiSetReal and fmiGetReal are the records themselves, so a step builds nothing: set the input
fields, `step(time, step_size)`, read the output fields. Each call goes through FMPy's wrapper of
the exported function, which raises FMICallException when the unit answers fmiError or worse.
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
    from fmpy.fmi1 import fmi1ValueReference

    return (fmi1ValueReference * len(names))(*(facts.references[name] for name in names))


class UnitSlave:
    """One instance of the unit in this process. `inputs` and `outputs` are the named records;
    `start()` instantiates and initialises, `step()` sends the inputs, steps and fetches the
    outputs, `stop()` terminates and frees (or only unloads the library if nothing was made)."""

    def __init__(
        self, unit_dir: Path, facts: fmu_archive.FmuFacts, instance_name: str = "quillmere_run"
    ):
        from fmpy.fmi1 import FMU1Slave, fmi1Real, fmi1True

        self.inputs = UnitInputs()
        self.outputs = UnitOutputs()
        self._input_refs = _references(facts, fmu_archive.UNIT_INPUTS)
        self._output_refs = _references(facts, fmu_archive.UNIT_OUTPUTS)
        self._input_values = ctypes.cast(ctypes.pointer(self.inputs), ctypes.POINTER(fmi1Real))
        self._output_values = ctypes.cast(ctypes.pointer(self.outputs), ctypes.POINTER(fmi1Real))
        self._new_step = fmi1True
        self.slave = FMU1Slave(
            guid=facts.guid,
            unzipDirectory=str(unit_dir),
            modelIdentifier=facts.model_identifier,
            instanceName=instance_name,
        )
        self.instantiated = False

    def start(self) -> None:
        self.slave.instantiate()
        self.instantiated = True
        self.slave.initialize()
        slave = self.slave
        self._set_real, self._do_step, self._get_real = (
            slave.fmi1SetReal,
            slave.fmi1DoStep,
            slave.fmi1GetReal,
        )
        self._component = slave.component

    def step(self, time_s: float, step_s: float) -> None:
        """The inputs as they stand now, one communication step from time_s, then the outputs."""
        self._set_real(self._component, self._input_refs, len(self._input_refs), self._input_values)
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
