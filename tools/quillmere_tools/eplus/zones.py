"""Several zones, each with a unit of its own, in one EnergyPlus run.

The objects that couple one zone (coupling.py, look_ahead.py) are all named "Quillmere...";
for the k-th of several zones the same objects are written with "Quillmere" + TAG (Z1, Z2, ...)
in every name and Erl variable, so no two zones share a name, an EMS variable or an FMU instance
(EnergyPlus refuses a second object of one name with "Duplicate name", and an FMU instance
name used twice as "Name conflicts with an existing global variable name"). A single zone keeps
the untagged names, as before.

Each zone's unit is its own FMU file, a copy of the unit's FMU named Quillmere_<TAG>.fmu:
EnergyPlus 25.2 unpacks every FMU import object into a folder of its own named after the FMU's
file (tmp-fmus/<file>_<instance>) and loads its library from there, so each copy is a library of
its own in the process, with its own unit model (the unit keeps one model per process and says
so with canBeInstantiatedOnlyOncePerProcess). The model identifier (and so the exported
functions' prefix) stays the unit's.

The results of the k-th zone are read through a view of the run's series in which its tagged
names read as the untagged ones (`zone_view`), so everything that reads a one-zone run reads
each zone of a several-zone run.
"""

from __future__ import annotations

import re
import shutil
from pathlib import Path

from quillmere_tools.eplus.idf import IdfObject
from quillmere_tools.eplus.simulate import Series

PREFIX = "Quillmere"
# "Quillmere" as the start of a name or an Erl variable (not inside another word).
_NAME = re.compile(r"(?<![A-Za-z0-9_])Quillmere(?=[A-Z ]|$)")
# The objects every zone's set has once, kept once (the first) in a several-zone run.
SINGLETONS = ("externalinterface",)


def tag(index: int) -> str:
    """The tag of the index-th (0-based) zone of several."""
    return "Z%d" % (index + 1)


def tagged(objects: list, zone_tag: str, keep: tuple = ()) -> list:
    """Copies of the objects with "Quillmere" + zone_tag in every name; the fields whose text is
    in `keep` (the FMU's file, a file name) are left as they are."""
    if not zone_tag:
        return list(objects)
    out = []
    for o in objects:
        fields = [f if f in keep else _NAME.sub(PREFIX + zone_tag, f) for f in o.fields]
        out.append(IdfObject(o.kind, fields, o.line, list(o.comments)))
    return out


def without_repeats(objects: list) -> list:
    """The objects with the singletons and identical Output:Variable objects kept once."""
    seen, out = set(), []
    for o in objects:
        if o.key in SINGLETONS or o.key == "output:variable":
            key = (o.key, tuple(f.lower() for f in o.fields))
            if key in seen:
                continue
            seen.add(key)
        out.append(o)
    return out


def fmu_copy(fmu: Path, zone_tag: str, folder: Path) -> Path:
    """The FMU file this zone's unit is loaded from: a copy of `fmu` named after the zone's tag
    (the FMU itself for a single zone)."""
    if not zone_tag:
        return fmu
    copy = folder / ("%s_%s.fmu" % (PREFIX, zone_tag))
    shutil.copyfile(fmu, copy)
    return copy


def zone_view(series: Series, zone_tag: str, tags: tuple) -> Series:
    """The series as a one-zone run of the zone tagged zone_tag would have it: its own tagged
    variables under the untagged names, the other zones' tagged ones left out."""
    if not zone_tag:
        return series
    own = (PREFIX + zone_tag).upper()
    others = [(PREFIX + t).upper() for t in tags if t != zone_tag]
    values = {}
    for (key, name), column in series.values.items():
        if any(_has(key.upper(), o) or _has(name.upper(), o) for o in others):
            continue
        values[(_untag(key, own).upper(), _untag(name, own))] = column
    return Series(series.times, series.step_s, values)


def _has(text: str, tagged_prefix: str) -> bool:
    return re.search(r"(?<![A-Z0-9_])%s(?=[A-Z ]|$)" % re.escape(tagged_prefix), text) is not None


def _untag(text: str, tagged_prefix: str) -> str:
    return re.sub(
        r"(?<![A-Za-z0-9_])%s(?=[A-Za-z ]|$)" % re.escape(tagged_prefix),
        PREFIX,
        text,
        flags=re.IGNORECASE,
    )
