#!/usr/bin/env python3
"""Sweeps: how quillmere-sweep scales with workers, its fixed costs and a worker's memory.

  year cases    30 Greensboro years at 300 s steps (10 design flows x 3 set points) on 15
                workers, against 1 worker; the 1-worker time is extrapolated from 5 of the cases:
                fixed cost + 30 x (5-case time - fixed cost) / 5
  July example  examples/sweep_flow_setpoint.toml (16 July cases) on 1, 4, 8 and 15 workers and
                with the default worker count
  fixed cost    one case of one hour on 1 worker: imports, cluster start and close, the plot

Each line is the wall time of the whole command (min of --repeat runs) and the largest memory of
any of its worker processes (their resident set, sampled every 0.1 s). A benchmark, not a test.

    build/venv/bin/python bench/sweep_speed.py [--fmu build/product/Quillmere.fmu] [--repeat 1]
        [--tools DIR]     (another checkout's tools folder, to measure it side by side)
"""

from __future__ import annotations

import argparse
import os
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

import psutil

REPO = Path(__file__).resolve().parent.parent
SWEEP = [
    sys.executable,
    "-c",
    "import sys; from quillmere_tools.sweep.command import main; sys.exit(main())",
]

YEAR = """[base]
weather = "greensboro"
period = "year"
step_s = 300
[vary]
design_flow_kg_s = {flows}
setpoint_c = {setpoints}
"""
ONE_HOUR = """[base]
weather = "builtin"
period = "07-21"
step_s = 3600
[vary]
setpoint_c = [24]
"""


def worker_memory(process: psutil.Process, peak: dict, done: threading.Event) -> None:
    """The largest resident set of any Python process below `process`, every 0.1 s."""
    while not done.wait(0.1):
        try:
            for child in process.children(recursive=True):
                try:
                    if child.name().startswith("python"):
                        peak["worker"] = max(peak.get("worker", 0), child.memory_info().rss)
                except psutil.Error:
                    pass
            peak["sweep"] = max(peak.get("sweep", 0), process.memory_info().rss)
        except psutil.Error:
            return


def sweep(toml: Path, out: Path, fmu: Path, workers: int | None, env: dict) -> tuple[float, dict]:
    argv = SWEEP + [str(toml), "--out", str(out), "--fmu", str(fmu), "--no-progress"]
    if workers is not None:
        argv += ["--workers", str(workers)]
    start = time.perf_counter()
    process = subprocess.Popen(
        argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, env=env
    )
    peak: dict = {}
    done = threading.Event()
    watcher = threading.Thread(target=worker_memory, args=(psutil.Process(process.pid), peak, done))
    watcher.start()
    _, errors = process.communicate()
    wall = time.perf_counter() - start
    done.set()
    watcher.join()
    if process.returncode != 0:
        sys.exit(
            "sweep_speed: %s ended with %d:\n%s" % (toml.name, process.returncode, errors[-2000:])
        )
    peak["workers_started"] = (
        errors.split(" case(s) on ")[1].split(" worker")[0] if " case(s) on " in errors else "?"
    )
    return wall, peak


def best(runs: int, *args) -> tuple[float, dict]:
    results = [sweep(*args) for _ in range(runs)]
    return min(results, key=lambda r: r[0])


def main() -> int:
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0], formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument(
        "--fmu",
        type=Path,
        default=REPO / "build" / "product" / "Quillmere.fmu",
        help="the FMU (default: %(default)s)",
    )
    parser.add_argument(
        "--repeat",
        type=int,
        default=1,
        help="runs of each, the fastest counts (default: %(default)s)",
    )
    parser.add_argument(
        "--tools", type=Path, help="the tools folder to run (default: this checkout's)"
    )
    parser.add_argument("--skip-years", action="store_true", help="leave out the year cases")
    args = parser.parse_args()
    env = dict(os.environ)
    if args.tools:
        env["PYTHONPATH"] = str(args.tools.resolve())
    fmu = args.fmu.resolve()
    lines = []

    def report(name: str, wall: float, peak: dict) -> None:
        line = "%-34s %7.1f s   workers %-3s  worker peak %4.0f MB   sweep process %4.0f MB" % (
            name,
            wall,
            peak["workers_started"],
            peak.get("worker", 0) / 2**20,
            peak.get("sweep", 0) / 2**20,
        )
        lines.append(line)
        print(line, file=sys.stderr, flush=True)

    with tempfile.TemporaryDirectory(prefix="quillmere-sweep-bench-") as folder:
        work = Path(folder)
        (work / "hour.toml").write_text(ONE_HOUR)
        fixed, peak = best(args.repeat, work / "hour.toml", work / "out-hour", fmu, 1, env)
        report("fixed cost (1 case of 1 h, 1 worker)", fixed, peak)
        example = REPO / "examples" / "sweep_flow_setpoint.toml"
        july = {}
        for workers in (1, 4, 8, 15, None):
            wall, peak = best(
                args.repeat, example, work / ("out-july-%s" % workers), fmu, workers, env
            )
            july[workers] = wall
            report("July example, %s workers" % (workers or "default"), wall, peak)
        if not args.skip_years:
            (work / "year30.toml").write_text(
                YEAR.format(
                    flows=[5.0, 5.5, 6.0, 6.5, 7.0, 7.5, 8.0, 8.5, 9.0, 9.5],
                    setpoints=[23.0, 24.0, 25.0],
                )
            )
            (work / "year5.toml").write_text(
                YEAR.format(flows=[5.0, 6.0, 7.0, 8.0, 9.0], setpoints=[24.0])
            )
            many, peak = best(args.repeat, work / "year30.toml", work / "out-year30", fmu, 15, env)
            report("30 years, 15 workers", many, peak)
            five, peak = best(args.repeat, work / "year5.toml", work / "out-year5", fmu, 1, env)
            report("5 years, 1 worker", five, peak)
            one_worker = fixed + 30.0 * (five - fixed) / 5.0
    print("\n".join(lines))
    print(
        "July example speed-up against 1 worker: "
        + ", ".join(
            "%s workers %.1fx" % (w or "default", july[1] / july[w]) for w in (4, 8, 15, None)
        )
    )
    if not args.skip_years:
        print(
            "30 years: 1 worker (extrapolated from 5 cases: %.1f + 30 x (%.1f - %.1f) / 5) %.1f s; "
            "15 workers %.1f s; speed-up %.1fx"
            % (fixed, five, fixed, one_worker, many, one_worker / many)
        )
    return 0


if __name__ == "__main__":
    sys.exit(main())
