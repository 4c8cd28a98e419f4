"""The sweep file: one base run and the parameters to vary, expanded into cases.

A sweep file is TOML:

    [base]                          # the run every case starts from (the run command's options)
    fmu = "Quillmere.fmu"           # --fmu wins; without either, as --fmu defaults
    weather = "greensboro"
    period = "jul"
    step_s = 300
    design_flow_kg_s = 7.0
    [base.zone]                     # zone options (may also stand bare in [base])
    setpoint_c = 24.0

    [vary]                          # lists: every combination (full factorial), first slowest
    unit_flow_kg_s = [5, 6, 7, 8]
    setpoint_c = [23, 24, 25, 26]

    [cases]                         # and/or an explicit table: one case per row
    table = "cases.csv"             # header: parameter names; an empty cell keeps the base value

With both [vary] and [cases], every table row is combined with every combination of the lists.
A parameter is any field of the run options (`weather`, `period`, `step_s`, `config`,
`unit_flow_kg_s` (the unit scaled to that design flow), `design_flow_kg_s` (the unit pushed to
that flow, its power unchanged), `min_outdoor_air_kg_s`, `compressor_modes`) or of the zone
options (`setpoint_c`, `sensible_gain_w`, ..., also written `zone.setpoint_c`); the FMU and the
configuration checker are the same for the whole sweep. Relative paths (`fmu`, `config`,
`checker`, a weather file) are taken from the folder of the file that names them: the sweep
file, or the case table.

A sweep file whose [base] names `energyplus_model` sweeps coupled EnergyPlus runs instead; its
parameters are quillmere-eplus's options (`weather`, `period`, `steps_per_hour`,
`unit_flow_kg_s` = "sized" or a flow, `peers`, `kp_w_per_k`, `ti_s`, `look_ahead_steps`, ...;
see eplus_cases.py and docs/sweeps.md).
"""

from __future__ import annotations

import csv
import dataclasses
import itertools
import os
import re
import tomllib
from pathlib import Path
from typing import Any

from quillmere_tools.run.engine import RunOptions, ZoneOptions, check_options
from quillmere_tools.input_error import InputError, OptionError
from quillmere_tools.run.weather import NAMED_SOURCES

PATH_FIELDS = ("fmu", "config", "checker")
# A weather value is one of the run engine's named sources, else a file path.
NAME_OR_PATH_FIELDS = ("weather",)
TEXT_FIELDS = ("period",)
MODE_LIST_FIELDS = ("compressor_modes",)
FIXED_FIELDS = ("fmu", "checker")
TOP_LEVEL_TABLES = ("base", "vary", "cases")


class SweepFileError(InputError):
    """Bad sweep input; the message names the file (and line where there is one)."""


@dataclasses.dataclass(frozen=True)
class Case:
    """One run of the sweep: `number` counts from 1 in expansion order; `values` are what the
    run options get, `labels` the same values as text for the results (as the user wrote
    them: numbers in their shortest exact form, paths as given)."""

    number: int
    names: tuple[str, ...]
    values: tuple[Any, ...]
    labels: tuple[str, ...]

    def key(self) -> tuple[str, ...]:
        """What identifies the case across runs of the same sweep (for resuming)."""
        return self.labels


@dataclasses.dataclass(frozen=True)
class Sweep:
    path: Path
    base: Any  # the run options every case starts from (EnergyPlus cases: an EnergyPlusBase)
    parameter_names: tuple[str, ...]
    cases: tuple[Case, ...]
    energyplus: bool = False  # the cases are coupled runs of an EnergyPlus model (eplus_cases.py)


@dataclasses.dataclass(frozen=True)
class _Field:
    name: str  # the parameter's name in the sweep and the results
    zone: bool  # a field of the zone options
    kind: str  # "number", "flag", "modes", "text", "path", "name_or_path"; eplus_cases.py's
    energyplus: bool = False  # a field of an EnergyPlus case: eplus_cases.py checks its values


def _fields() -> dict[str, _Field]:
    def kind(field):
        if field.name in PATH_FIELDS:
            return "path"
        if field.name in NAME_OR_PATH_FIELDS:
            return "name_or_path"
        if field.name in MODE_LIST_FIELDS:
            return "modes"
        if isinstance(field.default, bool):
            return "flag"
        if field.name in TEXT_FIELDS or isinstance(field.default, str):
            return "text"
        return "number"

    known = {}
    for field in dataclasses.fields(ZoneOptions):
        known[field.name] = _Field(field.name, True, kind(field))
    for field in dataclasses.fields(RunOptions):
        if field.name != "zone":
            known[field.name] = _Field(field.name, False, kind(field))
    return known


def _energyplus_fields() -> dict[str, _Field]:
    from quillmere_tools.sweep import eplus_cases

    numbers = ("number", "positive", "share")
    return {
        name: _Field(name, False, "number" if kind in numbers else kind, True)
        for name, (kind, _) in eplus_cases.FIELDS.items()
    }


def _energyplus_kind(field: _Field) -> str:
    from quillmere_tools.sweep import eplus_cases

    return eplus_cases.FIELDS[field.name][0]


def _line_of(text: str, key: str, after: int = 0) -> int | None:
    """The line (from 1) where `key` is assigned, at or after line `after`; None if not found."""
    pattern = re.compile(r'^\s*(?:"?%s"?|%s)\s*=' % (re.escape(key), re.escape(key.split(".")[-1])))
    for number, line in enumerate(text.splitlines(), start=1):
        if number >= after and pattern.match(line):
            return number
    return None


def _table_line(text: str, table: str) -> int:
    pattern = re.compile(r"^\s*\[\s*%s\s*\]" % re.escape(table))
    for number, line in enumerate(text.splitlines(), start=1):
        if pattern.match(line):
            return number
    return 1


class _Reader:
    def __init__(self, path: Path, text: str, known: dict[str, _Field]):
        self.path = path
        self.text = text
        self.known = known

    def fail(
        self, message: str, key: str | None = None, table: str | None = None
    ) -> SweepFileError:
        line = None
        if key is not None:
            line = _line_of(self.text, key, _table_line(self.text, table) if table else 0)
        elif table is not None:
            line = _table_line(self.text, table)
        where = "%s:%d" % (self.path, line) if line else str(self.path)
        return SweepFileError("%s: %s" % (where, message))

    def field(self, name: str, table: str) -> _Field:
        bare = name[len("zone.") :] if name.startswith("zone.") else name
        field = self.known.get(bare)
        if field is None or (name.startswith("zone.") and not field.zone):
            raise self.fail(
                "unknown parameter %r (known: %s)" % (name, ", ".join(sorted(self.known))),
                key=name,
                table=table,
            )
        return field


def convert(field: _Field, raw: Any, folder: Path) -> tuple[Any, str]:
    """Returns (the run options' value, its label) of a raw TOML or CSV value; raises
    ValueError with a short reason."""
    if field.energyplus:
        from quillmere_tools.sweep import eplus_cases

        kind = _energyplus_kind(field)
        if kind in ("steps", "count", "flow", "names", "peers"):
            value, label = eplus_cases.convert(kind, field.name, raw)
            eplus_cases.check_value(field.name, kind, value)
            return value, label
        field = dataclasses.replace(field, energyplus=False)
        if field.kind == "name_or_path":
            if not isinstance(raw, str) or not raw.strip():
                raise ValueError("%s must be a non-empty text, not %r" % (field.name, raw))
            text = raw.strip()
            if text.lower() in eplus_cases.climates():
                return text.lower(), text
            return str(_absolute(folder / text)), text
        value, label = convert(
            dataclasses.replace(field, kind="text") if kind == "period" else field, raw, folder
        )
        eplus_cases.check_value(field.name, kind, value)
        return value, label
    if field.kind == "number":
        if isinstance(raw, bool):
            raise ValueError("%s must be a number, not %r" % (field.name, raw))
        if isinstance(raw, str):
            try:
                raw = float(raw.strip())
            except ValueError:
                raise ValueError("%s %r is not a number" % (field.name, raw)) from None
        if not isinstance(raw, (int, float)):
            raise ValueError("%s must be a number, not %r" % (field.name, raw))
        value = float(raw)
        return value, repr(value)
    if field.kind == "flag":
        if isinstance(raw, str) and raw.strip().lower() in ("true", "false"):
            raw = raw.strip().lower() == "true"
        if not isinstance(raw, bool):
            raise ValueError("%s must be true or false, not %r" % (field.name, raw))
        return raw, "true" if raw else "false"
    if field.kind == "modes":
        # a TOML list of mode numbers, or in a case table the numbers separated by spaces
        items = raw.split() if isinstance(raw, str) else raw
        if not isinstance(items, list) or not all(_whole(i) for i in items):
            raise ValueError("%s must be a list of mode numbers, not %r" % (field.name, raw))
        modes = tuple(int(i) for i in items)
        return modes, " ".join(str(m) for m in modes)
    if not isinstance(raw, str) or not raw.strip():
        raise ValueError("%s must be a non-empty text, not %r" % (field.name, raw))
    text = raw.strip()
    if field.kind == "path":
        return _absolute(folder / text), text
    if field.kind == "name_or_path":
        return (text if text in NAMED_SOURCES else str(_absolute(folder / text))), text
    return text, text


def _absolute(path: Path) -> Path:
    """From the current folder, with '..' taken out by name (links are left as they are)."""
    return Path(os.path.normpath(Path(path).absolute()))


def _whole(item: Any) -> bool:
    if isinstance(item, bool):
        return False
    if isinstance(item, int):
        return item >= 0
    return isinstance(item, str) and item.isdigit()


def _replace(
    options: RunOptions, assignments: dict[str, Any], known: dict[str, _Field]
) -> RunOptions:
    run = {n: v for n, v in assignments.items() if not known[n].zone}
    zone = {n: v for n, v in assignments.items() if known[n].zone}
    if zone:
        run["zone"] = dataclasses.replace(options.zone, **zone)
    return dataclasses.replace(options, **run)


def case_options(base: Any, case: Case, out: Path = Path(".")) -> Any:
    """The run options of one case: the base with the case's values put in (zone values into
    the zone options). EnergyPlus cases: the coupled run's options, writing into `out`."""
    if not isinstance(base, RunOptions):
        from quillmere_tools.sweep import eplus_cases

        chosen = [(n, v) for n, v in zip(case.names, case.values) if v is not None]
        return eplus_cases.case_options(
            base, tuple(n for n, _ in chosen), tuple(v for _, v in chosen), out
        )
    return _replace(base, dict(zip(case.names, case.values)), _fields())


def _read_table(
    path: Path, reader: _Reader, fixed_fields: tuple = FIXED_FIELDS
) -> tuple[list[str], list[list[tuple[Any, str] | None]], list[int]]:
    """An explicit case table: header of parameter names, one case per row; an empty cell
    keeps the base value (None). Also the line of each row."""
    try:
        with open(path, newline="", encoding="utf-8-sig") as stream:
            rows = list(csv.reader(stream))
    except OSError as error:
        raise SweepFileError(
            "%s: cannot read the case table: %s" % (path, error.strerror or error)
        ) from None
    except UnicodeDecodeError:
        raise SweepFileError("%s: the case table is not UTF-8 text" % path) from None
    rows = [
        (number, row)
        for number, row in enumerate(rows, start=1)
        if any(cell.strip() for cell in row)
    ]
    if not rows:
        raise SweepFileError("%s: the case table is empty" % path)
    header_line, header = rows[0]
    names = [cell.strip() for cell in header]
    table_reader = _Reader(path, "", reader.known)
    fields = []
    for name in names:
        if not name:
            raise SweepFileError("%s:%d: a column without a name" % (path, header_line))
        try:
            fields.append(table_reader.field(name, None))
        except SweepFileError:
            raise SweepFileError(
                "%s:%d: unknown parameter %r (known: %s)"
                % (path, header_line, name, ", ".join(sorted(reader.known)))
            ) from None
    if len(set(f.name for f in fields)) != len(fields):
        raise SweepFileError("%s:%d: a parameter is named twice" % (path, header_line))
    fixed = [f.name for f in fields if f.name in fixed_fields]
    if fixed:
        raise SweepFileError("%s:%d: %s" % (path, header_line, _fixed_text(fixed[0])))
    cases, lines = [], []
    for number, row in rows[1:]:
        lines.append(number)
        if len(row) != len(names):
            raise SweepFileError(
                "%s:%d: %d values for %d columns" % (path, number, len(row), len(names))
            )
        values = []
        for field, cell in zip(fields, row):
            if not cell.strip():
                values.append(None)
                continue
            try:
                values.append(convert(field, cell, path.parent))
            except ValueError as error:
                raise SweepFileError("%s:%d: %s" % (path, number, error)) from None
        cases.append(values)
    if not cases:
        raise SweepFileError("%s: the case table has a header but no case" % path)
    return [f.name for f in fields], cases, lines


def _label_of_base(options: Any, field: _Field) -> str:
    value = _value_of(options, field)
    if value is None:
        return ""
    if field.kind == "number":
        return repr(float(value))
    if field.kind == "flag":
        return "true" if value else "false"
    if field.kind == "modes":
        return " ".join(str(m) for m in value)
    if isinstance(value, tuple):
        return " ".join(value) if value else "none"
    if isinstance(value, float):
        return repr(value)
    return str(value)


def read_sweep(path: str | Path, fmu: Path | None = None, default_fmu: Path | None = None) -> Sweep:
    """Reads and checks a sweep file and expands its cases. `fmu` (from the command line), when
    given, replaces the file's; `default_fmu` is taken when neither names one. Raises
    SweepFileError naming the file and line."""
    path = Path(path)
    try:
        text = path.read_text(encoding="utf-8-sig")
    except OSError as error:
        raise SweepFileError(
            "%s: cannot read the sweep file: %s" % (path, error.strerror or error)
        ) from None
    except UnicodeDecodeError:
        raise SweepFileError("%s: the sweep file is not UTF-8 text" % path) from None
    try:
        document = tomllib.loads(text)
    except tomllib.TOMLDecodeError as error:
        found = re.search(r"\(at line (\d+), column \d+\)", str(error))
        reason = re.sub(r"\s*\(at line \d+, column \d+\)", "", str(error))
        where = "%s:%s" % (path, found.group(1)) if found else str(path)
        raise SweepFileError("%s: not valid TOML: %s" % (where, reason)) from None
    base_given = document.get("base", {})
    energyplus = isinstance(base_given, dict) and "energyplus_model" in base_given
    known = _energyplus_fields() if energyplus else _fields()
    fixed_fields = _energyplus_fixed() if energyplus else FIXED_FIELDS
    reader = _Reader(path, text, known)
    folder = path.parent

    for table in document:
        if table not in TOP_LEVEL_TABLES:
            where = {"table": table} if isinstance(document[table], dict) else {"key": table}
            raise reader.fail(
                "unknown table or key %r (a sweep file has [base], [vary] and [cases])" % table,
                **where,
            )
        if not isinstance(document[table], dict):
            raise reader.fail("%r must be a table: [%s]" % (table, table), key=table)

    base_values: dict[str, Any] = {}
    written: dict[str, tuple[str, str]] = {}  # parameter -> (key as written, its table)
    base_table = dict(document.get("base", {}))
    zone_table = base_table.pop("zone", {})
    if not isinstance(zone_table, dict):
        raise reader.fail("zone must be a table: [base.zone]", key="zone", table="base")
    if energyplus and zone_table:
        raise reader.fail(
            "an EnergyPlus case's zones are the model's: name them with zones = [...] in [base]",
            table="base.zone",
        )
    for table_name, table in (("base", base_table), ("base.zone", zone_table)):
        for name, raw in table.items():
            field = reader.field(
                ("zone." + name) if table_name == "base.zone" else name, table_name
            )
            if field.name in base_values:
                raise reader.fail("%s is given twice" % field.name, key=name, table=table_name)
            try:
                base_values[field.name] = convert(field, raw, folder)[0]
            except ValueError as error:
                raise reader.fail(str(error), key=name, table=table_name) from None
            written[field.name] = (name, table_name)
    if fmu is not None:
        base_values["fmu"] = _absolute(fmu)
    elif "fmu" not in base_values and default_fmu is not None:
        base_values["fmu"] = _absolute(default_fmu)
    if "fmu" not in base_values:
        raise SweepFileError("%s: no FMU: give fmu in [base] or --fmu" % path)
    run_values = {n: v for n, v in base_values.items() if not known[n].zone}
    zone_values = {n: v for n, v in base_values.items() if known[n].zone}
    try:
        if energyplus:
            from quillmere_tools.sweep import eplus_cases

            base = eplus_cases.make_base(base_values)
        else:
            base = RunOptions(**run_values, zone=ZoneOptions(**zone_values))
    except (TypeError, ValueError) as error:
        raise reader.fail("the base run is refused: %s" % error, table="base") from None

    vary: list[tuple[_Field, list[tuple[Any, str]]]] = []
    vary_table = dict(document.get("vary", {}))
    nested_zone = vary_table.pop("zone", None)
    entries = list(vary_table.items())
    if isinstance(nested_zone, dict):
        entries += [("zone." + n, v) for n, v in nested_zone.items()]
    elif nested_zone is not None:
        entries.append(("zone", nested_zone))
    for name, raw in entries:
        field = reader.field(name, "vary")
        if field.name in fixed_fields:
            raise reader.fail(
                _fixed_text(field.name),
                key=name,
                table="vary",
            )
        if any(f.name == field.name for f, _ in vary):
            raise reader.fail("%s is varied twice" % field.name, key=name, table="vary")
        if not isinstance(raw, list) or not raw:
            raise reader.fail(
                "%s must be a non-empty list of values" % field.name, key=name, table="vary"
            )
        try:
            values = [convert(field, item, folder) for item in raw]
        except ValueError as error:
            raise reader.fail(str(error), key=name, table="vary") from None
        if len(set(label for _, label in values)) != len(values):
            raise reader.fail("%s lists a value twice" % field.name, key=name, table="vary")
        vary.append((field, values))
        written[field.name] = (name, "vary")

    table_names: list[str] = []
    table_rows: list[list[tuple[Any, str] | None]] = [[]]
    table_lines: list[int | None] = [None]
    table_path = None
    cases_table = document.get("cases")
    if cases_table is not None:
        unknown = [k for k in cases_table if k != "table"]
        if unknown or not isinstance(cases_table.get("table"), str):
            raise reader.fail('[cases] takes one key: table = "cases.csv"', table="cases")
        table_path = folder / cases_table["table"]
        table_names, table_rows, table_lines = _read_table(table_path, reader, fixed_fields)
        clash = [f.name for f, _ in vary if f.name in table_names]
        if clash:
            raise reader.fail(
                "%s is both in [vary] and in the case table" % ", ".join(clash), table="vary"
            )
    if not vary and cases_table is None:
        raise SweepFileError("%s: nothing to vary: give [vary] lists or a [cases] table" % path)

    names = tuple(table_names + [f.name for f, _ in vary])
    cases = []
    for row, row_line in zip(table_rows, table_lines):
        row_values = []
        for name, cell in zip(table_names, row):
            row_values.append(
                cell
                if cell is not None
                else (_value_of(base, known[name]), _label_of_base(base, known[name]))
            )
        for combination in itertools.product(*[values for _, values in vary]):
            chosen = row_values + list(combination)
            case = Case(
                number=len(cases) + 1,
                names=names,
                values=tuple(v for v, _ in chosen),
                labels=tuple(label for _, label in chosen),
            )
            _check_case(
                reader,
                base,
                case,
                written,
                table_path,
                row_line,
                {name for name, cell in zip(table_names, row) if cell is not None},
            )
            cases.append(case)
    seen: dict[tuple[str, ...], int] = {}
    for case in cases:
        if case.key() in seen:
            raise SweepFileError(
                "%s: cases %d and %d are the same run" % (path, seen[case.key()], case.number)
            )
        seen[case.key()] = case.number
    return Sweep(
        path=path, base=base, parameter_names=names, cases=tuple(cases), energyplus=energyplus
    )


def _energyplus_fixed() -> tuple:
    from quillmere_tools.sweep import eplus_cases

    return eplus_cases.FIXED


def _fixed_text(name: str) -> str:
    return "%s is the same for the whole sweep%s" % (
        name,
        " (vary config instead)" if name in FIXED_FIELDS else "",
    )


def _check_case(
    reader: _Reader,
    base: RunOptions,
    case: Case,
    written: dict,
    table_path: Path | None,
    row_line: int | None,
    filled: set,
) -> None:
    """The run options' own checks on one case, a refusal named where its value is written:
    the case table's row (`filled` names its non-empty cells), the key in [vary], or the key in
    [base]."""
    if not isinstance(base, RunOptions):
        return  # an EnergyPlus case: each value was checked as it was read (eplus_cases.py)
    try:
        check_options(case_options(base, case))
    except OptionError as error:
        if error.option in filled:
            raise SweepFileError(
                "%s:%d: %s" % (table_path, row_line, error.worded(error.option, " = "))
            ) from None
        if error.option in written:
            key, table = written[error.option]
            raise reader.fail(error.worded(key, " = "), key=key, table=table) from None
        raise SweepFileError("%s: %s" % (reader.path, error)) from None


def _value_of(options: Any, field: _Field) -> Any:
    if not isinstance(options, RunOptions):
        return (
            getattr(options, field.name)
            if field.name in FIXED_FIELDS
            else options.value(field.name)
        )
    return getattr(options.zone if field.zone else options, field.name)
