"""What each field of an EnergyPlus class refers to, read from the installation's Energy+.idd.

The removal of a zone's HVAC follows the names objects give each other, and only the data
dictionary says which fields hold such names: a field of `\\type node` names a node (or a
NodeList), a field of `\\type object-list` names an object whose name field carries a matching
`\\reference`. Everything else (numbers, keywords, free text) is not followed. Classes whose
fields repeat (`\\extensible:N`) give the kind of a field past the listed ones from the last
listed group.
"""

from __future__ import annotations

import re
from dataclasses import dataclass, field
from functools import lru_cache
from pathlib import Path
from typing import Optional

_CLASS = re.compile(r"^([A-Za-z][A-Za-z0-9:_\-]*),\s*(?:!.*)?$")
_FIELD = re.compile(r"^\s*([AN])(\d+)\s*[,;]\s*\\field\s+(.*)$")
_EXTENSIBLE = re.compile(r"\\extensible:(\d+)")


@dataclass
class FieldKind:
    name: str
    node: bool = False
    object_lists: tuple = ()  # the reference lists a value of this field is looked up in
    references: tuple = ()  # the reference lists this field's value is registered under


@dataclass
class ClassKind:
    name: str
    fields: list = field(default_factory=list)
    extensible: int = 0  # size of the repeating group (0: none)
    first_extensible: int = -1  # index of the first field of the repeating group

    def field_kind(self, index: int) -> Optional[FieldKind]:
        if index < len(self.fields):
            return self.fields[index]
        if self.extensible <= 0 or self.first_extensible < 0 or not self.fields:
            return None
        last_group_start = len(self.fields) - self.extensible
        if last_group_start < self.first_extensible:
            return None
        offset = (index - last_group_start) % self.extensible
        return self.fields[last_group_start + offset]


@dataclass
class Dictionary:
    classes: dict  # lower-case class name -> ClassKind

    def kind(self, class_name: str) -> Optional[ClassKind]:
        return self.classes.get(class_name.lower())


def parse_idd(text: str) -> Dictionary:
    classes: dict = {}
    current: Optional[ClassKind] = None
    last: Optional[FieldKind] = None
    for raw in text.splitlines():
        line = raw.rstrip()
        if not line or line.lstrip().startswith("!"):
            continue
        match = _CLASS.match(line)
        if match and not line.startswith((" ", "\t", "\\")):
            current = ClassKind(match.group(1))
            classes[current.name.lower()] = current
            last = None
            continue
        if current is None:
            continue
        match = _FIELD.match(line)
        if match:
            last = FieldKind(match.group(3).strip())
            current.fields.append(last)
            continue
        stripped = line.strip()
        extensible = _EXTENSIBLE.search(stripped)
        if extensible and last is None:
            current.extensible = int(extensible.group(1))
            continue
        if last is None:
            continue
        if stripped.startswith("\\type") and stripped.split()[-1] == "node":
            last.node = True
        elif stripped.startswith("\\object-list"):
            last.object_lists += (stripped.split(None, 1)[1].strip().lower(),)
        elif stripped.startswith("\\reference") and not stripped.startswith("\\reference-"):
            last.references += (stripped.split(None, 1)[1].strip().lower(),)
        elif stripped.startswith("\\begin-extensible"):
            current.first_extensible = len(current.fields) - 1
    return Dictionary(classes)


@lru_cache(maxsize=4)
def read_idd(path: Path) -> Dictionary:
    return parse_idd(Path(path).read_text(encoding="latin-1"))
