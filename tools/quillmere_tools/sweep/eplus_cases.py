"""EnergyPlus cases of a sweep: each case one coupled run of quillmere-eplus (`coupled_run.run`)
on the building the sweep file names, in a worker of the same Dask cluster as lumped-zone
cases.

A sweep file whose [base] names `energyplus_model` is a sweep of EnergyPlus cases:

    [base]
    energyplus_model = "../examples/energyplus/five_zone_office.idf"
    zones = ["all"]                  # or a list of zone names; default: the model's one zone
    replace_hvac = true
    weather = "tampa"
    period = "07-10..07-12"
    [vary]
    unit_flow_kg_s = ["sized", "sized*1.2", 0.6]  # each zone's unit sized from the building
    kp_w_per_k = [2000, 4000]        # and ti_s, look_ahead_steps, load_feedforward, ...

The model, its zones, --replace-hvac, the FMU and the checker are the same for the whole sweep.
Cases that run the same reference run (ideal loads on the coupled zones: the same weather,
period and steps per hour) share one: the sweep runs it once, as a task of its own that those
cases wait for (runner.make_energyplus_reference), in DIR/references/, and each case reads it there
(`CoupledRunOptions.reference`); the case's own run is otherwise the one quillmere-eplus makes.
Each case's folder is DIR/cases/case-NNNN (quillmere-eplus's output folder); its row holds the
figures of its comparison.csv: the building's (or its one zone's) under the lumped-zone cases'
names, each zone's as NAME[zone], and each peer's building figures as NAME[peer PEER].
"""

from __future__ import annotations

import contextlib
import csv
import dataclasses
import io
import math
from pathlib import Path
from typing import Any, Optional

# The sweep file's names of an EnergyPlus case: name -> (kind, what it sets). Kinds are
# sweep_file.convert's; "request" fields go into the load request.
FIELDS = {
    "energyplus_model": ("path", "run"),
    "zones": ("names", "run"),
    "replace_hvac": ("flag", "run"),
    "fmu": ("path", "run"),
    "checker": ("path", "run"),
    "config": ("path", "run"),
    "weather": ("name_or_path", "run"),
    "period": ("period", "run"),
    "steps_per_hour": ("steps", "run"),
    "unit_flow_kg_s": ("flow", "run"),
    "design_flow_kg_s": ("positive", "run"),
    "min_outdoor_air_kg_s": ("number", "run"),
    "peers": ("peers", "run"),
    "plots": ("flag", "run"),
    "eso": ("flag", "run"),
    "kp_w_per_k": ("number", "request"),
    "ti_s": ("number", "request"),
    "feedforward": ("share", "request"),
    "gain_feedforward": ("share", "request"),
    "load_feedforward": ("share", "request"),
    "max_w": ("positive", "request"),
    "look_ahead_steps": ("count", "request"),
}
# The same for every case: one building, one set of coupled zones, one unit file and checker.
FIXED = ("energyplus_model", "zones", "replace_hvac", "fmu", "checker")
MODEL_KEY = "energyplus_model"
REFERENCES = "references"
SIZED = "sized"
GIVEN = "given"  # the unit as given: design_flow_kg_s and config, not sized

# comparison.csv's columns -> the results' names (the lumped-zone cases' where they mean the same)
FIGURES = (
    ("electricity kWh", "total_energy_kwh"),
    ("peak kW", "peak_demand_kw"),
    ("unmet h", "unmet_hours"),
    ("occupied h above cooling SP + 0.5 K", "occupied_hours_above_setpoint"),
    ("occupied h >60 % RH", "occupied_hours_above_60_rh"),
    ("starts/day", "compressor_starts_per_day"),
    ("sensible kWh", "cooling_delivered_kwh"),
    ("latent kWh", "latent_cooling_kwh"),
    ("heating kWh (thermal)", "heating_energy_kwh"),
    ("RMS step K", "rms_step_k"),
)
# Per zone and per peer only these, to keep the table readable.
ZONE_FIGURES = (
    "total_energy_kwh",
    "peak_demand_kw",
    "unmet_hours",
    "occupied_hours_above_setpoint",
    "compressor_starts_per_day",
)
UNIT_RUN = "Quillmere"  # the unit's label in comparison.csv
BUILDING = "building"


def peer_names() -> tuple:
    from quillmere_tools.eplus import peer as eplus_peer

    return tuple(sorted(eplus_peer.PEERS)) + (eplus_peer.MODEL,)


def climates() -> tuple:
    from quillmere_tools.eplus import installation

    return tuple(installation.CLIMATES)


def steps_per_hour() -> tuple:
    from quillmere_tools.eplus import coupled_run

    return coupled_run.STEPS_PER_HOUR


def check_value(name: str, kind: str, value: Any) -> None:
    """ValueError with a short reason for a value outside what the coupled run takes."""
    if kind == "number" and not (value >= 0.0 and math.isfinite(value)):
        raise ValueError("%s %r: give a finite value of 0 or more" % (name, value))
    if kind == "positive" and not (value > 0.0 and math.isfinite(value)):
        raise ValueError("%s %r: give a finite value above 0" % (name, value))
    if kind == "share" and not (0.0 <= value <= 1.0):
        raise ValueError("%s %r: give a share from 0 to 1" % (name, value))
    if kind == "period":
        from quillmere_tools.input_error import InputError
        from quillmere_tools.run import period as run_period

        try:
            run_period.parse_period(value)
        except InputError as error:
            raise ValueError("period %r: %s" % (value, error)) from None
    if kind == "peers":
        unknown = [p for p in value if p not in peer_names()]
        if unknown:
            raise ValueError(
                "peers: %r is no peer (known: %s)" % (unknown[0], ", ".join(peer_names()))
            )
    if name == MODEL_KEY and Path(value).suffix.lower() not in (".idf", ".epjson"):
        raise ValueError("energyplus_model %s: give an EnergyPlus .idf or .epJSON file" % value)
    # (the FMU and the checker are the command's to check: --fmu may replace the file's)
    if name in (MODEL_KEY, "config") and not Path(value).is_file():
        raise ValueError("%s %s: no such file" % (name, value))


def convert(kind: str, name: str, raw: Any) -> tuple[Any, str]:
    """The kinds only EnergyPlus cases have: (value, label), or ValueError."""
    if kind == "steps":
        if isinstance(raw, str) and raw.strip().isdigit():
            raw = int(raw.strip())
        if isinstance(raw, bool) or not isinstance(raw, int) or raw not in steps_per_hour():
            raise ValueError(
                "%s %r: EnergyPlus takes one of %s"
                % (name, raw, ", ".join(map(str, steps_per_hour())))
            )
        return raw, str(raw)
    if kind == "count":
        if isinstance(raw, str) and raw.strip().isdigit():
            raw = int(raw.strip())
        if isinstance(raw, bool) or not isinstance(raw, int) or raw < 0:
            raise ValueError("%s %r: give a whole number of 0 or more" % (name, raw))
        return raw, str(raw)
    if kind == "flow":
        text = raw.strip().lower() if isinstance(raw, str) else None
        if text in (SIZED, GIVEN):
            return text, text
        factor = _sizing_factor(text) if text and text.startswith(SIZED) else None
        if factor is not None:
            if not (factor > 0.0 and math.isfinite(factor)):
                raise ValueError("%s %r: give a factor above 0" % (name, raw))
            return "%s*%r" % (SIZED, factor), "%s*%r" % (SIZED, factor)
        try:
            flow = float(raw) if not isinstance(raw, bool) else float("nan")
        except (TypeError, ValueError):
            flow = float("nan")
        if not (flow > 0.0 and math.isfinite(flow)):
            raise ValueError(
                '%s %r: give "sized", "sized*F" (the sized flow times F), "given" or a flow '
                "above 0 kg/s" % (name, raw)
            )
        return flow, repr(flow)
    if kind in ("names", "peers"):
        items = raw.replace(",", " ").split() if isinstance(raw, str) else raw
        if not isinstance(items, list) or not all(isinstance(i, str) and i.strip() for i in items):
            raise ValueError("%s must be a list of names, not %r" % (name, raw))
        items = [i.strip() for i in items if i.strip().lower() != "none"]
        if kind == "names" and not items:
            raise ValueError('%s must name at least one zone (or "all")' % name)
        return tuple(items), " ".join(items) if items else "none"
    raise ValueError("%s: unknown kind %s" % (name, kind))


def _sizing_factor(text: str) -> Optional[float]:
    """F of "sized*F" or "sized x F"; None for any other text."""
    rest = text[len(SIZED) :].strip()
    if not rest or rest[0] not in "*x×":
        return None
    try:
        return float(rest[1:].strip())
    except ValueError:
        return None


@dataclasses.dataclass(frozen=True)
class EnergyPlusBase:
    """The base of a sweep of EnergyPlus cases: the FMU and checker (the same for every case, as
    the lumped-zone base's), and every other value by its sweep name."""

    fmu: Path
    checker: Optional[Any] = None
    values: tuple = ()  # (name, value) pairs

    def value(self, name: str) -> Any:
        return dict(self.values).get(name)

    @property
    def model(self) -> Path:
        return Path(self.value(MODEL_KEY))


def make_base(values: dict) -> EnergyPlusBase:
    """The base from the [base] values; ValueError for a base without a model."""
    if MODEL_KEY not in values:
        raise ValueError("a sweep of EnergyPlus cases names its energyplus_model in [base]")
    rest = {n: v for n, v in values.items() if n not in ("fmu", "checker")}
    return EnergyPlusBase(values["fmu"], values.get("checker"), tuple(rest.items()))


def case_options(base: EnergyPlusBase, names: tuple, values: tuple, out: Path = Path(".")):
    """The coupled run's options (CoupledRunOptions) of one case: the base with the case's
    values put in, as quillmere-eplus would take them from its arguments."""
    from quillmere_tools.eplus.coupled_run import CoupledRunOptions
    from quillmere_tools.eplus.load_request import LoadRequest

    chosen = dict(base.values)
    chosen.update(zip(names, values))
    request = {n: v for n, v in chosen.items() if FIELDS[n][1] == "request"}
    flow = chosen.get(
        "unit_flow_kg_s",
        GIVEN if "design_flow_kg_s" in chosen or "config" in chosen else SIZED,
    )
    zones = tuple(chosen.get("zones", ()))
    run = dict(
        model=Path(chosen[MODEL_KEY]),
        fmu=Path(base.fmu),
        out=Path(out),
        zone=zones[0] if len(zones) == 1 else None,
        zones=zones,
        replace_hvac=bool(chosen.get("replace_hvac", False)),
        config=Path(chosen["config"]) if chosen.get("config") else None,
        checker=str(base.checker) if base.checker else None,
        unit_flow=()
        if flow == GIVEN
        else ((SIZED,) if str(flow).startswith(SIZED) else (repr(flow),)),
        sizing_factor=(_sizing_factor(flow) or 1.0) if isinstance(flow, str) else 1.0,
        min_outdoor_air_given="min_outdoor_air_kg_s" in chosen,
        peers=tuple(chosen.get("peers", ())),
        plots=bool(chosen.get("plots", False)),
        eso=bool(chosen.get("eso", False)),
        request=dataclasses.replace(LoadRequest(), **request),
    )
    for name, target in (
        ("weather", "weather"),
        ("period", "period"),
        ("steps_per_hour", "steps_per_hour"),
        ("design_flow_kg_s", "design_flow_kg_s"),
        ("min_outdoor_air_kg_s", "min_outdoor_air_kg_s"),
    ):
        if name in chosen:
            run[target] = chosen[name]
    return CoupledRunOptions(**run)


def reference_key(options: Any) -> tuple:
    """What a case's reference run depends on besides the sweep's fixed model and zones."""
    return (str(options.weather), str(options.period), str(options.steps_per_hour), options.eso)


def reference_folder(out: Path, options: Any) -> Path:
    """Where the reference run of a case's key goes: named for its weather and a digest of the
    whole key, the same folder for the same key in every run of the sweep (--resume too)."""
    import hashlib

    key = reference_key(options)
    digest = hashlib.sha256(repr(key).encode("utf-8")).hexdigest()[:10]
    weather = "".join(c if c.isalnum() else "_" for c in Path(str(options.weather)).stem)
    return Path(out).absolute() / REFERENCES / ("reference-%s-%s" % (weather, digest))


CONSOLE = "console.txt"  # what the case's run printed, in its folder
MESSAGE_WORDS = 80  # a failed case's message: the first words of what its run said was wrong


PROBLEM_WORDS = ("severe", "fatal", "error", "refused", "reported", "cannot", "no such")


def problem_lines(stream: io.StringIO) -> str:
    """What the run said was wrong, on one line: its lines that name a problem (else its last
    line), cut to MESSAGE_WORDS words; everything it said is in the case's console.txt."""
    lines = [line.strip() for line in stream.getvalue().splitlines() if line.strip()]
    problems = [line for line in lines if any(w in line.lower() for w in PROBLEM_WORDS)]
    words = " ".join(problems or lines[-1:]).split()
    cut = len(words) > MESSAGE_WORDS
    return " ".join(words[:MESSAGE_WORDS]) + (" ... (see %s)" % CONSOLE if cut else "")


def keep_console(folder: Path, text: str) -> None:
    """What a case's run printed, into its folder (console.txt), when the folder is there."""
    if folder.is_dir():
        with contextlib.suppress(OSError):
            (folder / CONSOLE).write_text(text, encoding="utf-8")


def comparison_columns(path: Path) -> dict:
    """The results columns of a coupled run's comparison.csv: the unit's building row (or its
    one zone's) by the lumped-zone cases' names, each zone's as NAME[zone], each peer's
    building (or one zone) as NAME[peer PEER]."""
    with open(path, newline="", encoding="utf-8") as stream:
        rows = list(csv.DictReader(stream))
    columns: dict = {}
    by_run: dict = {}
    for row in rows:
        by_run.setdefault(row["run"], []).append(row)
    for run, run_rows in by_run.items():
        whole = next((r for r in run_rows if r["zone"] == BUILDING), None)
        zones = [r for r in run_rows if r["zone"] != BUILDING]
        whole = whole if whole is not None else (zones[0] if len(zones) == 1 else None)
        if run == UNIT_RUN:
            if whole is not None:
                for heading, name in FIGURES:
                    columns[name] = _number(whole.get(heading))
            if len(zones) > 1:
                for zone in zones:
                    for heading, name in FIGURES:
                        if name in ZONE_FIGURES:
                            columns["%s[%s]" % (name, zone["zone"])] = _number(zone.get(heading))
        elif whole is not None:
            for heading, name in FIGURES:
                if name in ZONE_FIGURES:
                    columns["%s[peer %s]" % (name, run)] = _number(whole.get(heading))
    return columns


def _number(text: Optional[str]) -> Any:
    if text is None or text == "":
        return None
    try:
        return float(text)
    except ValueError:
        return text
