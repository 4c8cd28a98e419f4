"""Run functions that take the place of the run engine's `run` in the sweep tests, so that the
sweep's own work (cases, workers, faults, results) is checked in a second or two. They live in a
module of their own so that Dask's worker processes can import them.

Each call leaves a record in `log_dir`: the process, the case's values, the unit folder it was
given and what that folder held, so that a test can see which worker ran what."""

import dataclasses
import json
import os
import signal
import threading
import uuid
from pathlib import Path


@dataclasses.dataclass
class Summary:
    energy_kwh_by_mode: dict
    total_energy_kwh: float
    peak_demand_kw: float
    peak_time: str
    unmet_hours: float
    seasonal_ratio: float
    load_met_share: float
    compressor_starts_per_day: float
    console_counts: dict = dataclasses.field(default_factory=dict)


@dataclasses.dataclass
class Result:
    options: object
    summary: Summary
    warnings: list = dataclasses.field(default_factory=list)
    setup_console: str = ""


def closed_form_summary(flow, setpoint):
    """Numbers any reader can work out by hand from a case's design flow (kg/s) and set point
    (degC): mode energies 10 kWh per kg/s and 0.1 kWh per degC, their sum the total."""
    ventilation = 10.0 * flow
    compressor = 0.1 * setpoint
    return Summary(
        energy_kwh_by_mode={"Ventilation": ventilation, "Compressor": compressor},
        total_energy_kwh=ventilation + compressor,
        peak_demand_kw=flow + setpoint / 100.0,
        peak_time="2001-07-01T15:00:00",
        unmet_hours=26.0 - setpoint,
        seasonal_ratio=flow / 2.0,
        load_met_share=1.0,
        compressor_starts_per_day=3.0,
    )


def _record(log_dir, options, unit_dir, what):
    entry = {
        "pid": os.getpid(),
        "flow": options.design_flow_kg_s,
        "setpoint": options.zone.setpoint_c,
        "unit_dir": str(unit_dir),
        "what": what,
        "unit_dir_has_description": (Path(unit_dir) / "modelDescription.xml").is_file(),
        "fmu": str(options.fmu),
    }
    (Path(log_dir) / ("%d-%s.json" % (os.getpid(), uuid.uuid4().hex))).write_text(json.dumps(entry))


def closed_form_run(options, unit_dir=None, progress=False, show=None, log_dir=None):
    """Set point 99 degC raises; set point 98 kills its worker process each time; set point 97
    kills it the first time only; set point 96, while `log_dir` holds the file sweeping-pid,
    stops that process with SIGINT (as Ctrl-C does; once, whichever case of 96 comes first)
    and does not finish before its worker is closed."""
    setpoint = options.zone.setpoint_c
    if setpoint == 99.0:
        _record(log_dir, options, unit_dir, "raised")
        raise RuntimeError("curve row 7 missing\nat run time")
    if setpoint == 98.0:
        _record(log_dir, options, unit_dir, "died")
        os._exit(17)
    if setpoint == 97.0:
        marker = Path(log_dir) / "died-once"
        if not marker.exists():
            marker.write_text("")
            _record(log_dir, options, unit_dir, "died")
            os._exit(17)
    sweeping = Path(log_dir) / "sweeping-pid"
    if setpoint == 96.0 and sweeping.exists():
        _record(log_dir, options, unit_dir, "interrupted")
        try:  # one Ctrl-C: the first such case sends it (a second could land after the sweep)
            os.close(os.open(Path(log_dir) / "interrupt-sent", os.O_CREAT | os.O_EXCL))
            os.kill(int(sweeping.read_text()), signal.SIGINT)
        except FileExistsError:
            pass
        threading.Event().wait(60.0)
    _record(log_dir, options, unit_dir, "ran")
    return Result(options=options, summary=closed_form_summary(options.design_flow_kg_s, setpoint))


def records(log_dir):
    return [json.loads(p.read_text()) for p in sorted(Path(log_dir).glob("*.json"))]
