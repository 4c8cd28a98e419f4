"""The unit's FMU as an archive: checked, read and unpacked without running anything."""

from __future__ import annotations

import zipfile
from dataclasses import dataclass
from pathlib import Path

import fmpy
from fmpy import read_model_description

from quillmere_tools.input_error import located

CONFIG_MEMBER = "resources/BrackwaterConfig/Config.csv"
UNIT_INPUTS = ("OutdoorAirTemp", "ReturnAirTemp", "OutdoorAirRelHum", "ReturnAirRelHum", "SensibleLoad",
               "SimplifiedModelSwitch", "SystemSize", "SizingMethod", "MinVentilationAir")
UNIT_OUTPUTS = ("QSensible", "QLatent", "SupplyAirMassFlow", "SupplyAirTemp", "SupplyAirRelHum",
                "VentilationAir", "FMUmode", "ElectricalPowerUse")


@dataclass(frozen=True)
class FmuFacts:
    guid: str
    model_identifier: str
    references: dict          # variable name -> value reference
    has_config: bool


def inspect_fmu(fmu: Path) -> FmuFacts:
    """Checks that the file is a co-simulation FMU of the unit with a binary for this platform."""
    if not fmu.is_file():
        raise located(fmu, "no such FMU (build it, or give --fmu)")
    if not zipfile.is_zipfile(fmu):
        raise located(fmu, "is not an FMU (not a zip archive)")
    try:
        with zipfile.ZipFile(fmu) as archive:
            names = set(archive.namelist())
    except (zipfile.BadZipFile, OSError) as error:
        raise located(fmu, "is not a readable zip archive (%s)" % error) from None
    if "modelDescription.xml" not in names:
        raise located(fmu, "is not an FMU: it has no modelDescription.xml")
    try:
        description = read_model_description(str(fmu), validate=False)
    except Exception as error:  # FMPy raises what lxml and its own parser raise
        raise located(fmu, "its modelDescription.xml cannot be read (%s)" % str(error).split("\n")[0][:100]) from None
    if description.coSimulation is None:
        raise located(fmu, "is not a co-simulation FMU")
    identifier = description.coSimulation.modelIdentifier
    binary = "binaries/%s/%s%s" % (fmpy.platform, identifier, fmpy.sharedLibraryExtension)
    if binary not in names:
        raise located(fmu, "has no binary for this platform (%s)" % binary)
    references = {v.name: v.valueReference for v in description.modelVariables}
    missing = [n for n in UNIT_INPUTS + UNIT_OUTPUTS if n not in references]
    if missing:
        raise located(fmu, "lacks the unit's variable(s) %s" % ", ".join(missing))
    return FmuFacts(description.guid, identifier, references, CONFIG_MEMBER in names)


def read_config_member(fmu: Path) -> bytes:
    with zipfile.ZipFile(fmu) as archive:
        return archive.read(CONFIG_MEMBER)


def unpack_fmu(fmu: Path, into: Path) -> Path:
    """Checks the FMU, unpacks it into the folder `into` (created) and returns that folder."""
    fmu = Path(fmu)
    inspect_fmu(fmu)
    into = Path(into)
    into.mkdir(parents=True, exist_ok=True)
    with zipfile.ZipFile(fmu) as archive:
        archive.extractall(into)   # zipfile drops absolute and '..' parts of member names
    return into
