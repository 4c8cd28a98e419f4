#!/usr/bin/env python3
"""EnergyPlus cases in quillmere-sweep: how a sweep of N year-long coupled runs scales with
workers. The same sweep (the five-zone example office, a unit sized on every zone, N values of
the load request's integral time, one weather: one shared reference run) on 1 worker and on k
workers, one after the other in this run, each in a fresh output folder; then the speed-up, the
goal 0.8 x min(N, k), and whether the two sweeps' figures are the same to the last digit.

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
    values = ", ".join(str(600 + 300 * i) for i in range(args.cases))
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
    case_s = [float(r["wall_time_s"]) for r in one_rows]
    same = [
        {k: v for k, v in a.items() if k not in TIMING}
        == {k: v for k, v in b.items() if k not in TIMING}
        for a, b in zip(one_rows, many_rows)
    ]
    speedup = one_wall / many_wall
    goal = 0.8 * min(args.cases, args.workers)
    print(
        "%d %s case(s) of %s in %s (each case's own run %.1f-%.1f s on 1 worker)"
        % (args.cases, args.period, Path(args.model).name, args.weather, min(case_s), max(case_s))
    )
    print("| workers | sweep wall s | speed-up | goal |")
    print("|---|---|---|---|")
    print("| 1 | %.1f | 1.00 | |" % one_wall)
    print("| %d | %.1f | %.2f | %.2f |" % (args.workers, many_wall, speedup, goal))
    print(
        "figures the same on 1 and %d workers: %s; speed-up %s the goal"
        % (args.workers, "yes" if all(same) else "NO", "meets" if speedup >= goal else "misses")
    )
    return 0 if all(same) else 1


if __name__ == "__main__":
    sys.exit(main())
