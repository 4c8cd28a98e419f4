"""The unit's FMU as an archive: checked, read and unpacked without running anything.

Unpacking is bounded: the members' sizes as the archive states them may add up to at most
MAX_UNPACKED_BYTES, or the FMU is refused before anything is written, with the figures; zipfile
inflates no member past its stated size (a member that would is damaged: its checksum fails),
so the bound holds for every byte written. The unit's own FMU unpacks to about 1.5 MB; a member
of gigabytes (a damaged or hostile archive) would otherwise fill the disk of every process that
unpacks it: a run, and each worker of a sweep."""

from __future__ import annotations

import stat
import zipfile
import zlib
from dataclasses import dataclass
from pathlib import Path

import fmpy
from fmpy import read_model_description

from quillmere_tools.input_error import located
from quillmere_tools.unit import config_csv

CONFIG_MEMBER = "resources/BrackwaterConfig/Config.csv"
# The most an FMU may inflate to when unpacked, all its members together.
MAX_UNPACKED_BYTES = 256 * 1024 * 1024
UNIT_INPUTS = (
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
UNIT_OUTPUTS = (
    "QSensible",
    "QLatent",
    "SupplyAirMassFlow",
    "SupplyAirTemp",
    "SupplyAirRelHum",
    "VentilationAir",
    "FMUmode",
    "ElectricalPowerUse",
)


# The FMI versions the unit is built for: Quillmere.fmu, Quillmere-fmi2.fmu, Quillmere-fmi3.fmu.
FMI_VERSIONS = ("1.0", "2.0", "3.0")


@dataclass(frozen=True)
class FmuFacts:
    guid: str  # the instantiation token in FMI 3.0
    model_identifier: str
    references: dict  # variable name -> value reference
    has_config: bool
    fmi_version: str = "1.0"


def inspect_fmu(fmu: Path) -> FmuFacts:
    """Checks that the file is a co-simulation FMU of the unit with a binary for this platform."""
    if not fmu.is_file():
        raise located(fmu, "no such FMU (build it, or give --fmu)")
    if not zipfile.is_zipfile(fmu):
        raise located(fmu, "is not an FMU (not a zip archive)")
    try:
        with zipfile.ZipFile(fmu) as archive:
            members = archive.infolist()
    except (zipfile.BadZipFile, OSError) as error:
        raise located(fmu, "is not a readable zip archive (%s)" % error) from None
    _check_members(fmu, members)
    names = {member.filename for member in members}
    if "modelDescription.xml" not in names:
        raise located(fmu, "is not an FMU: it has no modelDescription.xml")
    try:
        description = read_model_description(str(fmu), validate=False)
    except Exception as error:  # FMPy raises what lxml and its own parser raise
        raise located(
            fmu, "its modelDescription.xml cannot be read (%s)" % str(error).split("\n")[0][:100]
        ) from None
    if description.fmiVersion not in FMI_VERSIONS:
        raise located(
            fmu, "is an FMI %s FMU; the unit comes as FMI 1.0, 2.0 or 3.0" % description.fmiVersion
        )
    if description.coSimulation is None:
        raise located(fmu, "is not a co-simulation FMU")
    identifier = description.coSimulation.modelIdentifier
    # FMI 3.0 names the platform folders by their triple (x86_64-linux), the others linux64.
    folder = fmpy.platform_tuple if description.fmiVersion == "3.0" else fmpy.platform
    binary = "binaries/%s/%s%s" % (folder, identifier, fmpy.sharedLibraryExtension)
    if binary not in names:
        raise located(fmu, "has no binary for this platform (%s)" % binary)
    references = {v.name: v.valueReference for v in description.modelVariables}
    missing = [n for n in UNIT_INPUTS + UNIT_OUTPUTS if n not in references]
    if missing:
        raise located(fmu, "lacks the unit's variable(s) %s" % ", ".join(missing))
    token = description.instantiationToken if description.fmiVersion == "3.0" else description.guid
    return FmuFacts(token, identifier, references, CONFIG_MEMBER in names, description.fmiVersion)


def _check_members(fmu: Path, members: list) -> None:
    """An FMU holds plain files and folders: a symbolic link (which zipfile would unpack as a
    file holding the link's target) or a name that is both a file and a folder cannot be
    unpacked as the FMU's maker meant."""
    files, folders = set(), set()
    for member in members:
        name = member.filename.rstrip("/")
        if stat.S_ISLNK(member.external_attr >> 16):
            raise located(
                fmu,
                "its member %s is a symbolic link; an FMU holds plain files and folders only"
                % name,
            )
        (folders if member.is_dir() else files).add(name)
        parts = name.split("/")
        folders.update("/".join(parts[:k]) for k in range(1, len(parts)))
    both = sorted(files & folders)
    if both:
        raise located(fmu, "its member %s is both a file and a folder" % both[0])
    total = sum(member.file_size for member in members)
    if total > MAX_UNPACKED_BYTES:
        largest = max(members, key=lambda member: member.file_size)
        raise located(
            fmu,
            "its members inflate to %s (%s alone %s), more than the %s an FMU may unpack to; "
            "it is not unpacked"
            % (
                size_text(total),
                largest.filename,
                size_text(largest.file_size),
                size_text(MAX_UNPACKED_BYTES),
            ),
        )


def size_text(size: int) -> str:
    """A size in bytes for a reader: '3.00 GiB (3221225472 bytes)', '256 MiB (268435456 bytes)'."""
    for unit, factor in (("GiB", 1 << 30), ("MiB", 1 << 20), ("KiB", 1 << 10)):
        if size >= factor:
            figure = size / factor
            shown = "%d" % figure if figure == int(figure) else "%.2f" % figure
            return "%s %s (%d bytes)" % (shown, unit, size)
    return "%d bytes" % size


def read_config_member(fmu: Path) -> bytes:
    """The FMU's Config.csv as the unit takes it: inflated no further than one byte past the
    most the unit reads (config_csv.MAX_FILE_BYTES), as config_csv.read_bytes reads a file, so
    that a member that inflates to gigabytes costs no more than one of a megabyte; the checker
    then judges a file cut there."""
    shown = "%s!%s" % (fmu, CONFIG_MEMBER)
    try:
        with zipfile.ZipFile(fmu) as archive:
            with archive.open(CONFIG_MEMBER) as stream:
                return _read_up_to(stream, config_csv.MAX_FILE_BYTES + 1)
    except (
        zipfile.BadZipFile,
        zlib.error,
        EOFError,
        NotImplementedError,
        OSError,
        KeyError,
    ) as error:
        raise located(
            shown, "cannot be read from the FMU (%s)" % (str(error) or type(error).__name__)
        ) from None


_CHUNK = 64 * 1024


def _read_up_to(stream, limit: int) -> bytes:
    chunks, size = [], 0
    while size < limit:
        chunk = stream.read(min(_CHUNK, limit - size))
        if not chunk:
            break
        chunks.append(chunk)
        size += len(chunk)
    return b"".join(chunks)


def unpack_fmu(fmu: Path, into: Path) -> Path:
    """Checks the FMU (its members' sizes among the checks), unpacks it into the folder `into`
    (created) and returns that folder."""
    fmu = Path(fmu)
    inspect_fmu(fmu)
    into = Path(into)
    try:
        into.mkdir(parents=True, exist_ok=True)
        with zipfile.ZipFile(fmu) as archive:
            archive.extractall(into)  # zipfile drops absolute and '..' parts of member names
    except (zipfile.BadZipFile, zlib.error, EOFError, NotImplementedError) as error:
        raise located(fmu, "cannot be unpacked: a member is damaged (%s)" % error) from None
    except OSError as error:
        raise located(
            fmu, "cannot be unpacked into %s (%s)" % (into, error.strerror or error)
        ) from None
    return into
