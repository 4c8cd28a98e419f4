"""The unit as a co-simulation slave, driven through FMPy's FMI 1.0 API.

Variable names and value references are read from the FMU's modelDescription.xml. A
configuration file given by the caller replaces resources/BrackwaterConfig/Config.csv in the
unpacked copy of the FMU, so the FMU itself is never changed. The unit writes its diagnostics to
standard output from native code; they are sent to a console file while the unit runs.
"""

import contextlib
import ctypes
import os
import shutil
import sys
import tempfile

from fmpy import extract, read_model_description
from fmpy.fmi1 import FMU1Slave

INPUTS = ("OutdoorAirTemp", "ReturnAirTemp", "OutdoorAirRelHum", "ReturnAirRelHum", "SensibleLoad",
          "SimplifiedModelSwitch", "SystemSize", "SizingMethod", "MinVentilationAir")
OUTPUTS = ("QSensible", "QLatent", "SupplyAirMassFlow", "SupplyAirTemp", "SupplyAirRelHum",
           "VentilationAir", "FMUmode", "ElectricalPowerUse")


@contextlib.contextmanager
def console_to(path):
    """Sends what native code writes to standard output into a file (appending)."""
    libc = ctypes.CDLL(None)
    sys.stdout.flush()
    libc.fflush(None)
    saved = os.dup(1)
    with open(path, "ab") as target:
        os.dup2(target.fileno(), 1)
        try:
            yield
        finally:
            libc.fflush(None)
            os.dup2(saved, 1)
            os.close(saved)


class FmuUnit:
    def __init__(self, fmu_path, config_path=None, console_path=os.devnull):
        self.description = read_model_description(fmu_path)
        if self.description.coSimulation is None:
            raise ValueError("%s is not a co-simulation FMU" % fmu_path)
        references = {v.name: v.valueReference for v in self.description.modelVariables}
        missing = [n for n in INPUTS + OUTPUTS if n not in references]
        if missing:
            raise ValueError("%s lacks the variable(s) %s" % (fmu_path, ", ".join(missing)))
        self.references = references
        self.console_path = console_path
        self.unzip_dir = extract(fmu_path, unzipdir=tempfile.mkdtemp(prefix="quillmere-"))
        if config_path is not None:
            shutil.copyfile(config_path, os.path.join(self.unzip_dir, "resources", "BrackwaterConfig", "Config.csv"))
        self.slave = FMU1Slave(guid=self.description.guid, unzipDirectory=self.unzip_dir,
                               modelIdentifier=self.description.coSimulation.modelIdentifier,
                               instanceName="quillmere_unit")
        with console_to(self.console_path):
            self.slave.instantiate()
            self.slave.initialize()
        self.time = 0.0

    def set_inputs(self, values):
        names = list(values)
        self.slave.setReal([self.references[n] for n in names], [float(values[n]) for n in names])

    def step(self, step_size, inputs):
        """Sets the inputs, advances one communication step and returns the outputs by name."""
        with console_to(self.console_path):
            self.set_inputs(inputs)
            self.slave.doStep(self.time, step_size)
            values = self.slave.getReal([self.references[n] for n in OUTPUTS])
        self.time += step_size
        return dict(zip(OUTPUTS, values))

    def close(self):
        with console_to(self.console_path):
            self.slave.terminate()
            self.slave.freeInstance()
        shutil.rmtree(self.unzip_dir, ignore_errors=True)
