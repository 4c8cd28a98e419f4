"""What the end-to-end tests through FMPy share: where the build puts the FMU and the table
runner, a logger that records what the unit reports, the unit's console text read back from
file descriptor 1, and the design-hours input table.

The FMU and the table runner must come from the same build, so that both masters load the
same library: the build folder is build/release unless QUILLMERE_BUILD_DIR names another, the
sanitized one build/sanitize unless QUILLMERE_SANITIZE_BUILD_DIR names another."""

import contextlib
import ctypes
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
import pytest

REPO_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

INPUTS = (
    "OutdoorAirTemp",
    "ReturnAirTemp",
    "OutdoorAirRelHum",
    "ReturnAirRelHum",
    "SensibleLoad",
    "SimplifiedModelSwitch",
    "SystemSize",
    "SizingMethod",
    "MinVentilationAir",
)
OUTPUTS = (
    "QSensible",
    "QLatent",
    "SupplyAirMassFlow",
    "SupplyAirTemp",
    "SupplyAirRelHum",
    "VentilationAir",
    "FMUmode",
    "ElectricalPowerUse",
)

# The texts the unit reports with; the tests compare them exactly.
OPEN_FAILED = "tried to open and failed"
FMI_ERROR = 3  # fmiError in FMI 1.0: fmiOK, fmiWarning, fmiDiscard, fmiError, ...


def _build_folder(variable, default, how_to_build, with_runner):
    folder = os.environ.get(variable, os.path.join(REPO_ROOT, "build", default))
    needed_files = [fmu_in(folder)] + ([runner_in(folder)] if with_runner else [])
    for needed in needed_files:
        if not os.path.isfile(needed):
            pytest.fail(
                "%s is missing: %s (or set %s to a build folder that has it)"
                % (needed, how_to_build, variable)
            )
    return folder


def build_dir():
    return _build_folder(
        "QUILLMERE_BUILD_DIR",
        "release",
        "build it with `cmake -S . -B build/release -G Ninja && cmake --build build/release`"
        " (./run_tests.sh does this before the Python tests)",
        with_runner=True,
    )


def sanitize_build_dir():
    return _build_folder(
        "QUILLMERE_SANITIZE_BUILD_DIR",
        "sanitize",
        "build it with `cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug"
        " -DQUILLMERE_SANITIZE=ON && cmake --build build/sanitize`"
        " (./run_tests.sh does this before the Python tests)",
        with_runner=False,
    )


def fmu_in(folder):
    return os.path.join(folder, "Quillmere.fmu")


def runner_in(folder):
    return os.path.join(folder, "tests", "fmi", "fmi_table_runner")


class RecordingLogger:
    """An FMPy logger (component, instanceName, status, category, message) that keeps every
    report, decoded; FMPy's native proxy has already filled the format with its arguments."""

    def __init__(self):
        self.records = []

    def __call__(self, component, instance_name, status, category, message):
        decode = lambda text: None if text is None else text.decode("utf-8", "replace")
        self.records.append((decode(instance_name), status, decode(category), decode(message)))

    def messages(self):
        return [r[3] for r in self.records]


@contextlib.contextmanager
def console():
    """Reads back what native code writes to standard output (file descriptor 1) meanwhile,
    through a temporary file (a pipe could fill up and block the unit). Yields a list that
    holds the text once the block has ended."""
    libc = ctypes.CDLL(None)
    captured = []
    sys.stdout.flush()
    libc.fflush(None)
    saved = os.dup(1)
    with tempfile.TemporaryFile() as target:
        os.dup2(target.fileno(), 1)
        try:
            yield captured
        finally:
            libc.fflush(None)
            os.dup2(saved, 1)
            os.close(saved)
            target.seek(0)
            captured.append(target.read().decode("utf-8", "replace"))


def design_hours_inputs(step=300.0, hours=4.0):
    """Four hours from a mild morning into a hot afternoon at every communication point:
    outdoor air from below the zone's temperature to 40 degC and more, with its humidity
    moving the other way, the zone's return air drifting
    around 24 degC and a cooling load that swings from light to beyond the unit's capacity,
    with a few steps asking for no cooling and one asking for heating. The numbers are not
    round, so the table checks that both masters hand over every digit. The full model is
    selected (SimplifiedModelSwitch 0) with the design flow given directly (SizingMethod 1,
    SystemSize 7 kg/s) and 0.5 kg/s of minimum ventilation air.

    The table has one row more than the steps it drives: the last row stands at the stop time,
    where FMPy holds it but takes no step."""
    n = int(round(hours * 3600.0 / step))
    dtype = [("time", np.float64)] + [(name, np.float64) for name in INPUTS]
    rows = []
    for i in range(n + 1):
        phase = i / n
        outdoor = 17.5 + 23.0 * math.sin(0.75 * math.pi * phase) + 1.5 * math.sin(9.1 * phase)
        outdoor_rh = 22.0 + 35.0 * (1.0 - math.sin(math.pi * phase)) + 3.0 * math.sin(7.3 * phase)
        ret = 24.0 + 0.9 * math.sin(5.0 * phase + 0.4)
        ret_rh = 41.0 + 8.0 * math.cos(2.3 * phase)
        load = -8000.0 - 88000.0 * math.sin(math.pi * phase) ** 2 + 2500.0 * math.sin(11.0 * phase)
        if i % 13 == 5:
            load = 0.0  # the zone asks for nothing
        if i == 7:
            load = 4200.5  # the zone asks for heat
        rows.append((i * step, outdoor, ret, outdoor_rh, ret_rh, load, 0.0, 7.0, 1.0, 0.5))
    return np.array(rows, dtype=dtype)


def write_runner_table(inputs, path):
    """The input table for fmi_table_runner; repr gives the shortest text that reads back to
    the same double."""
    names = inputs.dtype.names
    with open(path, "w") as stream:
        stream.write(",".join(names) + "\n")
        for row in inputs:
            stream.write(",".join(repr(float(row[name])) for name in names) + "\n")


def run_table_runner(runner, unit_folder, table_path, step, out_path):
    """Runs fmi_table_runner and returns (header, rows as lists of floats, the process)."""
    process = subprocess.run(
        [runner, unit_folder, str(table_path), repr(float(step)), str(out_path)],
        capture_output=True,
        text=True,
        timeout=120,
    )
    if process.returncode != 0:
        return None, None, process
    with open(out_path) as stream:
        lines = stream.read().splitlines()
    header = lines[0].split(",")
    rows = [[float(field) for field in line.split(",")] for line in lines[1:]]
    return header, rows, process


def bits(value):
    """The IEEE bits of a double: equal bits are the same number, sign of zero included."""
    return np.array([value], dtype=np.float64).view(np.uint64)[0]


def same_double(a, b):
    return bits(a) == bits(b) or (math.isnan(a) and math.isnan(b))


def _gcc_file(name):
    path = subprocess.run(
        ["gcc", "-print-file-name=" + name], capture_output=True, text=True
    ).stdout.strip()
    if not os.path.isabs(path) or not os.path.exists(path):
        pytest.fail(
            "gcc does not know where %s is (gcc -print-file-name=%s gave %r)" % (name, name, path)
        )
    return os.path.realpath(path)


def asan_preload():
    """LD_PRELOAD for a Python process that loads the sanitized library: the AddressSanitizer
    runtime of the compiler that built it, first, and the C++ runtime right after it. Python
    itself has no C++ runtime at start-up, and the sanitizer looks up the real __cxa_throw
    only then; without it, the first C++ exception thrown in the process (the unit's own,
    caught inside, or one of a C++ extension module's) stops the process."""
    return "%s %s" % (_gcc_file("libasan.so"), _gcc_file("libstdc++.so"))


def logging_callbacks(logger):
    """FMI 1.0 callbacks with the given Python logger behind FMPy's native proxy (which fills
    in the printf-style format) and the C library's calloc and free, as FMPy builds them in
    instantiate_fmu."""
    from ctypes import byref
    from fmpy.fmi1 import (
        calloc,
        fmi1CallbackAllocateMemoryTYPE,
        fmi1CallbackFreeMemoryTYPE,
        fmi1CallbackFunctions,
        fmi1CallbackLoggerTYPE,
        free,
    )
    from fmpy.logging import addLoggerProxy

    callbacks = fmi1CallbackFunctions()
    callbacks.logger = fmi1CallbackLoggerTYPE(logger)
    callbacks.allocateMemory = fmi1CallbackAllocateMemoryTYPE(calloc)
    callbacks.freeMemory = fmi1CallbackFreeMemoryTYPE(free)
    callbacks.stepFinished = None
    addLoggerProxy(byref(callbacks))
    return callbacks
