#!/usr/bin/env python3
"""Where the time of a quillmere-eplus year goes (a benchmark, not a test: a minute or two).

    build/venv/bin/python bench/energyplus_stages.py [--fmu build/product/Quillmere.fmu]
        [--weather tampa] [--steps-per-hour 12] [--repeat 3] [--out out/eplus-stages]

Runs the example office for a year twice over, each case `--repeat` times in a fresh Python
process of its own: the unit (`--peer` none) and the variable-speed DX peer alone
(`--no-unit`). Each repetition runs the command's `main` in that process with timers around its
stages: the reference run (EnergyPlus with ideal loads), the coupled run (EnergyPlus with the
unit) or the peer's run, reading EnergyPlus's results, writing the results (steps.csv, the
summaries, the report) and drawing the plots. "whole" is the child process's wall time from
start to exit (imports included), "other" what the stages leave of it. Prints the median of
each stage and the ratios the tools aim at: the unit command against its own EnergyPlus runs
(goal 1.3 at most) and the peer command against its EnergyPlus run (goal 1.2 at most).
"""

from __future__ import annotations

import argparse
import json
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
MODEL = ROOT / "examples" / "energyplus" / "office.idf"
STAGES = ("reference run", "coupled run", "peer run", "reading", "writing", "plots")


def _timed(stages: dict, stack: list, module, name: str, label) -> None:
    original = getattr(module, name)

    def wrapper(*args, **kwargs):
        stage = label(stack) if callable(label) else label
        started = time.perf_counter()
        stack.append(stage)
        try:
            return original(*args, **kwargs)
        finally:
            stack.pop()
            spent = time.perf_counter() - started
            stages[stage] = stages.get(stage, 0.0) + spent
            if stack:  # time of an inner stage is not its caller's
                stages[stack[-1]] = stages.get(stack[-1], 0.0) - spent

    setattr(module, name, wrapper)


def one(argv: list) -> dict:
    """Runs the command in this process with its stages timed; the seconds of each stage."""
    from quillmere_tools.eplus import command, look_ahead, simulate
    from quillmere_tools.run import plots, results

    stages: dict = {}
    stack: list = []
    _timed(stages, stack, look_ahead, "run_reference", "reference run")
    _timed(
        stages,
        stack,
        simulate,
        "run_energyplus",
        lambda s: s[-1] if s and s[-1] == "reference run" else "energyplus",
    )
    _timed(stages, stack, simulate, "read_series", "reading")
    _timed(stages, stack, results, "write_run", "writing")
    _timed(stages, stack, plots, "plot_run", "plots")
    code = command.main(argv)
    energyplus = stages.pop("energyplus", 0.0)
    stages["peer run" if "--no-unit" in argv else "coupled run"] = energyplus
    stages["exit code"] = code
    return stages


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--fmu", default=str(ROOT / "build" / "product" / "Quillmere.fmu"))
    parser.add_argument("--weather", default="tampa")
    parser.add_argument("--steps-per-hour", default="12")
    parser.add_argument("--period", default="year")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--out", default="out/eplus-stages")
    parser.add_argument("--one", help=argparse.SUPPRESS)  # a child: the command's arguments (JSON)
    args = parser.parse_args()
    if args.one:
        stages = one(json.loads(args.one))
        print("STAGES " + json.dumps(stages))
        return 0
    out = Path(args.out).absolute()
    common = [
        str(MODEL),
        "--fmu",
        str(Path(args.fmu).absolute()),
        "--weather",
        args.weather,
        "--steps-per-hour",
        args.steps_per_hour,
        "--period",
        args.period,
    ]
    cases = {
        "unit": common + ["--out", str(out / "unit")],
        "peer": common + ["--no-unit", "--peer", "dx-variable-speed", "--out", str(out / "peer")],
    }
    measured = {name: [] for name in cases}
    for _ in range(args.repeat):
        for name, argv in cases.items():  # side by side, alternating
            started = time.perf_counter()
            done = subprocess.run(
                [sys.executable, __file__, "--one", json.dumps(argv)],
                capture_output=True,
                text=True,
            )
            whole = time.perf_counter() - started
            line = [l for l in done.stdout.splitlines() if l.startswith("STAGES ")]
            if not line:
                print(done.stdout + done.stderr, file=sys.stderr)
                return 1
            stages = json.loads(line[-1][len("STAGES ") :])
            stages["whole"] = whole
            stages["other"] = whole - sum(stages.get(s, 0.0) for s in STAGES)
            measured[name].append(stages)
            print(name, json.dumps(stages), flush=True)
    print()
    print("| stage | " + " | ".join(measured) + " |")
    print("|---|" + "---|" * len(measured))
    medians = {}
    for stage in STAGES + ("other", "whole"):
        cells = []
        for name, runs in measured.items():
            value = statistics.median(r.get(stage, 0.0) for r in runs)
            medians[(name, stage)] = value
            cells.append("%.2f s" % value)
        print("| %s | %s |" % (stage, " | ".join(cells)))
    unit_eplus = medians[("unit", "reference run")] + medians[("unit", "coupled run")]
    print()
    print(
        "unit command / its EnergyPlus runs: %.2f (goal 1.3 at most)"
        % (medians[("unit", "whole")] / unit_eplus)
    )
    print(
        "peer command / its EnergyPlus run: %.2f (goal 1.2 at most)"
        % (medians[("peer", "whole")] / medians[("peer", "peer run")])
    )
    return 0


if __name__ == "__main__":
    sys.exit(main())
