"""A zone's own HVAC taken out of the copy of a model, whole: its equipment and everything that
equipment owns, or the zone's own air loop with everything the loop and its terminal own.

What an object owns is found by following the names it gives other objects, as the data
dictionary types them (idd.py): a field of an object-list names another object, a node field
names a node. Starting from the zone's ZoneHVAC:EquipmentConnections, its equipment list and the
equipment in it (and, for a terminal of an air loop that serves only this zone, the loop and its
supply and return paths), the removal grows to fixpoint by two rules:

- an object named by a removed object goes too when every object that names it is removed
  (a coil, a fan, an outdoor-air mixer, a branch, a controller; a curve or schedule that only
  they used), and stays when anything kept still names it (the shared curves, schedules, the
  zone itself): nothing orphaned, nothing else touched;
- an object that names a removed object or a removed node (a set-point manager on the loop's
  nodes, the loop's Sizing:System, its outdoor-air node list, an Output:Variable of a removed
  key) goes too when everything it names of nodes is removed; otherwise the removal is refused
  with that object and the node it shares (it would act on equipment that is gone).

A terminal on an air loop that also serves other zones (a VAV zone) is taken off that loop: the
zone's equipment, its air distribution unit and terminal (and what only they own, a reheat coil)
go, its terminal's inlet leaves the loop's AirLoopHVAC:ZoneSplitter and its return node the
loop's AirLoopHVAC:ZoneMixer, and the loop keeps serving the other zones (EnergyPlus sizes the
loop on the zones it still serves). Plenums are refused, and so is anything of the loop that
acts on the zone itself (a set-point manager whose control zone it is), by the rules above. EMS sensors and actuators on removed objects are
refused before EnergyPlus runs, naming the program line that uses them.
"""

from __future__ import annotations

import re
from dataclasses import dataclass, field
from pathlib import Path

from quillmere_tools.eplus import idf
from quillmere_tools.eplus.idd import Dictionary
from quillmere_tools.eplus.idf import IdfObject
from quillmere_tools.input_error import InputError, located

# Kinds that are never removed with a zone's HVAC even when nothing else names them: the
# building and its zones, and EnergyPlus's singletons.
NEVER_REMOVED = {
    "zone",
    "zonelist",
    "space",
    "spacelist",
    "building",
    "version",
    "simulationcontrol",
    "timestep",
    "runperiod",
    "site:location",
}
TERMINAL_HOLDERS = ("ZoneHVAC:AirDistributionUnit",)
SPLITTERS = ("AirLoopHVAC:ZoneSplitter", "AirLoopHVAC:SupplyPlenum")
MIXERS = ("AirLoopHVAC:ZoneMixer", "AirLoopHVAC:ReturnPlenum")
OUTPUT_KINDS = ("output:variable", "output:meter", "output:meter:meterfileonly")
EMS_REFERENCES = {
    # kind: (index of the Erl name, index of the component or key it acts on)
    "energymanagementsystem:sensor": (0, 1),
    "energymanagementsystem:actuator": (0, 1),
}
EMS_CODE = ("EnergyManagementSystem:Program", "EnergyManagementSystem:Subroutine")


@dataclass
class Removal:
    removed: list  # the objects taken out, in the model's order
    zone: str
    loop: str = ""  # the zone's own air loop taken out with it ("" when none)
    notes: list = field(default_factory=list)


class _Graph:
    """Which object names which, by the data dictionary's field types."""

    def __init__(self, objects: list, dictionary: Dictionary):
        self.objects = objects
        self.dictionary = dictionary
        self.by_name: dict = {}  # lower-case name -> objects that carry it as a reference
        for o in objects:
            kind = dictionary.kind(o.kind)
            if kind and kind.fields and kind.fields[0].references and o.name:
                self.by_name.setdefault(o.name.lower(), []).append(
                    (o, set(kind.fields[0].references))
                )
        self.node_lists = {o.name.lower(): o for o in idf.of_kind(objects, "NodeList") if o.name}
        self.names_of: dict = {}  # id(object) -> [object it names]
        self.nodes_of: dict = {}  # id(object) -> {lower-case node names}
        self.named_by: dict = {}  # id(object) -> [objects naming it]
        self.users_of_node: dict = {}  # node -> [objects with it in a node field]
        for o in objects:
            names, nodes = self._references(o)
            self.names_of[id(o)] = names
            self.nodes_of[id(o)] = nodes
            for target in names:
                self.named_by.setdefault(id(target), []).append(o)
            for node in nodes:
                self.users_of_node.setdefault(node, []).append(o)

    def _references(self, o: IdfObject) -> tuple:
        kind = self.dictionary.kind(o.kind)
        names, nodes = [], set()
        if kind is None:
            return names, nodes
        for i, value in enumerate(o.fields):
            if not value:
                continue
            f = kind.field_kind(i)
            if f is None:
                continue
            if f.node:
                nodes.add(value.lower())
                listed = self.node_lists.get(value.lower())
                if listed is not None and listed is not o:
                    names.append(listed)
            elif f.object_lists and not (i == 0 and f.references):
                for target, lists in self.by_name.get(value.lower(), []):
                    if target is not o and lists & set(f.object_lists) and target not in names:
                        names.append(target)
        return names, nodes


def _terminal_of(objects: list, holder: IdfObject) -> IdfObject:
    return idf.find_named(objects, holder.field(2), holder.field(3)) if holder.field(3) else None


def _loop_of_terminal(objects: list, graph: _Graph, terminal: IdfObject) -> tuple:
    """(AirLoopHVAC, supply path, splitter, the splitter's outlets) that feed the terminal's
    inlet node; Nones when no loop feeds it."""
    kind = graph.dictionary.kind(terminal.kind)
    inlet = ""
    for i, value in enumerate(terminal.fields):
        f = kind.field_kind(i) if kind else None
        if f is not None and f.node and "inlet" in f.name.lower():
            inlet = value.lower()
            break
    for splitter in idf.of_kind(objects, *SPLITTERS):
        outlets = [v.lower() for v in splitter.fields[2:] if v]
        if inlet and inlet in outlets:
            path = next(
                (
                    p
                    for p in idf.of_kind(objects, "AirLoopHVAC:SupplyPath")
                    if splitter.name.lower() in [v.lower() for v in p.fields[2:]]
                ),
                None,
            )
            if path is None:
                return None, None, splitter, outlets
            loop = next(
                (
                    a
                    for a in idf.of_kind(objects, "AirLoopHVAC")
                    if path.field(1).lower() in [n.strip().lower() for n in [a.field(8)]]
                ),
                None,
            )
            return loop, path, splitter, outlets
    return None, None, None, []


def _return_path(objects: list, loop: IdfObject) -> IdfObject:
    outlet = loop.field(7).lower()
    return next(
        (p for p in idf.of_kind(objects, "AirLoopHVAC:ReturnPath") if p.field(1).lower() == outlet),
        None,
    )


def _describe(o: IdfObject, path: Path) -> str:
    return (
        "%s %r (%s:%d)" % (o.kind, o.name, path, o.line) if o.line else "%s %r" % (o.kind, o.name)
    )


def _zones_fed(objects: list, outlets: list, own: str) -> list:
    """The zones whose terminals take air from these splitter outlets (other than `own`)."""
    zones = []
    for holder in idf.of_kind(objects, *TERMINAL_HOLDERS):
        terminal = _terminal_of(objects, holder)
        if terminal is None:
            continue
        if any(v.lower() in outlets for v in terminal.fields if v):
            outlet = holder.field(1).lower()
            for c in idf.of_kind(objects, "ZoneHVAC:EquipmentConnections"):
                inlets = {c.field(2).lower()}
                listed = idf.find_named(objects, "NodeList", c.field(2))
                if listed is not None:
                    inlets |= {v.lower() for v in listed.fields[1:]}
                if outlet in inlets and c.field(0).lower() != own.lower():
                    zones.append(c.field(0))
    return zones


def remove_zone_hvac(objects: list, path: Path, zone: str, dictionary: Dictionary) -> tuple:
    """(objects kept, Removal) with the zone's HVAC taken out; InputError naming the object
    that prevents it."""
    connections, equipment_list, items = idf.zone_equipment(objects, zone)
    if connections is None:
        return objects, Removal([], zone)
    graph = _Graph(objects, dictionary)
    roots = [connections] + ([equipment_list] if equipment_list is not None else [])
    loop_name = ""
    edits: list = []  # (list object, the node taken out of it) of a shared loop's splitter, mixer
    shared = ""
    for kind, name in items:
        obj = idf.find_named(objects, kind, name)
        if obj is None:
            continue
        roots.append(obj)
        if obj.kind.lower() in {k.lower() for k in TERMINAL_HOLDERS}:
            terminal = _terminal_of(objects, obj)
            if terminal is None:
                continue
            loop, supply_path, splitter, outlets = _loop_of_terminal(objects, graph, terminal)
            if splitter is None:
                continue
            others = _zones_fed(objects, outlets, zone)
            if len(outlets) > 1 or others:
                edits += _off_shared_loop(
                    objects, path, zone, connections, loop, splitter, terminal, others, obj
                )
                shared = loop.name if loop is not None else splitter.name
                continue
            if loop is None:
                raise located(
                    path,
                    "zone %r: no AirLoopHVAC has the supply path %r of its terminal %r as its "
                    "demand side" % (zone, supply_path.name if supply_path else "?", terminal.name),
                    terminal.line,
                )
            loop_name = loop.name
            roots += [loop, supply_path]
            returned = _return_path(objects, loop)
            roots += [returned] if returned is not None else []
    removed = _closure(graph, roots, path, {id(o) for o, _ in edits})
    edited = {}
    for o, node in edits:
        copy = edited.get(id(o)) or IdfObject(o.kind, list(o.fields), o.line, list(o.comments))
        copy.fields = copy.fields[:2] + [f for f in copy.fields[2:] if f.lower() != node.lower()]
        edited[id(o)] = copy
    kept = [edited.get(id(o), o) for o in objects if id(o) not in removed]
    _check_ems(kept, [o for o in objects if id(o) in removed], graph, path)
    ordered = [o for o in objects if id(o) in removed]
    removal = Removal(ordered, zone, loop_name)
    if shared:
        removal.notes.append(
            "--replace-hvac: zone %r taken off air loop %r, which keeps serving its other zones"
            % (zone, shared)
        )
    for o in ordered:
        removal.notes.append("--replace-hvac: removed %s" % _describe(o, path))
    for o, node in edits:
        removal.notes.append(
            "--replace-hvac: removed node %r from the list of %s" % (node, _describe(o, path))
        )
    return kept, removal


def _off_shared_loop(
    objects: list,
    path: Path,
    zone: str,
    connections: IdfObject,
    loop,
    splitter: IdfObject,
    terminal: IdfObject,
    others: list,
    holder: IdfObject,
) -> list:
    """The edits that take a zone off an air loop that also serves other zones: its terminal's
    inlet out of the loop's zone splitter, its return node out of the loop's zone mixer (the
    terminal, its air distribution unit and what only they own go with the zone's equipment).
    Refused for plenums, whose lists are zones of their own."""
    if splitter.key != "airloophvac:zonesplitter":
        raise located(
            path,
            "zone %r takes its air from %s %r, which also serves %s; --replace-hvac takes a zone "
            "off a shared loop's AirLoopHVAC:ZoneSplitter and AirLoopHVAC:ZoneMixer only: take the "
            "zone off the loop in the model"
            % (zone, splitter.kind, splitter.name, ", ".join(repr(z) for z in others) or "others"),
            splitter.line,
        )
    inlet = next(
        (v for v in terminal.fields if v and v.lower() in [x.lower() for x in splitter.fields[2:]]),
        "",
    )
    edits = [(splitter, inlet)]
    returns = {connections.field(5).lower()} if connections.field(5) else set()
    listed = idf.find_named(objects, "NodeList", connections.field(5))
    if listed is not None:
        returns = {v.lower() for v in listed.fields[1:] if v}
    mixers = [
        m for m in idf.of_kind(objects, *MIXERS) if {v.lower() for v in m.fields[2:]} & returns
    ]
    for mixer in mixers:
        if mixer.key != "airloophvac:zonemixer":
            raise located(
                path,
                "zone %r returns its air through %s %r; --replace-hvac takes a zone off a shared "
                "loop's AirLoopHVAC:ZoneMixer only: take the zone off the loop in the model"
                % (zone, mixer.kind, mixer.name),
                mixer.line,
            )
        for node in [v for v in mixer.fields[2:] if v.lower() in returns]:
            edits.append((mixer, node))
    return edits


def _closure(graph: _Graph, roots: list, path: Path, edited: set = frozenset()) -> set:
    """The ids of every object that goes with the roots; `edited` are lists that lose an entry
    instead (a shared loop's splitter and mixer)."""
    removed = {id(o): o for o in roots}

    def removed_nodes() -> set:
        nodes = set()
        for o in removed.values():
            nodes |= graph.nodes_of[id(o)]
        return nodes

    def dependents(nodes: set) -> list:
        """(object, nodes of its own that are not removed) for every kept object that names a
        removed object or node."""
        found = []
        names = {x.name.lower() for x in removed.values() if x.name}
        for o in graph.objects:
            if id(o) in removed or o.key in NEVER_REMOVED or id(o) in edited:
                continue
            own_nodes = graph.nodes_of[id(o)]
            keyed = o.key in OUTPUT_KINDS and (o.field(0).lower() in nodes | names)
            if keyed or own_nodes & nodes or any(id(t) in removed for t in graph.names_of[id(o)]):
                found.append((o, own_nodes - nodes))
        return found

    while True:
        grown = True
        while grown:  # what removed objects name, when nothing kept names it
            grown = False
            for o in list(removed.values()):
                for target in graph.names_of[id(o)]:
                    if id(target) in removed or target.key in NEVER_REMOVED:
                        continue
                    if all(id(u) in removed for u in graph.named_by.get(id(target), [])):
                        removed[id(target)] = target
                        grown = True
        # what names removed objects or nodes and acts on nothing else
        added = [o for o, others in dependents(removed_nodes()) if not others]
        if not added:
            break
        for o in added:
            removed[id(o)] = o
    nodes = removed_nodes()
    for o, others in dependents(nodes):
        touched = sorted(graph.nodes_of[id(o)] & nodes)
        raise located(
            path,
            "--replace-hvac cannot take out the zone's HVAC: %s %r acts on %s of the removed "
            "equipment and also on %s, which stay; change or remove it in the model"
            % (
                o.kind,
                o.name,
                "node %r" % touched[0] if touched else "objects",
                ", ".join(repr(n) for n in sorted(others)),
            ),
            o.line,
        )
    return set(removed)


_TOKEN = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")


def _check_ems(kept: list, removed: list, graph: _Graph, path: Path) -> None:
    gone_names = {o.name.lower() for o in removed if o.name}
    gone_nodes = set()
    for o in removed:
        gone_nodes |= graph.nodes_of[id(o)]
    dangling = {}  # Erl name (lower) -> (object, what it acts on)
    for o in kept:
        spec = EMS_REFERENCES.get(o.key)
        if spec is None:
            continue
        target = o.field(spec[1]).lower()
        if target in gone_names or target in gone_nodes:
            dangling[o.field(spec[0]).lower()] = (o, o.field(spec[1]))
    if not dangling:
        return
    for program in idf.of_kind(kept, *EMS_CODE):
        for i, text in enumerate(program.fields[1:], start=1):
            for token in _TOKEN.findall(text):
                found = dangling.get(token.lower())
                if found is not None:
                    ems, target = found
                    line = program.field_lines[i] if i < len(program.field_lines) else program.line
                    raise InputError(
                        "%s:%d: %s %r line %d %r uses %s %r on %r, which --replace-hvac removes "
                        "with the zone's HVAC; remove or change the program first"
                        % (
                            path,
                            line,
                            program.kind,
                            program.name,
                            i,
                            text,
                            ems.kind,
                            ems.name,
                            target,
                        )
                    )
    ems, target = next(iter(dangling.values()))
    raise located(
        path,
        "%s %r acts on %r, which --replace-hvac removes with the zone's HVAC; remove it first"
        % (ems.kind, ems.name, target),
        ems.line,
    )
