#!/usr/bin/env python3
"""EnergyPlus cases in quillmere-sweep: how a sweep of N year-long coupled runs scales with
workers. The same sweep (the five-zone example office, a unit sized on every zone, N values of
the load request's integral time, one weather: one shared reference run) on 1 worker and on k
workers, and the same N runs made one after another by quillmere-eplus (each with a reference
run of its own), one after the other in this run, each in a fresh output folder; then the
speed-ups, the goal 0.8 x min(N, k), and whether the figures are the same to the last digit.

A benchmark, not a test (years take minutes). The machine should have k free cores.

    build/venv/bin/python bench/eplus_sweep_speed.py [--cases 4] [--workers 4]
        [--period year] [--weather tampa] [--fmu build/product/Quillmere.fmu]
        [--model examples/energyplus/five_zone_office.idf]
"""

from __future__ import annotations

import argparse
import csv
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
SWEEP = """\
[base]
energyplus_model = "{model}"
fmu = "{fmu}"
zones = ["all"]
replace_hvac = true
weather = "{weather}"
period = "{period}"
[vary]
ti_s = [{values}]
"""
TIMING = ("wall_time_s", "worker", "result_dir")


def run_sweep(sweep: Path, out: Path, workers: int) -> tuple[float, list]:
    command = [sys.executable, "-m", "quillmere_tools.sweep.command", str(sweep)]
    command += ["--out", str(out), "--workers", str(workers), "--no-progress"]
    start = time.perf_counter()
    done = subprocess.run(command, capture_output=True, text=True)
    wall = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit("the sweep on %d worker(s) failed:\n%s" % (workers, done.stderr))
    with open(out / "results.csv", newline="", encoding="utf-8") as stream:
        return wall, list(csv.DictReader(stream))


def run_alone(args: argparse.Namespace, values: list, folder: Path) -> tuple[float, list]:
    """The N cases as N quillmere-eplus runs, one after another; their results' columns."""
    sys.path.insert(0, str(ROOT / "tools"))
    from quillmere_tools.sweep import eplus_cases

    start = time.perf_counter()
    columns = []
    for k, value in enumerate(values):
        out = folder / ("alone-%d" % k)
        command = [sys.executable, "-m", "quillmere_tools.eplus.command", str(args.model)]
        command += ["--zone", "all", "--replace-hvac", "--fmu", str(args.fmu)]
        command += ["--weather", args.weather, "--period", args.period, "--ti", str(value)]
        command += ["--out", str(out), "--no-plots"]
        done = subprocess.run(command, capture_output=True, text=True)
        if done.returncode != 0:
            sys.exit("quillmere-eplus --ti %s failed:\n%s" % (value, done.stderr))
        columns.append(eplus_cases.comparison_columns(out / "comparison.csv"))
    return time.perf_counter() - start, columns


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cases", type=int, default=4)
    parser.add_argument("--workers", type=int, default=4)
    parser.add_argument("--period", default="year")
    parser.add_argument("--weather", default="tampa")
    parser.add_argument("--fmu", default=str(ROOT / "build" / "product" / "Quillmere.fmu"))
    parser.add_argument(
        "--model", default=str(ROOT / "examples" / "energyplus" / "five_zone_office.idf")
    )
    args = parser.parse_args()
    numbers = [600 + 300 * i for i in range(args.cases)]
    values = ", ".join(str(v) for v in numbers)
    with tempfile.TemporaryDirectory(prefix="eplus-sweep-speed-") as folder:
        folder = Path(folder)
        sweep = folder / "sweep.toml"
        sweep.write_text(
            SWEEP.format(
                model=Path(args.model).absolute(),
                fmu=Path(args.fmu).absolute(),
                weather=args.weather,
                period=args.period,
                values=values,
            )
        )
        one_wall, one_rows = run_sweep(sweep, folder / "one", 1)
        many_wall, many_rows = run_sweep(sweep, folder / "many", args.workers)
        alone_wall, alone_columns = run_alone(args, numbers, folder)
    case_s = [float(r["wall_time_s"]) for r in one_rows]
    same = [
        {k: v for k, v in a.items() if k not in TIMING}
        == {k: v for k, v in b.items() if k not in TIMING}
        for a, b in zip(one_rows, many_rows)
    ]
    same += [
        all(float(row[name]) == value for name, value in columns.items())
        for row, columns in zip(many_rows, alone_columns)
    ]
    speedup = one_wall / many_wall
    goal = 0.8 * min(args.cases, args.workers)
    print(
        "%d %s case(s) of %s in %s (each case's own run %.1f-%.1f s on 1 worker)"
        % (args.cases, args.period, Path(args.model).name, args.weather, min(case_s), max(case_s))
    )
    print("| how | wall s | %d-worker sweep faster by | goal |" % args.workers)
    print("|---|---|---|---|")
    print(
        "| %d quillmere-eplus runs one after another | %.1f | %.2f | %.2f |"
        % (args.cases, alone_wall, alone_wall / many_wall, goal)
    )
    print("| the sweep on 1 worker | %.1f | %.2f | %.2f |" % (one_wall, speedup, goal))
    print("| the sweep on %d workers | %.1f | | |" % (args.workers, many_wall))
    print(
        "figures the same on 1 and %d workers and alone: %s"
        % (args.workers, "yes" if all(same) else "NO")
    )
    return 0 if all(same) else 1


if __name__ == "__main__":
    sys.exit(main())
