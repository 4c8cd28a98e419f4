"""Quillmere.fmu as FMPy sees it: the archive passes FMPy's validation, its model description
declares what the library implements, and the GUID written there is the one the library
accepts."""

import xml.etree.ElementTree as ElementTree
import zipfile

import pytest
from fmpy import extract, read_model_description
from fmpy.fmi1 import FMU1Slave
from fmpy.validation import validate_fmu

import fmpy_support as support

# The unit's interface: value reference -> (name, causality, start value or None). FMPy reads
# the FMI 1.0 causality "internal" as "local", its FMI 2.0 name.
VARIABLES = {
    0: ("decayState", "local", 1.0),
    1: ("decayStateDerivative", "local", None),
    2: ("decayCoefficient", "local", 1.0),
    3: ("OutdoorAirTemp", "input", 34.95),
    4: ("ReturnAirTemp", "input", 23.94039067),
    5: ("OutdoorAirRelHum", "input", 78.0),
    6: ("ReturnAirRelHum", "input", 38.0),
    7: ("SensibleLoad", "input", -80000.0),
    8: ("QSensible", "output", None),
    9: ("QLatent", "output", None),
    10: ("SupplyAirMassFlow", "output", None),
    11: ("SupplyAirTemp", "output", None),
    12: ("SupplyAirRelHum", "output", None),
    13: ("VentilationAir", "output", None),
    14: ("FMUmode", "output", None),
    15: ("ElectricalPowerUse", "output", None),
    16: ("SimplifiedModelSwitch", "input", 1.0),
    17: ("SystemSize", "input", 10000.0),
    18: ("SizingMethod", "input", 0.0),
    19: ("MinVentilationAir", "input", 0.1),
}


@pytest.fixture(scope="module")
def fmu():
    return support.fmu_in(support.build_dir())


@pytest.fixture(scope="module")
def description(fmu):
    return read_model_description(fmu)


@pytest.fixture(scope="module")
def unpacked(fmu, tmp_path_factory):
    return extract(fmu, unzipdir=str(tmp_path_factory.mktemp("unpacked")))


def test_fmpy_finds_no_problem_in_the_archive(fmu):
    assert validate_fmu(fmu) == []


def test_model_description_names_the_library(description):
    assert description.fmiVersion == "1.0"
    assert description.modelExchange is None
    assert description.coSimulation is not None
    assert description.coSimulation.modelIdentifier == "Quillmere"


def capabilities(fmu):
    # FMPy 0.3.25 reads no FMI 1.0 capabilities (its CoSimulation record keeps its defaults),
    # so they are read from the archive's model description itself.
    with zipfile.ZipFile(fmu) as archive:
        root = ElementTree.fromstring(archive.read("modelDescription.xml"))
    found = root.findall("./Implementation/CoSimulation_StandAlone/Capabilities")
    assert len(found) == 1
    return found[0].attrib


def test_model_description_declares_one_instance_per_process_and_no_interpolation(fmu):
    declared = capabilities(fmu)
    # One unit model per process: every instance of the library shares it.
    assert declared["canBeInstantiatedOnlyOncePerProcess"] == "true"
    # The step refuses nothing and the derivative functions only warn.
    assert declared["canInterpolateInputs"] == "false"
    assert declared["maxOutputDerivativeOrder"] == "0"
    assert declared["canRejectSteps"] == "false"


def test_model_description_declares_the_twenty_real_variables(description):
    variables = description.modelVariables
    assert len(variables) == 20
    declared = {v.valueReference: v for v in variables}
    assert sorted(declared) == list(range(20))
    for vr, (name, causality, start) in VARIABLES.items():
        v = declared[vr]
        assert (v.type, v.name, v.causality) == ("Real", name, causality), vr
        if start is None:
            assert v.start is None, name
        else:
            assert float(v.start) == start, name
    assert [vr for vr, v in declared.items() if v.causality == "input"] == [
        3,
        4,
        5,
        6,
        7,
        16,
        17,
        18,
        19,
    ]
    assert [vr for vr, v in declared.items() if v.causality == "output"] == list(range(8, 16))
    assert {v.name for v in variables if v.causality == "input"} == set(support.INPUTS)
    assert {v.name for v in variables if v.causality == "output"} == set(support.OUTPUTS)


def instantiate(unpacked, guid, logger, name):
    slave = FMU1Slave(
        guid=guid, unzipDirectory=unpacked, modelIdentifier="Quillmere", instanceName=name
    )
    with support.console() as text:
        slave.instantiate(functions=support.logging_callbacks(logger), loggingOn=False)
    return slave, text[0]


def test_the_library_accepts_the_guid_of_the_model_description(description, unpacked):
    logger = support.RecordingLogger()
    slave, console = instantiate(unpacked, description.guid, logger, "accepted")
    try:
        assert slave.component is not None
        assert logger.records == []
        assert support.OPEN_FAILED not in console
        with support.console():
            slave.initialize()
            slave.terminate()
    finally:
        slave.freeInstance()
    assert logger.records == []


def test_a_changed_guid_is_refused_with_the_report_that_names_both(description, unpacked):
    guid = description.guid
    changed = guid[:-2] + ("0" if guid[-2] != "0" else "1") + "}"
    logger = support.RecordingLogger()
    slave, _ = instantiate(unpacked, changed, logger, "refused")
    try:
        assert slave.component is None
    finally:
        slave.freeLibrary()
    assert logger.records == [
        (
            "refused",
            support.FMI_ERROR,
            "error",
            "fmiInstantiateSlave: Wrong GUID %s. Expected %s." % (changed, guid),
        )
    ]
