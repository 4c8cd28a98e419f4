"""Unit families: the same unit scaled to another design supply air flow.

The curves of a unit are written for its rated flow, the first SYSTEM_INPUTS number (kg/s):
curve inputs are the flow as a fraction X of the design flow and the outdoor-air fraction Y,
outputs 0 and 1 are the supply air's temperature and humidity, output 2 the electrical power
in W of the unit of that rated flow. `SystemSize` with `SizingMethod` 1 sets the design flow a
step runs with: every point's flow becomes SystemSize * X, so its sensible capacity grows with
SystemSize, but its power (curve output 2) does not. Pushing a unit to another SystemSize is
therefore a different unit that gets more cooling for the same power.

A geometric family keeps everything that depends on the fractions and makes everything
extensive proportional to the flow: scaled to design flow F, with s = F / rated flow, the
power curve of every mode (the third PERFRM_CRV row, all 28 coefficients) and the rated
capacity and power (SYSTEM_INPUTS numbers 2 and 3, kW at the rated flow) are multiplied by s,
the rated flow becomes F, and every other row is the same. Run at SystemSize F, the scaled unit
delivers s times the capacity of the original at SystemSize 7 with the same supply air, for s
times the power.

The scaled file says so in a note row whose key holds none of the unit's section words, so the
unit (and the checker) passes over it.
"""

from __future__ import annotations

import math
import shutil
import tempfile
import zipfile
from dataclasses import dataclass
from pathlib import Path
from typing import Optional

from quillmere_tools.input_error import InputError, located
from quillmere_tools.unit import checker as unit_checker
from quillmere_tools.unit import config_check
from quillmere_tools.unit import config_csv
from quillmere_tools.unit import fmu_archive

RATED_FLOW = 0  # SYSTEM_INPUTS: design supply air flow, kg/s at X = 1
RATED_FIGURES = (
    1,
    2,
)  # SYSTEM_INPUTS: rated sensible capacity and electrical power, kW at the rated flow
POWER_OUTPUT = 2  # curve output 2: electrical power, W
COEFFICIENTS = 28
NOTE_KEY = "NOTE"


@dataclass(frozen=True)
class ScaledUnit:
    text: str  # the scaled Config.csv
    rated_flow: float  # kg/s, of the unit it was made from
    design_flow: float  # kg/s, of the scaled unit
    scale: float  # design_flow / rated_flow


def rated_flow(unit: config_csv.UnitConfig, shown: Path) -> float:
    """The unit's rated flow (kg/s); InputError when the first SYSTEM_INPUTS number is none."""
    if not unit.system_inputs:
        raise located(shown, "has no SYSTEM_INPUTS row: its rated flow is unknown")
    flow = float(unit.system_inputs[RATED_FLOW])
    if not (flow > 0.0 and math.isfinite(flow)):
        raise located(
            shown,
            "the rated flow (first SYSTEM_INPUTS number) is %g, not a flow above 0 kg/s" % flow,
        )
    return flow


def read_unit(data: bytes, shown: Path) -> config_csv.UnitConfig:
    """A Config.csv's rows from its bytes, read by the one reader; InputError naming `shown`."""
    with tempfile.TemporaryDirectory(prefix="quillmere-family-") as folder:
        path = Path(folder) / "Config.csv"
        path.write_bytes(data)
        try:
            return config_csv.read_config(path)
        except (ValueError, UnicodeDecodeError) as error:
            raise located(
                shown, "cannot be scaled: every number must be a plain decimal (%s)" % error
            ) from None


def scale_config(data: bytes, design_flow: float, shown: Path) -> ScaledUnit:
    """The Config.csv (bytes) of the same unit scaled to `design_flow` kg/s."""
    if not (design_flow > 0.0 and math.isfinite(design_flow)):
        raise InputError(
            "the design flow of a scaled unit must be above 0 kg/s, not %g" % design_flow
        )
    unit = read_unit(data, shown)
    rated = rated_flow(unit, shown)
    modes = len(unit.regions_x)
    if (
        not modes
        or len(unit.regions_y) != modes
        or len(unit.curves) != 3 * modes
        or len(unit.limits) != modes
    ):
        raise located(
            shown,
            "cannot be scaled: it has %d OP_CON X rows, %d Y rows, %d PERFRM_CRV rows and %d "
            "ENV_CON rows; a unit of N modes has N, N, 3N and N"
            % (modes, len(unit.regions_y), len(unit.curves), len(unit.limits)),
        )
    if any(len(row) < COEFFICIENTS for row in unit.curves[POWER_OUTPUT::3]):
        raise located(
            shown,
            "cannot be scaled: a power curve row has fewer than %d coefficients" % COEFFICIENTS,
        )
    scale = design_flow / rated
    system = list(unit.system_inputs)
    system[RATED_FLOW] = design_flow
    for index in RATED_FIGURES:
        if index < len(system):
            system[index] = system[index] * scale
    curves = []
    for mode in range(modes):
        rows = [list(unit.curves[3 * mode + output]) for output in range(3)]
        power = rows[POWER_OUTPUT]
        rows[POWER_OUTPUT] = [c * scale for c in power[:COEFFICIENTS]] + power[COEFFICIENTS:]
        curves.append(rows)
    note = (
        "the unit of rated flow %r kg/s scaled to %r kg/s: power curves (PERFRM_CRV_<mode>_2) and the "
        "rated capacity and power x %r; every other number unchanged" % (rated, design_flow, scale)
    )
    with tempfile.TemporaryDirectory(prefix="quillmere-family-") as folder:
        text = config_csv.write_config(
            Path(folder) / "Config.csv",
            system,
            unit.mode_names,
            curves,
            list(zip(unit.regions_x, unit.regions_y)),
            unit.limits,
            notes=[(NOTE_KEY, "Scaled unit", note)],
        )
    return ScaledUnit(text, rated, design_flow, scale)


def read_source(source: Path) -> tuple[bytes, Path, bool]:
    """(Config.csv bytes, the name to show, whether the source is an FMU)."""
    source = Path(source)
    if source.is_dir():
        raise located(source, "is a folder; give a Config.csv or an FMU")
    if not source.is_file():
        raise located(source, "no such file")
    if zipfile.is_zipfile(source):
        facts = fmu_archive.inspect_fmu(source)
        if not facts.has_config:
            raise located(source, "has no %s to scale" % fmu_archive.CONFIG_MEMBER)
        return (
            fmu_archive.read_config_member(source),
            Path("%s!%s" % (source, fmu_archive.CONFIG_MEMBER)),
            True,
        )
    return source.read_bytes(), source, False


def write_scaled_fmu(source: Path, scaled_text: str, out: Path) -> None:
    """A copy of the FMU `source` with its Config.csv replaced: every other member byte for byte,
    in the same order and with the same compression. Written under a temporary name and renamed,
    so `out` is whole or untouched."""
    out = Path(out)
    temporary = out.with_name(out.name + ".partial")
    try:
        with zipfile.ZipFile(source) as original, zipfile.ZipFile(temporary, "w") as copy:
            for member in original.infolist():
                if member.filename == fmu_archive.CONFIG_MEMBER:
                    copy.writestr(member, scaled_text.encode("ascii"))
                else:
                    with original.open(member) as data, copy.open(member, "w") as target:
                        shutil.copyfileobj(data, target)
        temporary.replace(out)
    finally:
        temporary.unlink(missing_ok=True)


def write_scaled_config(scaled_text: str, out: Path) -> None:
    out = Path(out)
    temporary = out.with_name(out.name + ".partial")
    try:
        temporary.write_text(scaled_text, encoding="ascii", newline="\n")
        temporary.replace(out)
    finally:
        temporary.unlink(missing_ok=True)


def scale(
    source: Path, design_flow: float, out: Path, checker: Optional[Path] = None
) -> ScaledUnit:
    """Checks the source, writes the scaled unit to `out` and returns it.

    The source (a Config.csv or an FMU) is judged by the configuration checker `checker`, else
    the one unit/checker.py finds; an error it finds raises InputError with its line, and where
    there is no checker the source is scaled unchecked. `design_flow` is the scaled unit's
    design supply air flow, kg/s. Nothing is written on an error."""
    data, shown, is_fmu = read_source(source)
    try:  # a name the file system cannot take (too long) fails here already
        is_folder, has_folder = out.is_dir(), out.parent.is_dir()
    except OSError as error:
        raise located(out, "cannot write it: %s" % (error.strerror or error)) from None
    if is_folder:
        raise located(out, "is a folder; --out names the file to write")
    if not has_folder:
        raise located(out, "its folder does not exist")
    found = unit_checker.find_checker(checker)
    with tempfile.TemporaryDirectory(prefix="quillmere-scale-") as folder:
        copy = Path(folder) / "Config.csv"
        copy.write_bytes(data)
        config_check.check_config(copy, data, shown, found)
    scaled = scale_config(data, design_flow, shown)
    try:
        if is_fmu:
            write_scaled_fmu(source, scaled.text, out)
        else:
            write_scaled_config(scaled.text, out)
    except OSError as error:
        raise located(out, "cannot write it: %s" % (error.strerror or error)) from None
    return scaled
