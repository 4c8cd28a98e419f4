"""FMPy's own instantiation of the unit, as simulate_fmu does it (fmpy.simulation.instantiate_fmu
with debug_logging=True and a logger): the location arrives as a file:/// URI, and the
instance name, GUID and location as temporaries that Python frees as soon as
fmiInstantiateSlave returns. The unit must find its configuration there, keep reporting
under the right instance name, and work out operating points.

The run is made in a fresh Python process, once with the plain library and once with the one
built with AddressSanitizer (its runtime preloaded, with the C++ runtime; Python's allocator is switched to malloc
so that a read of a freed temporary is caught, and leak checking is off, as Python itself
leaks at exit)."""

import json
import os
import subprocess
import sys

import pytest

import fmpy_support as support

HERE = os.path.dirname(
    os.path.dirname(os.path.abspath(__file__))
)  # tests/python, where fmpy_support is

# The unit driven by FMPy: three steps of the full model on a warm afternoon. It prints one
# JSON line at the end, once standard output is back, with what the unit wrote on the console
# meanwhile, the logger's records and the outputs of the last step.
SCRIPT = r"""
import json, os, pathlib, sys
import fmpy_support as support
from fmpy import extract, read_model_description
from fmpy.simulation import instantiate_fmu

description = read_model_description(sys.argv[1])
unzipdir = extract(sys.argv[1], unzipdir=os.path.join(os.path.dirname(sys.argv[0]), "unit"))
references = {v.name: v.valueReference for v in description.modelVariables}
logger = support.RecordingLogger()
inputs = {"OutdoorAirTemp": 31.5, "ReturnAirTemp": 24.2, "OutdoorAirRelHum": 35.0,
          "ReturnAirRelHum": 45.0, "SensibleLoad": -42000.0, "SimplifiedModelSwitch": 0.0,
          "SystemSize": 7.0, "SizingMethod": 1.0, "MinVentilationAir": 0.5}
with support.console() as console:
    unit = instantiate_fmu(unzipdir, description, "CoSimulation", debug_logging=True, logger=logger)
    # Memory of the freed argument texts is handed out again.
    churn = [("x" * len(unzipdir) + str(i)).encode() for i in range(20000)]
    unit.initialize()
    unit.setReal([references[n] for n in inputs], list(inputs.values()))
    for k in range(3):
        unit.doStep(currentCommunicationPoint=300.0 * k, communicationStepSize=300.0)
    outputs = unit.getReal([references[n] for n in support.OUTPUTS])
    unit.terminate()
    unit.freeInstance()
print(json.dumps({"uri": pathlib.Path(unzipdir).as_uri(), "guid": description.guid,
                  "console": console[0], "records": logger.records, "outputs": outputs}))
"""


def run_through_fmpy(fmu, tmp_path, env=None):
    script = tmp_path / "instantiate_through_fmpy.py"
    script.write_text(SCRIPT)
    # The script imports fmpy_support from this folder and unpacks the FMU next to itself.
    env = dict(os.environ if env is None else env, PYTHONPATH=HERE)
    process = subprocess.run(
        [sys.executable, str(script), fmu], capture_output=True, text=True, timeout=240, env=env
    )
    return process


def asan_environment():
    env = dict(os.environ)
    env["LD_PRELOAD"] = support.asan_preload()
    env["ASAN_OPTIONS"] = "detect_leaks=0"
    env["UBSAN_OPTIONS"] = "print_stacktrace=1"
    env["PYTHONMALLOC"] = "malloc"
    return env


@pytest.fixture(scope="module")
def plain_run(tmp_path_factory):
    process = run_through_fmpy(
        support.fmu_in(support.build_dir()), tmp_path_factory.mktemp("plain")
    )
    assert process.returncode == 0, process.stderr
    return json.loads(process.stdout.splitlines()[-1])


@pytest.fixture(scope="module")
def sanitized_process(tmp_path_factory):
    fmu = support.fmu_in(support.sanitize_build_dir())
    return run_through_fmpy(fmu, tmp_path_factory.mktemp("sanitized"), env=asan_environment())


def check_run(run):
    uri = run["uri"]
    assert uri.startswith("file:///")
    # The configuration was found under the URI: no open failure, nothing else on the console
    # than the two location lines (a warm afternoon is within every mode's limits).
    assert run["console"] == (
        "fmiInstantiateSlave: fmuLocation= " + uri + "fmiInitializeSlave: fmuLocation= " + uri
    )
    records = [tuple(r) for r in run["records"]]
    # Every report carries the instance name FMPy gave (the model identifier), long after the
    # text it passed was freed, and none is an error.
    assert {r[0] for r in records} == {"Quillmere"}
    assert {(r[1], r[2]) for r in records} == {(0, "log")}
    messages = [r[3] for r in records]
    assert messages[0] == "fmiInstantiateSlave: GUID=" + run["guid"]
    assert messages[1] == "fmiInitializeSlave: toleranceControlled=0 relativeTolerance=0"
    steps = [m for m in messages if m.startswith("fmiDoStep")]
    assert steps == [
        "fmiDoStep: currentCommunicationPoint = %g, communicationStepSize = 300, newStep = fmiTrue"
        % (300.0 * k)
        for k in range(3)
    ]
    assert messages[-2:] == ["fmiTerminateSlave", "fmiFreeSlaveInstance"]
    outputs = dict(zip(support.OUTPUTS, run["outputs"]))
    # The full model chose an operating point that meets the load.
    assert outputs["FMUmode"] in (0.0, 1.0, 2.0, 3.0), outputs
    assert outputs["QSensible"] <= -42000.0, outputs
    assert outputs["SupplyAirMassFlow"] > 0.0 and outputs["VentilationAir"] > 0.5, outputs
    assert outputs["ElectricalPowerUse"] > 0.0, outputs


def test_fmpy_instantiation_finds_the_configuration_and_reports_under_its_name(plain_run):
    check_run(plain_run)


def test_the_same_under_address_sanitizer_without_a_report(sanitized_process):
    assert "AddressSanitizer" not in sanitized_process.stderr, sanitized_process.stderr
    assert "runtime error:" not in sanitized_process.stderr, sanitized_process.stderr
    assert sanitized_process.returncode == 0, sanitized_process.stderr
    check_run(json.loads(sanitized_process.stdout.splitlines()[-1]))


def test_sanitized_and_plain_library_give_the_same_outputs(plain_run, sanitized_process):
    # Optimisation and instrumentation change no result: the order of the operations is fixed
    # and no multiply-add is contracted in either build.
    assert sanitized_process.returncode == 0, sanitized_process.stderr
    sanitized = json.loads(sanitized_process.stdout.splitlines()[-1])
    assert [support.bits(v) for v in sanitized["outputs"]] == [
        support.bits(v) for v in plain_run["outputs"]
    ]
