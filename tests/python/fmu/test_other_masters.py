"""The unit's FMUs in masters other than FMPy, each fed the design hours one fixed step at a
time, each giving FMPy's outputs of the FMI 1.0 FMU to the last bit:

- libcosim (libcosimpy, the Open Simulation Platform's co-simulation library on the FMI
  Library), through its override manipulator: the FMI 1.0 and 2.0 FMUs (it takes no 3.0);
- ecos (ecospy, a co-simulation engine on fmi4c), setting and reading variables by name: all
  three.

Each master runs in a process of its own, so that its logging and its threads stay out of the
test run."""

import json
import os
import subprocess
import sys

import numpy as np
import pytest

import fmpy_support as support
import three_fmus

STEP = 300.0
HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Runs the FMU given first through libcosim on the table given second; prints the outputs
# after every step as lines "ROW <JSON list of the doubles' bit patterns in hex>", then
# "ROW done". The unit's console text has no line breaks: a row may follow it on its line.
LIBCOSIM = r"""
import json, struct, sys
from libcosimpy.CosimExecution import CosimExecution
from libcosimpy.CosimLogging import CosimLogLevel, log_output_level
from libcosimpy.CosimManipulator import CosimManipulator
from libcosimpy.CosimObserver import CosimObserver
from libcosimpy.CosimSlave import CosimLocalSlave

log_output_level(CosimLogLevel.ERROR)
fmu, table, step = sys.argv[1], json.loads(open(sys.argv[2]).read()), float(sys.argv[3])
execution = CosimExecution.from_step_size(step_size=int(round(step * 1e9)))
index = execution.add_local_slave(local_slave=CosimLocalSlave(fmu_path=fmu, instance_name="unit"))
manipulator = CosimManipulator.create_override()
execution.add_manipulator(manipulator=manipulator)
observer = CosimObserver.create_last_value()
execution.add_observer(observer=observer)
references = {v.name.decode(): v.reference for v in execution.slave_variables(index)}
inputs = [references[n] for n in table["inputs"]]
outputs = [references[n] for n in table["outputs"]]
for name, value in zip(table["inputs"], table["rows"][0]):
    execution.real_initial_value(index, references[name], value)
for row in table["rows"]:
    manipulator.slave_real_values(index, inputs, row)
    assert execution.step(1)
    values = observer.last_real_values(index, outputs)
    print("ROW " + json.dumps([struct.pack("<d", v).hex() for v in values]))
print("ROW done")
"""


# The same through ecos, by variable name ("unit::SensibleLoad").
ECOS = r"""
import json, struct, sys
from ecospy import EcosSimulation, EcosSimulationStructure

fmu, table, step = sys.argv[1], json.loads(open(sys.argv[2]).read()), float(sys.argv[3])
with EcosSimulationStructure() as structure:
    structure.add_model("unit", fmu)
    with EcosSimulation(structure=structure, step_size=step) as simulation:
        for name, value in zip(table["inputs"], table["rows"][0]):
            simulation.set_real("unit::" + name, value)
        simulation.init()
        for row in table["rows"]:
            for name, value in zip(table["inputs"], row):
                simulation.set_real("unit::" + name, value)
            simulation.step()
            values = [simulation.get_real("unit::" + name) for name in table["outputs"]]
            print("ROW " + json.dumps([struct.pack("<d", v).hex() for v in values]))
        simulation.terminate()
print("ROW done")
"""

MASTERS = {"libcosim": ("libcosimpy", LIBCOSIM), "ecos": ("ecospy", ECOS)}
CASES = [
    ("libcosim", "1.0"),
    ("libcosim", "2.0"),
    ("ecos", "1.0"),
    ("ecos", "2.0"),
    ("ecos", "3.0"),
]


@pytest.mark.parametrize("master, version", CASES)
def test_another_master_runs_the_fmu_as_fmpy_does(master, version, tmp_path):
    package, source = MASTERS[master]
    pytest.importorskip(package)
    build = support.build_dir()
    hours = support.design_hours_inputs(step=STEP, hours=4.0)[:-1]
    steps = np.full(len(hours), STEP)
    expected = three_fmus.drive(three_fmus.fmu_of(build, "1.0"), hours, steps)
    table = tmp_path / "table.json"
    table.write_text(
        json.dumps(
            {
                "inputs": list(support.INPUTS),
                "outputs": list(support.OUTPUTS),
                "rows": [[float(row[n]) for n in support.INPUTS] for row in hours],
            }
        )
    )
    script = tmp_path / ("%s_run.py" % master)
    script.write_text(source)
    done = subprocess.run(
        [sys.executable, str(script), three_fmus.fmu_of(build, version), str(table), repr(STEP)],
        capture_output=True,
        text=True,
        timeout=300,
        check=False,
        cwd=str(tmp_path),
    )
    lines = [line.split("ROW ", 1)[1] for line in done.stdout.splitlines() if "ROW " in line]
    assert done.returncode == 0 and lines[-1:] == ["done"], done.stderr[-2000:]
    got = np.array(
        [
            [np.frombuffer(bytes.fromhex(h), "<f8")[0] for h in json.loads(line)]
            for line in lines[:-1]
        ]
    )
    assert got.shape == expected.shape
    same = got.view(np.uint64) == expected.view(np.uint64)
    print(
        "%s, FMI %s, design hours: %d steps, %d of %d output values bit-identical"
        " with FMPy's FMI 1.0 run" % (master, version, len(got), same.sum(), same.size)
    )
    assert same.all()
