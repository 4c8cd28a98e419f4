"""The unit's three FMUs, FMI 1.0 (Quillmere.fmu), FMI 2.0 (Quillmere-fmi2.fmu) and FMI 3.0
(Quillmere-fmi3.fmu), each through FMPy's slave class of its standard:

- FMPy's validation finds no problem in any of them, and their model descriptions declare the
  same variables (names, value references, causalities, variabilities, start values, units),
  with unit definitions that say what each unit is in SI base units;
- fed the same inputs and steps, the three give the same outputs to the last bit: the design
  day, the design hours, and 10 000 random steps with a variable communication step
  (QUILLMERE_THREE_FMU_STEPS sets another number);
- the FMI 2.0 and 3.0 product libraries (zig, glibc 2.17) give the development build's
  outputs to the last bit;
- the 2.0 and 3.0 slaves follow their standard where it differs from FMI 1.0: an input reads
  back as set, an error leaves the instance unusable until reset, reset builds the unit
  anew, FMU state is refused, reports carry the standard's statuses and categories.

The figures go to <build>/three-fmus-comparison.txt and are printed."""

import ctypes
import os
import shutil
import subprocess

import fmpy_support as support
import numpy as np
import pytest
import three_fmus
from fmpy import extract, read_model_description
from fmpy.validation import validate_fmu
from test_product_libraries import (
    WINE,
    design_day_inputs,
    read_outputs,
    relative_difference,
    run_windows,
    windows_path,
)

VERSIONS = ("1.0", "2.0", "3.0")
STEP = 300.0
RANDOM_STEPS = int(os.environ.get("QUILLMERE_THREE_FMU_STEPS", "10000"))


@pytest.fixture(scope="module")
def build():
    folder = support.build_dir()
    for version in VERSIONS:
        if not os.path.isfile(three_fmus.fmu_of(folder, version)):
            pytest.fail("%s was not built" % three_fmus.fmu_of(folder, version))
    return folder


def record(build, line):
    print(line)
    with open(os.path.join(build, "three-fmus-comparison.txt"), "a") as stream:
        stream.write(line + "\n")


@pytest.mark.parametrize("version", VERSIONS)
def test_fmpy_validation_finds_no_problem(build, version):
    problems = validate_fmu(three_fmus.fmu_of(build, version))
    assert problems == []


# What each declared unit is in SI base units, worked out by hand: (exponents of kg, m, s, K,
# factor, offset), value in base units = factor * value + offset.
UNITS_IN_SI = {
    "degC": ({"K": 1}, 1.0, 273.15),
    "kg/s": ({"kg": 1, "s": -1}, 1.0, 0.0),
    "W": ({"kg": 1, "m": 2, "s": -3}, 1.0, 0.0),
    "kW": ({"kg": 1, "m": 2, "s": -3}, 1000.0, 0.0),
    "%": ({}, 0.01, 0.0),
    "1/s": ({"s": -1}, 1.0, 0.0),
}


def test_the_three_model_descriptions_declare_the_same_variables(build):
    def variables(version):
        description = read_model_description(three_fmus.fmu_of(build, version))
        rows = {}
        for v in description.modelVariables:
            causality = "local" if v.causality == "internal" else v.causality
            start = None if v.start is None else float(v.start)
            rows[v.name] = (v.valueReference, causality, v.variability, start, v.unit)
        return description, rows

    _, first = variables("1.0")
    assert len(first) == 20
    for version in ("2.0", "3.0"):
        description, rows = variables(version)
        independent = {n: r for n, r in rows.items() if r[1] == "independent"}
        if version == "3.0":
            assert independent == {"time": (20, "independent", "continuous", None, None)}
        else:
            assert independent == {}
        assert {n: r for n, r in rows.items() if n not in independent} == first
        capability = description.coSimulation
        assert capability.canBeInstantiatedOnlyOncePerProcess
        assert capability.canHandleVariableCommunicationStepSize
        assert not capability.canGetAndSetFMUstate
        definitions = {u.name: u for u in description.unitDefinitions}
        assert set(definitions) == set(UNITS_IN_SI)
        for name, (exponents, factor, offset) in UNITS_IN_SI.items():
            base = definitions[name].baseUnit
            for symbol in ("kg", "m", "s", "A", "K", "mol", "cd", "rad"):
                assert (getattr(base, symbol) or 0) == exponents.get(symbol, 0), (name, symbol)
            assert float(base.factor) == factor and float(base.offset) == offset, name


def comparison_tables():
    inputs = design_day_inputs()
    hours = support.design_hours_inputs(step=STEP, hours=4.0)[:-1]
    return {
        "design day": (inputs, np.full(len(inputs), STEP)),
        "design hours": (hours, np.full(len(hours), STEP)),
        "random steps": three_fmus.random_inputs(RANDOM_STEPS, seed=30),
    }


@pytest.fixture(scope="module")
def tables():
    return comparison_tables()


@pytest.mark.parametrize("table_name", ["design day", "design hours", "random steps"])
def test_the_three_fmus_give_the_same_outputs_to_the_last_bit(build, tables, table_name):
    inputs, steps = tables[table_name]
    outputs = {v: three_fmus.drive(three_fmus.fmu_of(build, v), inputs, steps) for v in VERSIONS}
    reference = outputs["1.0"]
    assert reference.shape == (len(inputs), len(support.OUTPUTS))
    # The table must exercise the unit: modes chosen, and steps where nothing was.
    modes = set(reference[:, support.OUTPUTS.index("FMUmode")].tolist())
    assert len(modes - {-1.0}) >= 2, modes
    for version in ("2.0", "3.0"):
        same = reference.view(np.uint64) == outputs[version].view(np.uint64)
        record(
            build,
            "FMI %s against FMI 1.0, %s: %d steps, %d of %d output values bit-identical"
            % (version, table_name, len(inputs), same.sum(), same.size),
        )
        assert same.all(), "steps that differ: %s" % sorted(set(np.nonzero(~same)[0].tolist()))[:20]


@pytest.mark.parametrize("version", ["2.0", "3.0"])
def test_the_product_library_gives_the_development_build_s_outputs(build, tables, version):
    folder = "fmi2" if version == "2.0" else "fmi3"
    development = os.path.join(build, "fmi", folder, "Quillmere.so")
    product = os.path.join(build, "linux64", "fmi", folder, "Quillmere.so")
    if not os.path.isfile(product):
        pytest.skip("%s was not built: configure %s with QUILLMERE_ZIG" % (product, build))
    fmu = three_fmus.fmu_of(build, version)
    for table_name in ("design day", "random steps"):
        inputs, steps = tables[table_name]
        from_product = three_fmus.drive(fmu, inputs, steps, library=product)
        from_development = three_fmus.drive(fmu, inputs, steps, library=development)
        same = from_product.view(np.uint64) == from_development.view(np.uint64)
        record(
            build,
            "linux64 FMI %s product library, %s: %d steps, %d of %d output values bit-identical"
            % (version, table_name, len(inputs), same.sum(), same.size),
        )
        assert same.all()


def run_newer_windows(build, version, table, out):
    """The FMI 2.0 or 3.0 DLL under Wine through the Windows build's newer table runner."""
    folder = "fmi2" if version == "2.0" else "fmi3"
    resources = os.path.join(support.REPO_ROOT, "resources")
    # As masters pass it: FMI 2.0 a file URI of the resources folder, FMI 3.0 its path.
    location = "file:///Z:" + resources if version == "2.0" else windows_path(resources) + "\\"
    process = subprocess.run(
        [
            WINE,
            os.path.join(build, "wine-prefix"),
            os.path.join(build, "win64", "tests", "fmi", "fmi_newer_table_runner.exe"),
            version[0],
            windows_path(os.path.join(build, "win64", "fmi", folder, "Quillmere.dll")),
            location,
            windows_path(table),
            repr(STEP),
            windows_path(out),
        ],
        capture_output=True,
        text=True,
        timeout=600,
        check=False,
    )
    assert process.returncode == 0, process.stderr[-2000:]
    return read_outputs(out)


def test_the_win64_dlls_of_the_three_standards_agree(build, tmp_path):
    """Under Wine the three DLLs share one C runtime: the 2.0 and 3.0 DLLs give the 1.0 DLL's
    outputs to the last bit, and agree with the Linux libraries as the 1.0 DLL does (the same
    mode and point at every step, real outputs within 1e-12 relative)."""
    if not os.path.isfile(os.path.join(build, "win64", "fmi", "fmi2", "Quillmere.dll")):
        pytest.skip("the win64 DLLs were not built: configure %s with QUILLMERE_WIN64" % build)
    if shutil.which("wine64") is None and shutil.which("wine") is None:
        pytest.skip("Wine is not installed (Debian: apt-get install wine64)")
    table = tmp_path / "inputs.csv"
    support.write_runner_table(design_day_inputs(), table)
    reference = run_windows(build, table, tmp_path / "fmi1.csv")
    linux = three_fmus.drive(
        three_fmus.fmu_of(build, "1.0"), design_day_inputs(), np.full(len(reference), STEP)
    )
    for version in ("2.0", "3.0"):
        got = run_newer_windows(build, version, table, tmp_path / ("%s.csv" % version))
        assert got.shape == reference.shape and len(got) > 0
        same = got[:, 1:].view(np.uint64) == reference[:, 1:].view(np.uint64)
        difference = relative_difference(got[:, 1:], linux)
        record(
            build,
            "win64 FMI %s DLL against the FMI 1.0 DLL, design day: %d steps, %d of %d output"
            " values bit-identical; against linux64, largest relative difference %.3g"
            % (version, len(got), same.sum(), same.size, difference.max()),
        )
        assert same.all()
        mode = support.OUTPUTS.index("FMUmode") + 1
        assert (got[:, mode] == linux[:, mode - 1]).all()
        assert difference.max() <= 1e-12


# ---- each standard's own rules ----------------------------------------------------------


class Recorder:
    def __init__(self):
        self.records = []  # (status, category, message)


def instantiate_recording(fmu, unzip_dir, version, recorder):
    """The slave instantiated with a logger that keeps every report, not initialised."""
    description = read_model_description(fmu)
    arguments = {
        "guid": description.guid,
        "unzipDirectory": unzip_dir,
        "modelIdentifier": "Quillmere",
        "instanceName": "rules",
    }
    decode = lambda text: None if text is None else text.decode("utf-8", "replace")
    if version == "2.0":
        from fmpy.fmi1 import calloc, free
        from fmpy.fmi2 import (
            FMU2Slave,
            fmi2CallbackAllocateMemoryTYPE,
            fmi2CallbackFreeMemoryTYPE,
            fmi2CallbackFunctions,
            fmi2CallbackLoggerTYPE,
        )
        from fmpy.logging import addLoggerProxy

        slave = FMU2Slave(**arguments)
        callbacks = fmi2CallbackFunctions()
        callbacks.logger = fmi2CallbackLoggerTYPE(
            lambda env, name, status, category, message: recorder.records.append(
                (status, decode(category), decode(message))
            )
        )
        callbacks.allocateMemory = fmi2CallbackAllocateMemoryTYPE(calloc)
        callbacks.freeMemory = fmi2CallbackFreeMemoryTYPE(free)
        addLoggerProxy(ctypes.byref(callbacks))
        slave.instantiate(callbacks=callbacks)
        slave.keep = callbacks
        return slave
    from fmpy.fmi3 import FMU3Slave, fmi3LogMessageCallback

    slave = FMU3Slave(**arguments)
    callback = fmi3LogMessageCallback(
        lambda env, status, category, message: recorder.records.append(
            (status, decode(category), decode(message))
        )
    )
    slave.instantiate(logMessage=callback)
    slave.keep = callback
    return slave


def initialize(slave, version):
    if version == "2.0":
        slave.setupExperiment(startTime=0.0)
        slave.enterInitializationMode()
    else:
        slave.enterInitializationMode(startTime=0.0)
    slave.exitInitializationMode()


def accessors(slave, version):
    if version == "2.0":
        return slave.setReal, slave.getReal
    return slave.setFloat64, slave.getFloat64


REFS = {
    name: i
    for i, name in enumerate(
        [
            "decayState",
            "decayStateDerivative",
            "decayCoefficient",
            *support.INPUTS[:5],
            *support.OUTPUTS,
            *support.INPUTS[5:],
        ]
    )
}
FULL_MODEL = [REFS["SimplifiedModelSwitch"], REFS["SizingMethod"], REFS["SystemSize"]]
PREFIX = {"2.0": "fmi2", "3.0": "fmi3"}


def expect_error(call):
    from fmpy.fmi1 import FMICallException

    with pytest.raises(FMICallException) as raised:
        call()
    return raised.value.status


@pytest.fixture(params=["2.0", "3.0"])
def rules(request, build, tmp_path):
    version = request.param
    fmu = three_fmus.fmu_of(build, version)
    recorder = Recorder()
    unzip_dir = extract(fmu, unzipdir=str(tmp_path / "unit"))
    with support.console():
        slave = instantiate_recording(fmu, unzip_dir, version, recorder)
        yield version, slave, recorder
        slave.freeInstance()  # in any state, as both standards allow


def full_model_step(slave, version, time=0.0):
    set_real, get_real = accessors(slave, version)
    set_real(FULL_MODEL, [0.0, 1.0, 7.0])
    set_real([REFS["SensibleLoad"]], [-40000.0])
    slave.doStep(time, STEP)
    return get_real([REFS["FMUmode"], REFS["QSensible"]])


def test_an_input_reads_back_as_set(rules):
    version, slave, _ = rules
    initialize(slave, version)
    set_real, get_real = accessors(slave, version)
    assert get_real([REFS["OutdoorAirTemp"], REFS["SystemSize"]]) == [34.95, 10000.0]
    set_real([REFS["OutdoorAirTemp"]], [31.25])
    assert get_real([REFS["OutdoorAirTemp"]]) == [31.25]


# Calls the standard refuses, each in a state where it is not allowed (or never offered): the
# report names the function and the fault, and the instance takes nothing but reset and free
# afterwards (a getter still answers).
REFUSED = {
    "step before initialisation": (
        lambda s, v: s.doStep(0.0, STEP),
        "%sDoStep: Illegal call sequence.",
    ),
    "FMU state": (
        lambda s, v: s.getFMUState() if v == "3.0" else s.getFMUstate(),
        '%sGetFMUstate: This unit keeps no FMU state: canGetAndSetFMUstate="false".',
    ),
    "unknown value reference": (
        lambda s, v: accessors(s, v)[0]([99], [1.0]),
        "%sSet%s: Illegal value reference 99.",
    ),
}


@pytest.mark.parametrize("case", sorted(REFUSED))
def test_a_refused_call_leaves_the_instance_unusable_until_reset(rules, case):
    version, slave, recorder = rules
    call, text = REFUSED[case]
    if case != "step before initialisation":
        initialize(slave, version)
    assert expect_error(lambda: call(slave, version)) == 3
    prefix = PREFIX[version]
    if case == "unknown value reference":
        expected = text % (prefix, "Real" if version == "2.0" else "Float64")
    else:
        expected = text % prefix
        if version == "3.0":
            expected = expected.replace("FMUstate", "FMUState")
    assert (3, "logStatusError", expected) in recorder.records
    set_real, get_real = accessors(slave, version)
    # In the error state: setters and steps refused, getters answer.
    assert expect_error(lambda: set_real([REFS["SensibleLoad"]], [-1.0])) == 3
    assert expect_error(lambda: slave.doStep(0.0, STEP)) == 3
    assert get_real([REFS["decayCoefficient"]]) == [1.0]
    slave.reset()
    initialize(slave, version)
    mode, q_sensible = full_model_step(slave, version)
    assert mode >= 0.0 and q_sensible < 0.0


def test_reset_after_terminate_builds_the_unit_anew(rules):
    version, slave, _ = rules
    initialize(slave, version)
    first = full_model_step(slave, version)
    slave.terminate()  # the unit model goes with it
    slave.reset()
    initialize(slave, version)
    assert full_model_step(slave, version) == first
    assert first[0] >= 0.0


def test_warnings_carry_the_warning_status(rules):
    version, slave, recorder = rules
    initialize(slave, version)
    slave.doStep(0.0, STEP)
    values = (ctypes.c_double * 1)(7.0)
    refs = (ctypes.c_uint32 * 1)(REFS["QSensible"])
    orders = (ctypes.c_int32 * 1)(1)
    if version == "2.0":
        status = slave.fmi2GetRealOutputDerivatives(slave.component, refs, 1, orders, values)
        name = "fmi2GetRealOutputDerivatives"
    else:
        status = slave.fmi3GetOutputDerivatives(slave.component, refs, 1, orders, values, 1)
        name = "fmi3GetOutputDerivatives"
    assert status == 1 and values[0] == 0.0
    warnings = [r for r in recorder.records if r[1] == "logStatusWarning"]
    assert len(warnings) == 1 and warnings[0][0] == 1 and warnings[0][2].startswith(name)


def test_fmi2_status_queries_discard_and_keep_the_instance(build, tmp_path):
    fmu = three_fmus.fmu_of(build, "2.0")
    recorder = Recorder()
    unzip_dir = extract(fmu, unzipdir=str(tmp_path / "unit"))
    with support.console():
        slave = instantiate_recording(fmu, unzip_dir, "2.0", recorder)
        try:
            initialize(slave, "2.0")
            slave.doStep(0.0, STEP)
            value = ctypes.c_double(-1.0)
            # fmi2LastSuccessfulTime: defined only after a discarded step.
            status = expect_error(
                lambda: slave.fmi2GetRealStatus(slave.component, 2, ctypes.byref(value))
            )
            assert status == 2 and value.value == -1.0  # fmi2Discard, nothing written
            assert recorder.records[-1][:2] == (2, "logStatusDiscard")
            mode, _ = full_model_step(slave, "2.0", time=STEP)  # still stepping
            assert mode >= 0.0
        finally:
            slave.terminate()
            slave.freeInstance()


def test_fmi3_step_reports_the_time_it_reached(build, tmp_path):
    fmu = three_fmus.fmu_of(build, "3.0")
    recorder = Recorder()
    unzip_dir = extract(fmu, unzipdir=str(tmp_path / "unit"))
    with support.console():
        slave = instantiate_recording(fmu, unzip_dir, "3.0", recorder)
        try:
            initialize(slave, "3.0")
            assert slave.getFloat64([20]) == [0.0]  # the independent variable "time"
            event, terminate, early, last = slave.doStep(600.0, 450.0)
            assert (event, terminate, early, last) == (False, False, False, 1050.0)
            assert slave.getFloat64([20]) == [1050.0]
            # A model exchange instance is refused: the unit is co-simulation only.
            from fmpy.fmi3 import fmi3LogMessageCallback  # noqa: F401

            assert (
                slave.fmi3InstantiateModelExchange(
                    b"me", b"{x}", None, False, False, None, slave.keep
                )
                is None
            )
        finally:
            slave.terminate()
            slave.freeInstance()
