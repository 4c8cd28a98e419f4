#!/usr/bin/env python3
"""The Greensboro TMY3 year at 300 s steps (105 120 steps), side by side, five times each:

  command       quillmere-run, the whole command (start-up, checks, steps, steps.csv, plots),
                with its peak memory
  engine loop   the run engine's step loop (engine.run in a process of its own: RunResult.loop_s)
  direct loop   the same closed loop with direct ctypes calls into the same library (no FMPy),
                arrays built once, the same zone equations, descriptor 1 pointed at a file once
                and one lseek a step; its steps must equal the command's steps.csv cell for cell
  C master      bench/year_master.c replaying the direct loop's unit inputs (no zone model);
                its outputs must equal the direct loop's bit for bit

It prints min and median of each and their ratios, and with --components the per-step cost of
each part of the engine's loop and the fixed costs of a run. A benchmark, not a test: the
machine it runs on decides the figures; compare ratios taken in the same run.

    build/venv/bin/python bench/year_speed.py [--build build/release] [--repeat 5] [--components]

The C master is built by the release build with -DQUILLMERE_BENCH=ON (./run_tests.sh does).
"""

from __future__ import annotations

import argparse
import array
import ctypes
import json
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import zipfile
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
PYTHON = sys.executable
RUN = ["--weather", "greensboro", "--period", "year", "--step", "300"]
STEP_S = 300.0


# ----------------------------------------------------------------------------- the pieces


def unpack(fmu: Path, folder: Path) -> Path:
    with zipfile.ZipFile(fmu) as archive:
        archive.extractall(folder)
    return folder


def prepared_inputs(fmu: Path):
    """The engine's own prepared inputs and the loop's precomputed series (as the engine makes
    them: the same functions on the same values)."""
    from quillmere_tools.run import engine
    from quillmere_tools.run.command import build_parser, options_from

    options = options_from(build_parser().parse_args(["--fmu", str(fmu), *RUN]))
    return options, engine.prepare(options)


def series_of(options, prepared) -> dict:
    """What the engine works out before its steps, the same way (the same functions on the same
    values): the step hours, the outdoor states, the gains and the outdoor humidity ratios."""
    import numpy as np
    from quillmere_tools.run.zone import (
        heating_setpoint,
        humidity_ratio,
        internal_gain_share,
        is_occupied,
        minimum_outdoor_air,
        solar_gain,
    )

    n, zone_options, weather = prepared.steps, options.zone, prepared.weather
    hours = prepared.start_h + np.arange(n) * (STEP_S / 3600.0)
    outdoor = weather.at(hours)
    hour_list, t_outs, rh_outs = (
        hours.tolist(),
        outdoor["dry_bulb_c"].tolist(),
        outdoor["rel_hum_pct"].tolist(),
    )
    pressures = outdoor["pressure_pa"].tolist()
    shares = [internal_gain_share(h, zone_options, weather.design_day) for h in hour_list]
    internals = [zone_options.sensible_gain_w * s for s in shares]
    solars = [
        solar_gain(h, g, zone_options) for h, g in zip(hour_list, outdoor["ghi_w_m2"].tolist())
    ]
    latents = [zone_options.latent_gain_w * s for s in shares]
    occupieds = [is_occupied(h, zone_options, weather.design_day) for h in hour_list]
    return {
        "hours": hours,
        "outdoor": outdoor,
        "t_outs": t_outs,
        "rh_outs": rh_outs,
        "pressures": pressures,
        "internals": internals,
        "solars": solars,
        "latents": latents,
        "occupieds": occupieds,
        "outdoor_airs": [
            minimum_outdoor_air(o, zone_options, options.min_outdoor_air_kg_s) for o in occupieds
        ],
        "heating_setpoints": [heating_setpoint(o, zone_options) for o in occupieds],
        "gains": [a + b for a, b in zip(internals, solars)],
        "outdoor_ws": [humidity_ratio(t, rh, p) for t, rh, p in zip(t_outs, rh_outs, pressures)],
    }


def direct_loop(fmu: Path, work: Path) -> dict:
    """The closed loop with direct calls; returns its timing and writes its steps.csv and the
    unit's inputs and outputs of every step (doubles) into `work`."""
    import numpy as np
    from quillmere_tools.run import engine, results
    from quillmere_tools.run.zone import LumpedZone, humidity_ratio, relative_humidity
    from quillmere_tools.unit import fmu_archive

    options, prepared = prepared_inputs(fmu)
    unit_dir = unpack(fmu, work / "unit")
    facts = prepared.facts
    n, dt, zone_options = prepared.steps, STEP_S, options.zone
    pre = series_of(options, prepared)
    hours, outdoor, t_outs, rh_outs, pressures = (
        pre[k] for k in ("hours", "outdoor", "t_outs", "rh_outs", "pressures")
    )
    internals, solars, latents, gains, outdoor_ws = (
        pre[k] for k in ("internals", "solars", "latents", "gains", "outdoor_ws")
    )
    occupieds, outdoor_airs, heating_setpoints = (
        pre["occupieds"],
        pre["outdoor_airs"],
        pre["heating_setpoints"],
    )
    heater = zone_options.heating
    from quillmere_tools.unit.console import NO_COOLING_TEXT

    # The library, with FMI 1.0's C types declared here.
    library = ctypes.CDLL(str(unit_dir / "binaries" / "linux64" / (facts.model_identifier + ".so")))
    fn = lambda name: getattr(library, "%s_fmi%s" % (facts.model_identifier, name))
    logger_type = ctypes.CFUNCTYPE(
        None, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int, ctypes.c_char_p, ctypes.c_char_p
    )

    class Callbacks(ctypes.Structure):
        _fields_ = [
            ("logger", logger_type),
            ("allocateMemory", ctypes.c_void_p),
            ("freeMemory", ctypes.c_void_p),
            ("stepFinished", ctypes.c_void_p),
        ]

    libc = ctypes.CDLL(None)
    logger = logger_type(lambda *args: None)
    callbacks = Callbacks(
        logger,
        ctypes.cast(libc.calloc, ctypes.c_void_p),
        ctypes.cast(libc.free, ctypes.c_void_p),
        None,
    )
    instantiate = fn("InstantiateSlave")
    instantiate.restype = ctypes.c_void_p
    instantiate.argtypes = [
        ctypes.c_char_p,
        ctypes.c_char_p,
        ctypes.c_char_p,
        ctypes.c_char_p,
        ctypes.c_double,
        ctypes.c_int,
        ctypes.c_int,
        Callbacks,
        ctypes.c_int,
    ]
    vr_in = (ctypes.c_uint * 9)(*(facts.references[v] for v in fmu_archive.UNIT_INPUTS))
    vr_out = (ctypes.c_uint * 8)(*(facts.references[v] for v in fmu_archive.UNIT_OUTPUTS))
    values_in, values_out = (ctypes.c_double * 9)(), (ctypes.c_double * 8)()
    set_real, do_step, get_real = fn("SetReal"), fn("DoStep"), fn("GetReal")
    set_real.argtypes = get_real.argtypes = [
        ctypes.c_void_p,
        ctypes.c_void_p,
        ctypes.c_size_t,
        ctypes.c_void_p,
    ]
    do_step.argtypes = [ctypes.c_void_p, ctypes.c_double, ctypes.c_double, ctypes.c_int]
    for f in (set_real, do_step, get_real):
        f.restype = ctypes.c_int
    initialize, terminate, free_instance = (
        fn("InitializeSlave"),
        fn("TerminateSlave"),
        fn("FreeSlaveInstance"),
    )
    initialize.argtypes = [ctypes.c_void_p, ctypes.c_double, ctypes.c_int, ctypes.c_double]
    terminate.argtypes = free_instance.argtypes = [ctypes.c_void_p]
    values_in[5], values_in[6], values_in[7] = 0.0, engine.design_flow(options), 1.0

    zone = LumpedZone(zone_options, pressures[0])
    cols = {
        k: array.array("d", bytes(8 * n))
        for k in (
            "zone_temp",
            "zone_rh",
            "zone_w",
            "load",
            "q",
            "flow",
            "supply_t",
            "supply_rh",
            "vent",
            "power",
            "supply_w",
            "heating",
            "q_latent",
            "mode_value",
        )
    }
    modes = array.array("q", bytes(8 * n))
    no_cooling = bytearray(n)
    texts = [""] * n
    capture = tempfile.TemporaryFile()
    sys.stdout.flush()
    saved = os.dup(1)
    os.dup2(capture.fileno(), 1)
    taken = 0
    seek, SEEK_END, fd = os.lseek, os.SEEK_END, capture.fileno()
    start = time.perf_counter()
    try:
        c = instantiate(
            b"direct",
            facts.guid.encode(),
            unit_dir.as_uri().encode(),
            b"application/x-fmu-sharedlibrary",
            0.0,
            0,
            0,
            callbacks,
            0,
        )
        initialize(c, 0.0, 0, 0.0)
        taken = seek(fd, 0, SEEK_END)  # what instantiation wrote is no step's
        zt_, zrh_, zw_, load_, q_, flow_, st_, srh_, vent_, power_, sw_, heat_, ql_, mv_ = (
            cols[k] for k in cols
        )
        for k in range(n):
            t_out, pressure = t_outs[k], pressures[k]
            load = zone.sensible_request(t_out, gains[k], dt)
            zone_temp, zone_w = zone.temp_c, zone.w
            zone_rh = relative_humidity(zone_temp, zone_w, pressure)
            values_in[0], values_in[1], values_in[2], values_in[3], values_in[4], values_in[8] = (
                t_out,
                zone_temp,
                rh_outs[k],
                zone_rh,
                load,
                outdoor_airs[k],
            )
            set_real(c, vr_in, 9, values_in)
            do_step(c, k * dt, dt, 1)
            get_real(c, vr_out, 8, values_out)
            end = seek(fd, 0, SEEK_END)
            if end != taken:
                texts[k] = os.pread(fd, end - taken, taken).decode("latin-1")
                taken = end
            q, flow, supply_t, supply_rh = (
                values_out[0],
                values_out[2],
                values_out[3],
                values_out[4],
            )
            mode = int(round(values_out[6]))
            if texts[k] and NO_COOLING_TEXT in texts[k] and flow == 0.0:
                no_cooling[k] = 1
            heating = (
                zone.heating_need(t_out, gains[k], q, heating_setpoints[k], dt) if heater else 0.0
            )
            if mode >= 0 and not no_cooling[k]:
                supply_w = humidity_ratio(supply_t, supply_rh, pressure)
                zone.advance(
                    t_out, outdoor_ws[k], gains[k], latents[k], q + heating, flow, supply_w, dt
                )
                sw_[k] = supply_w
            else:
                zone.advance(t_out, outdoor_ws[k], gains[k], latents[k], q + heating, 0.0, 0.0, dt)
            heat_[k] = heating
            zt_[k], zrh_[k], zw_[k], load_[k] = zone_temp, zone_rh, zone_w, load
            q_[k], flow_[k], st_[k], srh_[k] = q, flow, supply_t, supply_rh
            vent_[k], modes[k], power_[k], ql_[k], mv_[k] = (
                values_out[5],
                mode,
                values_out[7],
                values_out[1],
                values_out[6],
            )
        terminate(c)
        free_instance(c)
        loop_s = time.perf_counter() - start
    finally:
        os.dup2(saved, 1)
        os.close(saved)
    whens = np.datetime_as_string(
        np.datetime64("2001-01-01T00:00")
        + np.round(hours * 3600.0).astype(np.int64) * np.timedelta64(1, "s"),
        unit="m",
    ).tolist()
    steps = engine._step_table(
        n,
        dt,
        hours,
        outdoor,
        whens,
        texts,
        internal_gain=internals,
        solar_gain=solars,
        latent_gain=latents,
        occupied=occupieds,
        MinVentilationAir=outdoor_airs,
        zone_temp=zt_,
        zone_rh=zrh_,
        zone_w=zw_,
        SensibleLoad=load_,
        QSensible=q_,
        heating=heat_,
        SupplyAirMassFlow=flow_,
        SupplyAirTemp=st_,
        SupplyAirRelHum=srh_,
        supply_w=sw_,
        VentilationAir=vent_,
        FMUmode=modes,
        ElectricalPowerUse=power_,
        no_cooling=no_cooling,
    )
    results.write_steps(steps, work / "direct_steps.csv")
    column = lambda values: np.frombuffer(values, dtype=np.float64)
    unit_inputs = np.column_stack(
        [
            np.asarray(t_outs),
            column(zt_),
            np.asarray(rh_outs),
            column(zrh_),
            column(load_),
            np.full(n, 0.0),
            np.full(n, float(engine.design_flow(options))),
            np.full(n, 1.0),
            np.asarray(outdoor_airs, dtype=float),
        ]
    )
    unit_outputs = np.column_stack(
        [
            column(cols[k])
            for k in (
                "q",
                "q_latent",
                "flow",
                "supply_t",
                "supply_rh",
                "vent",
                "mode_value",
                "power",
            )
        ]
    )
    (work / "direct_inputs.bin").write_bytes(np.ascontiguousarray(unit_inputs).tobytes())
    (work / "direct_outputs.bin").write_bytes(np.ascontiguousarray(unit_outputs).tobytes())
    return {"loop_s": loop_s, "steps": n, "unit_dir": str(unit_dir)}


def engine_run(fmu: Path, work: Path) -> dict:
    """The run engine as the command drives it, each part timed."""
    began = time.perf_counter()
    from quillmere_tools.run import engine, results

    imported = time.perf_counter()
    options, prepared = prepared_inputs(fmu)
    checked = time.perf_counter()
    result = engine.run(options, prepared=prepared, show=lambda line: None)
    ran = time.perf_counter()
    out = work / "engine-out"
    out.mkdir(exist_ok=True)
    results.write_steps(result.steps, out / results.STEPS_FILE)
    written = time.perf_counter()
    results.write_summary(result, out)
    results.write_console(result, out / results.CONSOLE_FILE)
    summarised = time.perf_counter()
    from quillmere_tools.run import plots as run_plots

    run_plots.plot_run(result, out)
    plotted = time.perf_counter()
    return {
        "imports_s": imported - began,
        "checks_s": checked - imported,
        "loop_s": result.loop_s,
        "run_s": ran - checked,
        "steps_csv_s": written - ran,
        "summary_s": summarised - written,
        "plots_s": plotted - summarised,
        "steps": len(result.steps),
    }


def components(fmu: Path, work: Path) -> dict:
    """Per-step costs of the parts of the engine's loop, each timed on its own over the year's
    recorded inputs and outputs (the direct loop's files in `work`)."""
    import numpy as np
    from quillmere_tools.run.zone import LumpedZone, humidity_ratio, relative_humidity
    from quillmere_tools.unit import fmu_archive
    from quillmere_tools.unit.console import UnitConsole
    from quillmere_tools.unit.slave import UnitSlave

    options, prepared = prepared_inputs(fmu)
    recorded_in = np.frombuffer((work / "direct_inputs.bin").read_bytes()).reshape(-1, 9)
    recorded_out = np.frombuffer((work / "direct_outputs.bin").read_bytes()).reshape(-1, 8)
    n = len(recorded_in)
    clock = time.perf_counter_ns
    timer = min(-(clock() - clock()) for _ in range(10000))  # one reading's cost
    figures = {}
    with UnitConsole(show=lambda line: None) as console:
        take = console.take
        start = clock()
        for _ in range(n):
            take()
        figures["console_us"] = (clock() - start) / n / 1000.0
        slave = UnitSlave(Path(unpack(fmu, work / "unit-components")), prepared.facts)
        slave.start()
        inputs, names = slave.inputs, fmu_archive.UNIT_INPUTS
        spent = [0, 0, 0]
        rows = recorded_in.tolist()
        for k in range(n):
            for name, value in zip(names, rows[k]):
                setattr(inputs, name, value)
            t0 = clock()
            slave._set_real(slave._component, slave._input_refs, 9, slave._input_values)
            t1 = clock()
            slave._do_step(slave._component, k * STEP_S, STEP_S, 1)
            t2 = clock()
            slave._get_real(slave._component, slave._output_refs, 8, slave._output_values)
            t3 = clock()
            spent[0] += t1 - t0 - timer
            spent[1] += t2 - t1 - timer
            spent[2] += t3 - t2 - timer
        slave.stop()
        console.take()
    figures["set_real_us"], figures["do_step_us"], figures["get_real_us"] = (
        s / n / 1000.0 for s in spent
    )
    # The zone's equations on the unit's recorded answers, as in the loop: the request, the return
    # air's humidity, the supply air's humidity ratio, the step of the zone.
    pre = series_of(options, prepared)
    t_outs, pressures, gains, latents, outdoor_ws, setpoints = (
        pre[k]
        for k in ("t_outs", "pressures", "gains", "latents", "outdoor_ws", "heating_setpoints")
    )
    zone = LumpedZone(options.zone, pressures[0])
    heater = options.zone.heating
    outs = recorded_out.tolist()
    start = clock()
    for k in range(n):
        zone.sensible_request(t_outs[k], gains[k], STEP_S)
        relative_humidity(zone.temp_c, zone.w, pressures[k])
        q, _, flow, supply_t, supply_rh, _, mode, _ = outs[k]
        heating = zone.heating_need(t_outs[k], gains[k], q, setpoints[k], STEP_S) if heater else 0.0
        if mode >= 0:
            zone.advance(
                t_outs[k],
                outdoor_ws[k],
                gains[k],
                latents[k],
                q + heating,
                flow,
                humidity_ratio(supply_t, supply_rh, pressures[k]),
                STEP_S,
            )
        else:
            zone.advance(
                t_outs[k], outdoor_ws[k], gains[k], latents[k], q + heating, 0.0, 0.0, STEP_S
            )
    figures["zone_us"] = (clock() - start) / n / 1000.0
    return figures


def child(mode: str, fmu: Path, work: Path) -> dict:
    """Runs one piece in a process of its own; returns what it printed (JSON)."""
    done = subprocess.run(
        [PYTHON, __file__, "--child", mode, "--fmu", str(fmu), "--work", str(work)],
        capture_output=True,
        text=True,
        check=False,
    )
    if done.returncode != 0:
        sys.exit("year_speed: the %s run failed:\n%s" % (mode, done.stderr[-3000:]))
    return json.loads(done.stdout.strip().splitlines()[-1])


def command(fmu: Path, out: Path) -> tuple[float, int, int]:
    """quillmere-run's wall time, its own peak memory (KB) and the peak of it and its plotting
    processes together (KB, sampled every 20 ms)."""
    import psutil

    argv = [
        str(Path(PYTHON).with_name("quillmere-run")),
        "--fmu",
        str(fmu),
        *RUN,
        "--out",
        str(out),
        "--no-progress",
    ]
    start = time.perf_counter()
    together = [0]
    done = threading.Event()

    def sample(pid: int) -> None:
        process = psutil.Process(pid)
        while not done.wait(0.02):
            try:
                total = process.memory_info().rss
                for child in process.children(recursive=True):
                    try:
                        total += child.memory_info().rss
                    except psutil.Error:
                        pass
                together[0] = max(together[0], total // 1024)
            except psutil.Error:
                return

    with open(os.devnull, "w") as quiet:
        process = subprocess.Popen(argv, stdout=quiet, stderr=quiet)
        sampler = threading.Thread(target=sample, args=(process.pid,))
        sampler.start()
        _, status, usage = os.wait4(process.pid, 0)
        done.set()
        sampler.join()
    wall = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit("year_speed: quillmere-run ended with %d" % process.returncode)
    return wall, usage.ru_maxrss, together[0]


def c_master(build: Path, unit_dir: str, work: Path) -> float:
    master = build / "bench" / "quillmere_year_master"
    if not master.is_file():
        sys.exit("year_speed: no %s; build with -DQUILLMERE_BENCH=ON" % master)
    library = Path(unit_dir) / "binaries" / "linux64" / "Quillmere.so"
    done = subprocess.run(
        [
            str(master),
            "--replay",
            str(work / "direct_inputs.bin"),
            "--outputs",
            str(work / "c_outputs.bin"),
            "--step-size",
            "%g" % STEP_S,
            str(library),
        ],
        stdout=subprocess.DEVNULL,
        stderr=subprocess.PIPE,
        text=True,
    )
    if done.returncode != 0:
        sys.exit("year_speed: the C master failed: %s" % done.stderr)
    return float(done.stderr.split(" in ")[1].split(" s ")[0])


def differing_lines(first: Path, second: Path) -> tuple[int, int]:
    """(lines compared, lines that differ) of two steps.csv files."""
    a, b = first.read_bytes().split(b"\r\n"), second.read_bytes().split(b"\r\n")
    return max(len(a), len(b)), sum(1 for x, y in zip(a, b) if x != y) + abs(len(a) - len(b))


def summary(values: list) -> str:
    return "%7.3f %7.3f" % (min(values), statistics.median(values))


def main() -> int:
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0], formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument(
        "--build",
        type=Path,
        default=REPO / "build" / "release",
        help="the build with Quillmere.fmu and bench/quillmere_year_master (default: %(default)s)",
    )
    parser.add_argument("--repeat", type=int, default=5, help="runs of each (default: %(default)s)")
    parser.add_argument(
        "--components", action="store_true", help="also the parts of the loop and of a run"
    )
    parser.add_argument("--child", help=argparse.SUPPRESS)
    parser.add_argument("--fmu", type=Path, help=argparse.SUPPRESS)
    parser.add_argument("--work", type=Path, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.child:
        piece = {"direct": direct_loop, "engine": engine_run, "components": components}[args.child]
        print(json.dumps(piece(args.fmu, args.work)))
        return 0
    fmu = args.build / "Quillmere.fmu"
    times: dict[str, list] = {"command": [], "engine loop": [], "direct loop": [], "C master": []}
    memory, memory_together, engines = [], [], []
    with tempfile.TemporaryDirectory(prefix="quillmere-bench-") as folder:
        work = Path(folder)
        for repeat in range(args.repeat):
            wall, peak, together = command(fmu, work / "command")
            times["command"].append(wall)
            memory.append(peak)
            memory_together.append(together)
            engine = child("engine", fmu, work)
            engines.append(engine)
            times["engine loop"].append(engine["loop_s"])
            direct = child("direct", fmu, work)
            times["direct loop"].append(direct["loop_s"])
            times["C master"].append(c_master(args.build, direct["unit_dir"], work))
            compared, differ = differing_lines(
                work / "direct_steps.csv", work / "command" / "steps.csv"
            )
            c_same = (work / "c_outputs.bin").read_bytes() == (
                work / "direct_outputs.bin"
            ).read_bytes()
            print(
                "run %d: command %.2f s, engine loop %.2f s, direct loop %.2f s, C %.2f s; lines of steps.csv "
                "differing from the direct loop's: %d of %d; C outputs the direct loop's: %s"
                % (
                    repeat + 1,
                    wall,
                    engine["loop_s"],
                    direct["loop_s"],
                    times["C master"][-1],
                    differ,
                    compared,
                    "yes" if c_same else "NO",
                ),
                file=sys.stderr,
            )
            if differ or not c_same:
                print("year_speed: the loops disagree", file=sys.stderr)
                return 1
        steps = direct["steps"]
        print(
            "Greensboro TMY3 year, 300 s steps (%d steps); %d runs of each" % (steps, args.repeat)
        )
        print("%-12s %7s %7s  %s" % ("", "min s", "median", "us per step (median)"))
        for name, values in times.items():
            print(
                "%-12s %s  %7.1f" % (name, summary(values), 1e6 * statistics.median(values) / steps)
            )
        median = {name: statistics.median(values) for name, values in times.items()}
        print(
            "ratios of medians: command : engine loop : direct loop : C = %.1f : %.1f : %.1f : 1"
            % tuple(
                median[k] / median["C master"] for k in ("command", "engine loop", "direct loop")
            )
        )
        print(
            "engine loop / direct loop: %.2f (min %.2f)"
            % (
                median["engine loop"] / median["direct loop"],
                min(times["engine loop"]) / min(times["direct loop"]),
            )
        )
        print(
            "command peak memory: %.0f MB its own process (min %.0f); %.0f MB with its plotting processes"
            % (
                statistics.median(memory) / 1024,
                min(memory) / 1024,
                statistics.median(memory_together) / 1024,
            )
        )
        if args.components:
            # The least disturbed figure of each part: the minimum over the runs.
            runs = [child("components", fmu, work) for _ in range(args.repeat)]
            parts = {key: min(r[key] for r in runs) for key in runs[0]}
            loop_us = 1e6 * min(times["engine loop"]) / steps
            calls = parts["set_real_us"] + parts["do_step_us"] + parts["get_real_us"]
            unit_us = 1e6 * min(times["C master"]) / steps
            rest = loop_us - parts["console_us"] - calls - parts["zone_us"]
            print(
                "\nparts of the engine loop, us per step, minimum of %d runs (each part timed on its own over "
                "the year's recorded steps):" % args.repeat
            )
            print("  console capture (one lseek)            %6.2f" % parts["console_us"])
            print(
                "  fmiSetReal / fmiDoStep / fmiGetReal    %6.2f / %.2f / %.2f  (FMPy's low-level calls)"
                % (parts["set_real_us"], parts["do_step_us"], parts["get_real_us"])
            )
            print("    of which the unit's own step (C)     %6.2f" % unit_us)
            print("  zone model                             %6.2f" % parts["zone_us"])
            print(
                "  result collection and the rest         %6.2f  (the loop less the parts above)"
                % rest
            )
            print("  whole loop                             %6.2f" % loop_us)
            print(
                "parts of a run in the engine's process, s (min / median of the engine runs; plots drawn "
                "in that process, matplotlib imported there):"
            )
            for key in ("imports_s", "checks_s", "run_s", "steps_csv_s", "summary_s", "plots_s"):
                values = [e[key] for e in engines]
                print(
                    "  %-12s %6.2f %6.2f"
                    % (key[:-2].replace("_", " "), min(values), statistics.median(values))
                )
    return 0


if __name__ == "__main__":
    sys.exit(main())
