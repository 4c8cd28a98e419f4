"""A call the unit refuses, made through FMPy: the unit reports the fault through the logger and
returns fmiError, and FMPy 0.3.25 turns that status into FMICallException. Each case runs in
a fresh Python process, so that a master that misread the status and crashed shows up as an
exit code instead of taking the test run down."""

import json
import os
import subprocess
import sys

import pytest

import fmpy_support as support

HERE = os.path.dirname(
    os.path.dirname(os.path.abspath(__file__))
)  # tests/python, where fmpy_support is

# Instantiates through FMU1Slave with a recording logger, makes the calls named on the command
# line in order, and prints one JSON line: the exception the last call raised (if any) and the
# unit's error reports.
SCRIPT = r"""
import json, os, sys
import fmpy_support as support
from fmpy import extract, read_model_description
from fmpy.fmi1 import FMICallException, FMU1Slave

description = read_model_description(sys.argv[1])
unit = FMU1Slave(guid=description.guid, modelIdentifier="Quillmere", instanceName="refusing",
                 unzipDirectory=extract(sys.argv[1], unzipdir=os.path.join(os.path.dirname(sys.argv[0]), "unit")))
logger = support.RecordingLogger()
calls = {"initialize": lambda: unit.initialize(), "doStep": lambda: unit.doStep(0.0, 300.0),
         "terminate": lambda: unit.terminate()}
raised = None
with support.console():
    unit.instantiate(functions=support.logging_callbacks(logger), loggingOn=False)
    for name in sys.argv[3:]:
        try:
            calls[name]()
        except FMICallException as exception:
            raised = {"type": type(exception).__name__, "text": str(exception), "status": exception.status,
                      "function": exception.function, "call": name}
            break
print(json.dumps({"raised": raised, "records": logger.records}))
"""


def run_calls(fmu, tmp_path, calls):
    script = tmp_path / "refused_through_fmpy.py"
    script.write_text(SCRIPT)
    # The script imports fmpy_support from this folder and unpacks the FMU next to itself.
    return subprocess.run(
        [sys.executable, str(script), fmu, HERE, *calls],
        capture_output=True,
        text=True,
        timeout=120,
        env=dict(os.environ, PYTHONPATH=HERE),
    )


CASES = [
    # calls, the call that raises, FMPy's name of the function, the unit's report
    (["doStep"], "doStep", "DoStep", "fmiDoStep: Illegal call sequence."),
    (
        ["initialize", "initialize"],
        "initialize",
        "InitializeSlave",
        "fmiInitializeSlave: Illegal call sequence.",
    ),
    (["terminate"], "terminate", "TerminateSlave", "fmiTerminateSlave: Illegal call sequence."),
]


@pytest.mark.parametrize(
    "calls,failing,function,report",
    CASES,
    ids=["step before initialisation", "second initialisation", "terminate before initialisation"],
)
def test_refused_call_raises_fmi_call_exception_and_reaches_the_logger(
    tmp_path, calls, failing, function, report
):
    process = run_calls(support.fmu_in(support.build_dir()), tmp_path, calls)
    assert process.returncode == 0, process.stderr
    outcome = json.loads(process.stdout.splitlines()[-1])
    assert outcome["raised"] == {
        "type": "FMICallException",
        "text": "%s failed with status 3 (error)." % function,
        "status": support.FMI_ERROR,
        "function": function,
        "call": failing,
    }
    # One report, the refusal's own, sent as an error under the instance's name.
    assert [tuple(r) for r in outcome["records"]] == [
        ("refusing", support.FMI_ERROR, "error", report)
    ]
