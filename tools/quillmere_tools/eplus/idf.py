"""EnergyPlus input files read as a list of objects, each with the line it starts on, and
written back.

An IDF object is a class name and its fields, separated by commas and ended by a semicolon;
"!" starts a comment to the end of the line. The reader keeps each object's fields as text
(stripped) and the line of its class name, so that messages can point at the object in the
user's file. The writer puts one field a line with the field names that `comments` gives.
epJSON models are converted to IDF first by EnergyPlus's own ConvertInputFormat
(installation.convert_epjson).
"""

from __future__ import annotations

from dataclasses import dataclass, field
from pathlib import Path
from typing import Iterable, Optional, Union

from quillmere_tools.input_error import InputError, located


@dataclass
class IdfObject:
    kind: str  # class name as written, e.g. "Zone"
    fields: list  # field texts after the class name, stripped
    line: int = 0  # line of the class name in the source file (0: added here)
    comments: list = field(default_factory=list)  # names shown beside the fields when written
    field_lines: list = field(default_factory=list)  # line of each field in the source (read only)

    @property
    def key(self) -> str:
        return self.kind.lower()

    def field(self, index: int) -> str:
        return self.fields[index] if index < len(self.fields) else ""

    @property
    def name(self) -> str:
        return self.field(0)


def parse_idf(text: str, path: Union[str, Path]) -> list:
    """The objects of an IDF text; InputError naming the file and line of an object left open."""
    objects = []
    current: list = []  # fields of the object being read, its class name first
    lines: list = []  # the line each of them starts on
    piece: list = []  # characters of the field being read
    piece_line = 0  # line where the field being read begins (0: nothing read yet)
    start_line = 0  # line where the object being read begins (0: none begun)
    for number, raw in enumerate(text.splitlines(), start=1):
        if raw.lstrip().startswith("##") and not start_line:
            directive = raw.strip().split()[0]
            raise located(
                path,
                "%s is an EP-Macro directive, which EnergyPlus does not read (EP-Macro expands "
                "it into a plain IDF before EnergyPlus runs); expand the model first (EPMacro, "
                "or put the included text in its place)" % directive,
                number,
            )
        for char in raw.split("!", 1)[0]:
            if char in ",;":
                current.append("".join(piece).strip())
                lines.append(piece_line or number)
                piece, piece_line = [], 0
                if char == ";":
                    kind, *fields = current
                    if not kind:
                        raise located(path, "an object without a class name", start_line or number)
                    objects.append(
                        IdfObject(kind, fields, start_line or number, field_lines=lines[1:])
                    )
                    current, lines, start_line = [], [], 0
            else:
                if not start_line and not char.isspace():
                    start_line = number
                if not piece_line and not char.isspace():
                    piece_line = number
                piece.append(char)
        piece.append(" ") if piece else None
    if current or "".join(piece).strip():
        what = current[0] if current else "".join(piece).strip()
        raise located(path, "object %r is not closed by a semicolon" % what, start_line)
    return objects


def read_idf(path: Path) -> list:
    try:
        text = path.read_text(encoding="latin-1")
    except OSError as error:
        raise located(path, "cannot be read: %s" % error.strerror) from None
    return parse_idf(text, path)


def format_object(obj: IdfObject) -> str:
    if not obj.fields:
        return "%s;\n" % obj.kind
    lines = ["%s," % obj.kind]
    for i, value in enumerate(obj.fields):
        end = ";" if i == len(obj.fields) - 1 else ","
        comment = obj.comments[i] if i < len(obj.comments) else ""
        text = "  %s%s" % (value, end)
        lines.append("%-44s !- %s" % (text, comment) if comment else text)
    return "\n".join(lines) + "\n"


def write_idf(objects: Iterable[IdfObject], path: Path, header: str = "") -> None:
    parts = [header] if header else []
    parts += [format_object(o) for o in objects]
    path.write_text("\n".join(parts), encoding="latin-1")


def of_kind(objects: Iterable[IdfObject], *kinds: str) -> list:
    wanted = {k.lower() for k in kinds}
    return [o for o in objects if o.key in wanted]


def find_named(objects: Iterable[IdfObject], kind: str, name: str) -> Optional[IdfObject]:
    for o in of_kind(objects, kind):
        if o.name.lower() == name.lower():
            return o
    return None


def make(kind: str, *pairs: tuple) -> IdfObject:
    """An object from (value, field name) pairs; numbers are written with repr."""
    values = [
        v if isinstance(v, str) else repr(float(v)) if isinstance(v, float) else str(v)
        for v, _ in pairs
    ]
    return IdfObject(kind, values, 0, [c for _, c in pairs])


def version_of(objects: list, path: Path) -> tuple:
    """(major, minor) of the model's Version object; InputError when there is none."""
    versions = of_kind(objects, "Version")
    if not versions:
        raise located(
            path,
            "has no Version object; EnergyPlus would read it as its own version. "
            "Add 'Version, 25.2;'",
        )
    text = versions[0].field(0)
    try:
        parts = [int(p) for p in text.split(".")[:2]]
    except ValueError:
        raise located(path, "Version %r is not a version number" % text, versions[0].line) from None
    return (parts[0], parts[1] if len(parts) > 1 else 0), versions[0].line


def check_version(objects: list, path: Path, wanted: tuple) -> None:
    (major, minor), line = version_of(objects, path)
    if (major, minor) > tuple(wanted[:2]):
        raise InputError(
            "%s:%d: the model is written for EnergyPlus %d.%d, newer than the %d.%d this command "
            "runs; this command needs EnergyPlus %d.%d input, and EnergyPlus has no transition "
            "to an older version (no downgrade exists): save the model as %d.%d from the tool "
            "that wrote it, or start from a %d.%d model"
            % ((path, line, major, minor) + tuple(wanted[:2]) * 4)
        )
    if (major, minor) != tuple(wanted[:2]):
        raise InputError(
            "%s:%d: the model is written for EnergyPlus %d.%d; this command runs EnergyPlus %d.%d, which "
            "reads only %d.%d models. Transition it first with EnergyPlus's IDFVersionUpdater (the "
            "Transition-V%d-%d-0-to-... programs of the full EnergyPlus %d.%d installation, in "
            "PreProcess/IDFVersionUpdater, applied one version after the other; the pinned package "
            "leaves them out)"
            % (
                path,
                line,
                major,
                minor,
                wanted[0],
                wanted[1],
                wanted[0],
                wanted[1],
                major,
                minor,
                wanted[0],
                wanted[1],
            )
        )


def zone_equipment(objects: list, zone: str) -> tuple:
    """(ZoneHVAC:EquipmentConnections, its ZoneHVAC:EquipmentList, [(type, name), ...]) of a zone."""
    connections = next(
        (
            o
            for o in of_kind(objects, "ZoneHVAC:EquipmentConnections")
            if o.field(0).lower() == zone.lower()
        ),
        None,
    )
    if connections is None:
        return None, None, []
    equipment_list = find_named(objects, "ZoneHVAC:EquipmentList", connections.field(1))
    items = []
    if equipment_list is not None:
        fields = equipment_list.fields[2:]
        for i in range(0, len(fields) - 1, 6):
            if fields[i]:
                items.append((fields[i], fields[i + 1]))
    return connections, equipment_list, items
