#!/usr/bin/env python3
"""Year benchmarks of the five-zone example office with a unit on every zone (not tests: each
case takes 30 s to a minute).

    build/venv/bin/python bench/energyplus_five_zones.py [--out out/eplus-five-zones] [--jobs 3]
        [--only years|control]

years: Tampa, Chicago and Golden at the model's own 6 steps an hour, every zone coupled
(--zone all --replace-hvac), beside the model's own HVAC (--peer model) and the sized
variable-speed DX peer. control: the same years at 6 and 12 steps an hour with the load request
before (the convective gains ahead: --load-feedforward 0 --gain-feedforward 1) and after (the
default: the whole load ahead), beside --peer model. Each case runs quillmere-eplus in a process
of its own; writes years.md and control.md in the output folder from each case's comparison.csv
and its zones' steps.csv (the worst month's compressor starts per day).
"""

import argparse
import csv
import os
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import numpy as np

ROOT = Path(__file__).resolve().parent.parent
MODEL = ROOT / "examples" / "energyplus" / "five_zone_office.idf"
CLIMATES = ("tampa", "chicago", "golden")
ZONES = ("Perimeter_S", "Perimeter_E", "Perimeter_N", "Perimeter_W", "Core", "building")
BEFORE = ["--load-feedforward", "0", "--gain-feedforward", "1"]
ABOVE = "occupied h above cooling SP + 0.5 K"
MONTHS = ("Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec")
DAYS = (31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31)


def cases(only):
    found = []
    if only in (None, "years"):
        for c in CLIMATES:
            found.append(("year-%s" % c, c, ["--peer", "dx-variable-speed"]))
    if only in (None, "control"):
        for c in CLIMATES:
            for steps in (6, 12):
                extra = ["--steps-per-hour", str(steps)]
                found.append(("control-%s-%d-before" % (c, steps), c, extra + BEFORE))
                found.append(("control-%s-%d-after" % (c, steps), c, extra))
    return found


def run(out, name, weather, extra, fmu):
    command = [
        str(ROOT / "build" / "venv" / "bin" / "quillmere-eplus"),
        str(MODEL),
        "--zone",
        "all",
        "--replace-hvac",
        "--period",
        "year",
        "--weather",
        weather,
        "--peer",
        "model",
        "--no-plots",
        "--fmu",
        fmu,
        "--out",
        str(out / name),
    ] + extra
    started = time.monotonic()
    with open(out / (name + ".log"), "w") as log:
        code = subprocess.call(command, stdout=log, stderr=subprocess.STDOUT)
    return name, code, time.monotonic() - started


def rows(folder):
    with open(folder / "comparison.csv", newline="", encoding="utf-8") as stream:
        return {(r["run"], r["zone"]): r for r in csv.DictReader(stream)}


def worst_month(folder, zone, compressor=(2, 3)):
    with open(folder / "zones" / zone / "steps.csv", newline="", encoding="utf-8") as stream:
        table = list(csv.reader(stream))
    column = table[0].index("FMUmode")
    mode = np.array([int(r[column]) for r in table[1:]])
    month = np.array([int(r[0][5:7]) for r in table[1:]])
    on = np.isin(mode, compressor)
    starts = np.r_[on[0], on[1:] & ~on[:-1]]
    per_day = [starts[month == m].sum() / DAYS[m - 1] for m in range(1, 13)]
    k = int(np.argmax(per_day))
    return "%.2f (%s)" % (per_day[k], MONTHS[k])


def years_table(out, walls):
    lines = [
        "| climate | zone | run | electricity kWh | peak kW | occupied h >SP+0.5 K | "
        "occupied h >60 % RH | starts/day | worst month starts/day | RMS step K |",
        "|---|---|---|---|---|---|---|---|---|---|",
    ]
    for c in CLIMATES:
        folder = out / ("year-%s" % c)
        if not (folder / "comparison.csv").is_file():
            continue
        table = rows(folder)
        for zone in ZONES:
            for run_label in ("Quillmere", "model", "dx-variable-speed"):
                r = table.get((run_label, zone))
                if r is None:
                    continue
                month = (
                    worst_month(folder, zone)
                    if run_label == "Quillmere" and zone != "building"
                    else ""
                )
                lines.append(
                    "| %s | %s | %s | %.0f | %.1f | %.1f | %.1f | %.2f | %s | %.3f |"
                    % (
                        c,
                        zone,
                        run_label,
                        float(r["electricity kWh"]),
                        float(r["peak kW"]),
                        float(r[ABOVE]),
                        float(r["occupied h >60 % RH"]),
                        float(r["starts/day"]),
                        month,
                        float(r["RMS step K"]),
                    )
                )
    lines.append("")
    lines += [
        "- %s: %.1f s (the whole command, cases side by side)" % w
        for w in walls
        if w[0].startswith("year-")
    ]
    return "\n".join(lines) + "\n"


def control_table(out):
    lines = [
        "| climate | steps/h | zone | occupied h >SP+0.5 K before / after / model | starts/day "
        "before / after / model | worst month starts/day after | RMS step K before / after / model |",
        "|---|---|---|---|---|---|---|",
    ]
    for c in CLIMATES:
        for steps in (6, 12):
            before_folder = out / ("control-%s-%d-before" % (c, steps))
            after_folder = out / ("control-%s-%d-after" % (c, steps))
            if (
                not (before_folder / "comparison.csv").is_file()
                or not (after_folder / "comparison.csv").is_file()
            ):
                continue
            b, a = rows(before_folder), rows(after_folder)
            for zone in ZONES:
                q, m = ("Quillmere", zone), ("model", zone)
                month = worst_month(after_folder, zone) if zone != "building" else ""
                lines.append(
                    "| %s | %d | %s | %.1f / %.1f / %.1f | %.2f / %.2f / %.2f | %s | %.3f / %.3f / %.3f |"
                    % (
                        c,
                        steps,
                        zone,
                        float(b[q][ABOVE]),
                        float(a[q][ABOVE]),
                        float(a[m][ABOVE]),
                        float(b[q]["starts/day"]),
                        float(a[q]["starts/day"]),
                        float(a[m]["starts/day"]),
                        month,
                        float(b[q]["RMS step K"]),
                        float(a[q]["RMS step K"]),
                        float(a[m]["RMS step K"]),
                    )
                )
    return "\n".join(lines) + "\n"


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", default="out/eplus-five-zones")
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--only", choices=("years", "control"))
    parser.add_argument(
        "--fmu",
        default=os.environ.get("QUILLMERE_FMU", str(ROOT / "build" / "product" / "Quillmere.fmu")),
    )
    args = parser.parse_args(argv)
    out = Path(args.out).absolute()
    out.mkdir(parents=True, exist_ok=True)
    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        done = list(pool.map(lambda c: run(out, c[0], c[1], c[2], args.fmu), cases(args.only)))
    failed = [(name, code) for name, code, _ in done if code != 0]
    walls = [(name, wall) for name, _, wall in done]
    if args.only in (None, "years"):
        (out / "years.md").write_text(years_table(out, walls), encoding="utf-8")
    if args.only in (None, "control"):
        (out / "control.md").write_text(control_table(out), encoding="utf-8")
    for name, code in failed:
        print("%s: exit code %d (see %s.log)" % (name, code, out / name), file=sys.stderr)
    print("tables in %s" % out)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
